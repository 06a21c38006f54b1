#include "kernel/solid/pipeline/operand_mesh.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/control_net.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

std::atomic<bool> g_reference_decision_meshes{false};

}  // namespace

void set_reference_decision_meshes(bool on) { g_reference_decision_meshes.store(on); }
bool reference_decision_meshes() { return g_reference_decision_meshes.load(std::memory_order_relaxed); }

mesh::TessellationOptions boolean_tessellation_options(double tol) {
  mesh::TessellationOptions o;
  o.normal_angle_limit = std::nullopt;
  o.quad_plane_tolerance = 0.01;
  o.quad_score_limit = 1.0;
  o.normal_merge_angle = 0.7853981633974483;
  o.split_min_area = 1e-12;
  o.split_max_corner_angle = (175.0 * std::numbers::pi) / 180.0;
  o.structuring = mesh::StructuringMode::kNone;
  o.tolerance = tol;
  o.search_trials = 100;
  o.size_tolerance = 0.0;
  // These meshes only decide (face pairs, crossing seeds that are brought
  // onto the exact surfaces, inside or outside): the chord tolerance bounds
  // every decision, so a straight direction gets no rows of its own.
  o.bending_grids = true;
  o.chord_grids = !reference_decision_meshes();
  return o;
}

std::size_t count_faces_without_mesh(std::span<const topology::MeshedFace> faces) {
  std::size_t n = 0;
  for (const topology::MeshedFace& f : faces)
    if (!f.surface_handle().read([](const topology::FaceMesh& m) { return m.has_value(); })) ++n;
  return n;
}

namespace {

using core::Vector3;
using core::Vector4;


bool boxes_meet(const geometry::NetBox& a, const geometry::NetBox& b) {
  return a.first.x <= b.second.x && b.first.x <= a.second.x && a.first.y <= b.second.y &&
         b.first.y <= a.second.y && a.first.z <= b.second.z && b.first.z <= a.second.z;
}

void grow(geometry::NetBox& box, const geometry::NetBox& more) {
  box.first = core::Point3(std::min(box.first.x, more.first.x), std::min(box.first.y, more.first.y),
                           std::min(box.first.z, more.first.z));
  box.second =
      core::Point3(std::max(box.second.x, more.second.x), std::max(box.second.y, more.second.y),
                   std::max(box.second.z, more.second.z));
}

// At most one ruling per parameter, kept without allocating: the check
// runs on every face of both operands at every cut.
struct Rulings {
  std::array<Vector3, 2> along{};
  std::size_t count = 0;
  void add(const Vector3& d) { along[count++] = d; }
  bool empty() const { return count == 0; }
  const Vector3* begin() const { return along.data(); }
  const Vector3* end() const { return along.data() + count; }
};

// The direction of the straight lines between `n` paired control points
// (pair(k) in homogeneous form: plain points weigh 1), when every pair has
// equal weights and every segment runs along one direction: then each
// parameter line across the pairs is a segment along it too. Pairs at one
// point add no direction. None when the pairs disagree or all coincide.
template <class Pair>
std::optional<Vector3> common_ruling(std::size_t n, const Pair& pair) {
  std::optional<Vector3> along;
  for (std::size_t k = 0; k < n; ++k) {
    const auto [a, b] = pair(k);
    if (!(std::abs(b.w - a.w) <= kSameWeightShare * std::abs(a.w))) return std::nullopt;
    const Vector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const double length = core::magnitude(d);
    if (!std::isfinite(length)) return std::nullopt;
    if (length == 0.0) continue;
    if (!along)
      along = d / length;
    else if (!(core::magnitude(core::cross(d, *along)) <= kSquareSine * length))
      return std::nullopt;
  }
  return along;
}

// The rulings of a net of degree 1 with two control rows along a
// parameter (a cylinder's side along its axis), one per such parameter.
template <class P>
Rulings net_rulings(const std::vector<std::vector<P>>& rows, std::size_t u_degree,
                    std::size_t v_degree) {
  const auto homogeneous = [](const P& p) {
    if constexpr (std::is_same_v<P, Vector4>)
      return p;
    else
      return Vector4(p.x, p.y, p.z, 1.0);
  };
  Rulings rulings;
  if (v_degree == 1 && !rows.empty() && rows.front().size() == 2)
    if (const std::optional<Vector3> d = common_ruling(rows.size(), [&](std::size_t i) {
          return std::pair(homogeneous(rows[i][0]), homogeneous(rows[i][1]));
        }))
      rulings.add(*d);
  if (u_degree == 1 && rows.size() == 2 && rows[0].size() == rows[1].size())
    if (const std::optional<Vector3> d = common_ruling(rows[0].size(), [&](std::size_t j) {
          return std::pair(homogeneous(rows[0][j]), homogeneous(rows[1][j]));
        }))
      rulings.add(*d);
  return rulings;
}

// A line revolved about an axis along it: a cylinder, ruled along its axis
// (moved by the surface's matrix). A line across the axis sweeps a cone.
Rulings revolved_rulings(const geometry::RevolutedCurve& r) {
  Rulings rulings;
  const auto* line = std::get_if<geometry::Line<core::Point3>>(&r.entity.curve.kind);
  if (line == nullptr) return rulings;
  const Vector3 d = line->p1 - line->p0;
  const Vector3 axis = r.entity.revolution.axis;
  const double ld = core::magnitude(d), la = core::magnitude(axis);
  if (!(ld > 0.0 && la > 0.0 && std::isfinite(ld) && std::isfinite(la))) return rulings;
  if (!(core::magnitude(core::cross(d, axis)) <= kSquareSine * ld * la)) return rulings;
  const Vector4 moved = r.transform * Vector4(axis.x, axis.y, axis.z, 0.0);
  const Vector3 along(moved.x, moved.y, moved.z);
  const double length = core::magnitude(along);
  if (length > 0.0 && std::isfinite(length)) rulings.add(along / length);
  return rulings;
}

Rulings surface_rulings(const geometry::Surface& s) {
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&s.kind))
    return net_rulings(n->control_points(), n->u_degree(), n->v_degree());
  if (const auto* b = std::get_if<geometry::BsplineSurface<core::Point3>>(&s.kind))
    return net_rulings(b->control_points(), b->u_degree(), b->v_degree());
  if (const auto* r = std::get_if<geometry::RevolutedCurve>(&s.kind)) return revolved_rulings(*r);
  return {};
}

bool edge_nets_within(const topology::Face& face, const geometry::NetBox& box);

// A curved face: its control net box (none for kinds without a net) and
// its rulings.
struct CurvedFace {
  std::optional<geometry::NetBox> box;
  Rulings rulings;
  const topology::Face* face = nullptr;
  bool guarded = false;
  // The box, dropped once where the face's edges leave it (the face runs
  // past its patch's range). Read only where a box is needed: most pairs
  // are decided without one (a plate's side has no curved face).
  const std::optional<geometry::NetBox>& held() {
    if (!guarded) {
      guarded = true;
      if (box && !edge_nets_within(*face, *box)) box.reset();
    }
    return box;
  }
};

// A plane face and its unit normal (zero when its points do not span a
// plane).
struct PlaneFace {
  const topology::Face* face;
  Vector3 normal;
};

// The faces of one side: the curved ones (and whether one of them has no
// net box), and the planes.
struct SideFaces {
  std::vector<CurvedFace> curved;
  bool unbounded = false;
  std::vector<PlaneFace> planes;
  bool no_curved() const { return curved.empty(); }

  // Each face's surface read on the pool (a drilled plate's hundreds of
  // hole walls), the faces listed in order.
  void add(std::span<const topology::Face> faces) {
    struct Read {
      std::optional<Vector3> normal;
      std::optional<CurvedFace> curved;
    };
    const std::vector<Read> reads = parallel_map_from(kPoolSmallJobsFrom, faces.size(), [&](std::size_t i) {
      const topology::Face& face = faces[i];
      Read r;
      face.surface_handle().read([&](const geometry::Surface& s) {
        if (const auto* plane = std::get_if<geometry::Plane>(&s.kind)) {
          r.normal = plane_normal(*plane);
          return;
        }
        r.curved = CurvedFace{geometry::control_net_bounds(s), surface_rulings(s), &face};
      });
      return r;
    });
    for (std::size_t i = 0; i < reads.size(); ++i) {
      if (reads[i].curved) {
        curved.push_back(*reads[i].curved);
        unbounded = unbounded || !curved.back().box;
      }
      if (reads[i].normal) planes.push_back({&faces[i], *reads[i].normal});
    }
  }

  static Vector3 plane_normal(const geometry::Plane& plane) {
    const Vector3 n = core::cross(plane.p - plane.o, plane.q - plane.o);
    const double length = core::magnitude(n);
    return length > 0.0 && std::isfinite(length) ? n / length : Vector3();
  }
};

// The box of a face's edges' control nets, none when an edge has none. A
// plane region lies inside the hull of its boundary.
std::optional<geometry::NetBox> edges_box(const topology::Face& face) {
  std::optional<geometry::NetBox> box;
  bool whole = true;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    if (!whole) return;
    edge.curve_handle().read([&](const geometry::Curve& c) {
      const std::optional<geometry::NetBox> b = geometry::control_net_bounds(c);
      if (!b)
        whole = false;
      else if (!box)
        box = b;
      else
        grow(*box, *b);
    });
  });
  return whole ? box : std::nullopt;
}

// Whether every curved face keeps its box, each found on the pool (its
// edges' nets read); once one does not, no further face is looked at, so a
// single thread stops where a walk in order would.
bool all_held(std::vector<CurvedFace>& curved) {
  if (curved.size() < kPoolSmallJobsFrom) {
    for (CurvedFace& x : curved)
      if (!x.held()) return false;
    return true;
  }
  std::atomic<bool> dropped{false};
  parallel_for_index(curved.size(), [&](std::size_t i) {
    if (dropped.load(std::memory_order_relaxed)) return;
    if (!curved[i].held()) dropped.store(true, std::memory_order_relaxed);
  });
  return !dropped.load(std::memory_order_relaxed);
}

bool apart(SideFaces& a, SideFaces& b) {
  if (a.no_curved() || b.no_curved()) return true;
  if (a.unbounded || b.unbounded) return false;
  if (!all_held(a.curved) || !all_held(b.curved)) return false;
  for (const CurvedFace& x : a.curved)
    for (const CurvedFace& y : b.curved)
      if (boxes_meet(*x.box, *y.box)) return false;
  return true;
}

bool along_or_across(const Vector3& normal, const Vector3& ruling) {
  if (core::magnitude2(normal) == 0.0) return false;
  return std::abs(core::dot(normal, ruling)) <= kSquareSine ||
         core::magnitude(core::cross(normal, ruling)) <= kSquareSine;
}

// Whether every plane of `planes` that can meet a curved face of `curved`
// cuts it along or across each of its rulings. A plane's box is found only
// for a face it does not cut square (the drilled plate's planes all cut
// its holes square).
bool planes_square(SideFaces& curved, const SideFaces& planes) {
  std::vector<std::optional<std::optional<geometry::NetBox>>> boxes(planes.planes.size());
  for (CurvedFace& c : curved.curved)
    for (std::size_t k = 0; k < planes.planes.size(); ++k) {
      const PlaneFace& p = planes.planes[k];
      const bool square = !c.rulings.empty() &&
                          std::all_of(c.rulings.begin(), c.rulings.end(), [&](const Vector3& d) {
                            return along_or_across(p.normal, d);
                          });
      if (square) continue;
      if (!c.held()) return false;
      if (!boxes[k]) boxes[k] = edges_box(*p.face);
      if (!*boxes[k] || boxes_meet(*c.box, **boxes[k])) return false;
    }
  return true;
}

bool ruled_fit(SideFaces a, SideFaces b) {
  if (reference_decision_meshes()) return false;
  return apart(a, b) && planes_square(a, b) && planes_square(b, a);
}

SideFaces side_of(std::span<const topology::Face> faces) {
  SideFaces side;
  side.add(faces);
  return side;
}

SideFaces side_of(std::span<const topology::Shell> shells) {
  SideFaces side;
  for (const topology::Shell& shell : shells) side.add(shell.faces);
  return side;
}

// ---- faces apart by a margin

// A placement that maps points without a division: its last row is
// (0, 0, 0, 1).
bool affine(const core::Matrix4& m) {
  return m(3, 0) == 0.0 && m(3, 1) == 0.0 && m(3, 2) == 0.0 && m(3, 3) == 1.0;
}

core::Point3 moved_point(const core::Matrix4& m, const core::Point3& p) {
  const Vector4 q = m * Vector4(p.x, p.y, p.z, 1.0);
  return core::Point3(q.x, q.y, q.z);
}

// The box of an affine image of `box`: the image of a box is the hull of its
// corners' images. None for a placement that divides.
std::optional<geometry::NetBox> moved_box(const core::Matrix4& m, const geometry::NetBox& box) {
  if (!affine(m)) return std::nullopt;
  std::optional<geometry::NetBox> out;
  for (int k = 0; k < 8; ++k) {
    const core::Point3 corner((k & 1) ? box.second.x : box.first.x, (k & 2) ? box.second.y : box.first.y,
                              (k & 4) ? box.second.z : box.first.z);
    const core::Point3 p = moved_point(m, corner);
    if (!out)
      out = geometry::NetBox{p, p};
    else
      grow(*out, {p, p});
  }
  return out;
}

bool finite_box(const geometry::NetBox& b) {
  return std::isfinite(b.first.x) && std::isfinite(b.first.y) && std::isfinite(b.first.z) &&
         std::isfinite(b.second.x) && std::isfinite(b.second.y) && std::isfinite(b.second.z);
}

// Where a face lies: inside `box`, and on the sphere `ball` when it has one.
struct Ball {
  core::Point3 centre;
  double radius;
};
struct FaceBound {
  geometry::NetBox box;
  std::optional<Ball> ball;
};

// A sphere placed by a similarity (its matrix's columns orthogonal and of
// one length, to within 1e-12: a rotation, a uniform scale and a shift, the
// only placements the kernel gives a sphere) is a sphere about the moved
// centre; the 1e-12 a rounded matrix is off by is far below any margin.
std::optional<FaceBound> sphere_bound(const geometry::SphericalSurface& s) {
  const core::Matrix4& m = s.transform;
  if (!affine(m)) return std::nullopt;
  const Vector3 c0(m(0, 0), m(1, 0), m(2, 0)), c1(m(0, 1), m(1, 1), m(2, 1)), c2(m(0, 2), m(1, 2), m(2, 2));
  const double l0 = core::magnitude(c0), l1 = core::magnitude(c1), l2 = core::magnitude(c2);
  constexpr double kSimilar = 1e-12;
  if (!(l0 > 0.0 && std::isfinite(l0)) || !(std::abs(l1 - l0) <= kSimilar * l0) ||
      !(std::abs(l2 - l0) <= kSimilar * l0))
    return std::nullopt;
  const double l00 = l0 * l0;
  if (!(std::abs(core::dot(c0, c1)) <= kSimilar * l00) || !(std::abs(core::dot(c0, c2)) <= kSimilar * l00) ||
      !(std::abs(core::dot(c1, c2)) <= kSimilar * l00))
    return std::nullopt;
  const double radius = std::abs(s.entity.radius) * l0;
  const core::Point3 centre = moved_point(m, s.entity.center);
  const Vector3 half(radius, radius, radius);
  const geometry::NetBox box{centre - half, centre + half};
  if (!std::isfinite(radius) || !finite_box(box)) return std::nullopt;
  return FaceBound{box, Ball{centre, radius}};
}

// A torus lies in the box of its tube about its own axis (z).
std::optional<FaceBound> torus_bound(const geometry::ToroidalSurface& s) {
  const geometry::Torus& t = s.entity;
  const double across = std::abs(t.large_radius) + std::abs(t.small_radius), up = std::abs(t.small_radius);
  const Vector3 half(across, across, up);
  const std::optional<geometry::NetBox> box = moved_box(s.transform, {t.center - half, t.center + half});
  if (!box || !finite_box(*box)) return std::nullopt;
  return FaceBound{*box, std::nullopt};
}

// A curve revolved about an axis lies in the cylinder about that axis that
// holds its net's box: distance from a line is convex, so the box's corners
// bound both the distance and the span along the axis. `reach_past`, in the
// surface's own frame, joins that box (a face past its line's ends).
std::optional<FaceBound> revolved_bound(const geometry::RevolutedCurve& r,
                                        const std::optional<geometry::NetBox>& reach_past = std::nullopt) {
  std::optional<geometry::NetBox> net = geometry::control_net_bounds(r.entity.curve);
  if (!net) return std::nullopt;
  if (reach_past) grow(*net, *reach_past);
  const core::Point3& o = r.entity.revolution.origin;
  const Vector3& k = r.entity.revolution.axis;
  if (!(std::abs(core::magnitude(k) - 1.0) <= kUnitAxisSlack)) return std::nullopt;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo, reach = 0.0;
  for (int c = 0; c < 8; ++c) {
    const core::Point3 corner((c & 1) ? net->second.x : net->first.x, (c & 2) ? net->second.y : net->first.y,
                              (c & 4) ? net->second.z : net->first.z);
    const Vector3 d = corner - o;
    const double along = core::dot(d, k);
    lo = std::min(lo, along);
    hi = std::max(hi, along);
    reach = std::max(reach, core::magnitude(d - along * k));
  }
  // Each coordinate of a circle of radius `reach` about k spans
  // reach·√(1 − kᵢ²) either side of its centre.
  const Vector3 spread(reach * std::sqrt(std::max(0.0, 1.0 - k.x * k.x)),
                       reach * std::sqrt(std::max(0.0, 1.0 - k.y * k.y)),
                       reach * std::sqrt(std::max(0.0, 1.0 - k.z * k.z)));
  const core::Point3 a = o + lo * k, b = o + hi * k;
  const geometry::NetBox cylinder{
      core::Point3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - spread,
      core::Point3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + spread};
  const std::optional<geometry::NetBox> box = moved_box(r.transform, cylinder);
  if (!box || !finite_box(*box)) return std::nullopt;
  return FaceBound{*box, std::nullopt};
}

// Calls visit(p) for every control point of every edge of `face` (a line's
// two ends, a spline's net, a NURBS net's points divided by their weights);
// false, having stopped, when an edge has no net or a weight is not
// positive. The hull of an edge's net holds the edge.
template <class Visit>
bool for_each_edge_net_point(const topology::Face& face, const Visit& visit) {
  bool whole = true;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    if (!whole) return;
    edge.curve_handle().read([&](const geometry::Curve& c) {
      if (const auto* l = std::get_if<geometry::Line<core::Point3>>(&c.kind)) {
        visit(l->p0);
        visit(l->p1);
      } else if (const auto* b = std::get_if<geometry::BsplineCurve<core::Point3>>(&c.kind)) {
        for (const core::Point3& p : b->control_points()) visit(p);
      } else if (const auto* n = std::get_if<geometry::NurbsCurve<Vector4>>(&c.kind)) {
        for (const Vector4& h : n->control_points()) {
          if (!(h.w > 0.0)) {
            whole = false;
            return;
          }
          visit(core::Point3(h.x / h.w, h.y / h.w, h.z / h.w));
        }
      } else {
        whole = false;
      }
    });
  });
  return whole;
}

// Whether every control point of the nets `face`'s edges have lies in
// `box` grown by a billionth of its size (the rounding of a net copied onto
// a patch's border); a NURBS edge with a weight that is not positive does
// not. Edges without a net (crossings a boolean found, which lie on the
// face it cut them from) are not read.
bool edge_nets_within(const topology::Face& face, const geometry::NetBox& box) {
  const Vector3 size = box.second - box.first;
  const double slack = kNetBoxSlack * std::max({std::abs(size.x), std::abs(size.y), std::abs(size.z)});
  const auto inside = [&](const core::Point3& p) {
    return p.x >= box.first.x - slack && p.x <= box.second.x + slack && p.y >= box.first.y - slack &&
           p.y <= box.second.y + slack && p.z >= box.first.z - slack && p.z <= box.second.z + slack;
  };
  bool within = true;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    if (!within) return;
    edge.curve_handle().read([&](const geometry::Curve& c) {
      if (!std::holds_alternative<geometry::Line<core::Point3>>(c.kind) &&
          !std::holds_alternative<geometry::BsplineCurve<core::Point3>>(c.kind) &&
          !std::holds_alternative<geometry::NurbsCurve<Vector4>>(c.kind))
        return;
      // The net's box is that of its points; none for a point that is not
      // finite or a weight that is not positive.
      const std::optional<geometry::NetBox> net = geometry::control_net_bounds(c);
      within = net && inside(net->first) && inside(net->second);
    });
  });
  return within;
}

// A face on a revolved line may reach past the line's ends: the line stands
// for the whole cone or cylinder (an imported cylinder's line is one unit
// long, and the import stretches it only as far as a few samples of each
// edge reach). The face's extremes of the line's parameter lie on its
// boundary, so the line is stretched over the span along the axis of its
// edges' nets (taken into the surface's frame), along which the parameter
// is linear; a line (nearly) square to the axis (a flat ring), whose
// parameter the axis does not show, joins the box of those nets to its own. The bound is
// the line's own wherever the edges stay within its ends. None when an
// edge has no net or the placement has no affine inverse.
std::optional<FaceBound> revolved_line_bound(const geometry::RevolutedCurve& r, const topology::Face& face) {
  if (!affine(r.transform)) return std::nullopt;
  const std::optional<core::Matrix4> inverse = r.transform.inverse();
  if (!inverse) return std::nullopt;
  const auto& line = std::get<geometry::Line<core::Point3>>(r.entity.curve.kind);
  const core::Point3& o = r.entity.revolution.origin;
  const Vector3& k = r.entity.revolution.axis;
  const Vector3 d = line.p1 - line.p0;
  const double start = core::dot(line.p0 - o, k), length = core::dot(d, k);
  // Within a thousandth of square to the axis the parameter read off the
  // axis would carry the rounding of the points a thousandfold.
  const bool along = std::abs(length) > kAlongAxisCosine * core::magnitude(d);
  double lo = 0.0, hi = 1.0;
  std::optional<geometry::NetBox> local;
  bool finite = true;
  const bool whole = for_each_edge_net_point(face, [&](const core::Point3& p) {
    const core::Point3 q = moved_point(*inverse, p);
    finite = finite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
    if (along) {
      const double t = (core::dot(q - o, k) - start) / length;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    } else if (!local) {
      local = geometry::NetBox{q, q};
    } else {
      grow(*local, {q, q});
    }
  });
  if (!whole || !finite) return std::nullopt;
  if (!along) return local ? revolved_bound(r, local) : std::nullopt;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
  // Ends met to the rounding of the inverse placement keep the line's own
  // bound, so that a face within its line is bounded as it always was.
  constexpr double kEndRounding = 1e-12;
  if (lo >= -kEndRounding && hi <= 1.0 + kEndRounding) return revolved_bound(r);
  geometry::RevolutedCurve stretched = r;
  stretched.entity.curve = geometry::Curve(geometry::Line<core::Point3>{line.p0 + lo * d, line.p0 + hi * d});
  return revolved_bound(stretched);
}

// Where a face lies, none for a kind or a placement nothing bounds here (a
// T-spline, a plane with an edge that has no net). Every other bound holds
// the whole surface the face trims within its nets' range, so it holds the
// face; a revolved line's bound holds the face's boundary too.
std::optional<FaceBound> face_bound(const topology::Face& face) {
  bool plane = false, spline = false, revolved_spline = false;
  std::optional<geometry::RevolutedCurve> revolved_line;
  std::optional<FaceBound> bound;
  // The edges are read after the surface: one handle locked at a time.
  face.surface_handle().read([&](const geometry::Surface& s) {
    if (std::holds_alternative<geometry::Plane>(s.kind)) {
      plane = true;
    } else if (const auto* sphere = std::get_if<geometry::SphericalSurface>(&s.kind)) {
      bound = sphere_bound(*sphere);
    } else if (const auto* torus = std::get_if<geometry::ToroidalSurface>(&s.kind)) {
      bound = torus_bound(*torus);
    } else if (const auto* revolved = std::get_if<geometry::RevolutedCurve>(&s.kind)) {
      if (std::holds_alternative<geometry::Line<core::Point3>>(revolved->entity.curve.kind)) {
        revolved_line = *revolved;
      } else {
        bound = revolved_bound(*revolved);
        revolved_spline = true;
      }
    } else if (const std::optional<geometry::NetBox> net = geometry::control_net_bounds(s)) {
      bound = FaceBound{*net, std::nullopt};
      spline = true;
    }
  });
  if (plane)
    if (const std::optional<geometry::NetBox> box = edges_box(face)) bound = FaceBound{*box, std::nullopt};
  if (revolved_line) bound = revolved_line_bound(*revolved_line, face);
  // A spline patch extends its end pieces past its parameter range, and a
  // face may run on there (an imported linear extrusion's patch spans its
  // vector, often one unit, whatever the face's extent): the net holds the
  // patch only within the range. A face whose edges leave the net's box
  // has certainly left the range, and counts as meeting everything. A
  // revolved spline profile runs on past its ends the same way, and its
  // face with it.
  if ((spline || revolved_spline) && bound && !edge_nets_within(face, bound->box)) bound.reset();
  return bound;
}

// The distance from `p` to the nearest and to the farthest point of `box`.
double nearest_distance(const geometry::NetBox& box, const core::Point3& p) {
  const auto gap = [](double x, double lo, double hi) { return std::max({lo - x, 0.0, x - hi}); };
  return core::magnitude(Vector3(gap(p.x, box.first.x, box.second.x), gap(p.y, box.first.y, box.second.y),
                                 gap(p.z, box.first.z, box.second.z)));
}
double farthest_distance(const geometry::NetBox& box, const core::Point3& p) {
  const auto far = [](double x, double lo, double hi) { return std::max(std::abs(x - lo), std::abs(hi - x)); };
  return core::magnitude(Vector3(far(p.x, box.first.x, box.second.x), far(p.y, box.first.y, box.second.y),
                                 far(p.z, box.first.z, box.second.z)));
}

// The distance between two boxes (0 when they meet).
double boxes_distance(const geometry::NetBox& a, const geometry::NetBox& b) {
  const auto gap = [](double lo_a, double hi_a, double lo_b, double hi_b) {
    return std::max({lo_a - hi_b, 0.0, lo_b - hi_a});
  };
  return core::magnitude(Vector3(gap(a.first.x, a.second.x, b.first.x, b.second.x),
                                 gap(a.first.y, a.second.y, b.first.y, b.second.y),
                                 gap(a.first.z, a.second.z, b.first.z, b.second.z)));
}

// How far every point of a face on sphere `s` lies from every point of
// `box`: the box inside the ball lies the sphere's radius less its
// farthest corner's distance from the sphere, the box outside it its
// nearest point's distance less the radius.
double sphere_box_clearance(const Ball& s, const geometry::NetBox& box) {
  return std::max(s.radius - farthest_distance(box, s.centre), nearest_distance(box, s.centre) - s.radius);
}

// How far every point of one sphere lies from every point of another: the
// larger radius less the centres' distance and the smaller radius when one
// holds the other, the centres' distance less both radii when neither does.
double spheres_clearance(const Ball& a, const Ball& b) {
  const double d = core::magnitude(a.centre - b.centre);
  return std::max(std::max(a.radius, b.radius) - d - std::min(a.radius, b.radius), d - a.radius - b.radius);
}

double bounds_clearance(const FaceBound& a, const FaceBound& b) {
  double clear = boxes_distance(a.box, b.box);
  if (a.ball && b.ball)
    clear = std::max(clear, spheres_clearance(*a.ball, *b.ball));
  else if (a.ball)
    clear = std::max(clear, sphere_box_clearance(*a.ball, b.box));
  else if (b.ball)
    clear = std::max(clear, sphere_box_clearance(*b.ball, a.box));
  return std::isfinite(clear) ? std::max(clear, 0.0) : 0.0;
}

// The smallest clearance over every face pair, 0 when a side has no face or
// a face no bound, and 0 as soon as one pair's is no more than `floor`
// (the caller's use for it ends there). Side B's faces are bounded as the
// pairs first need them: a cut's first face mostly meets one of the tool's
// first faces, and a tool of a hundred cylinders is then not bounded whole.
template <class Each>
double sides_clearance(const Each& each_a, const Each& each_b, double floor) {
  std::vector<const topology::Face*> faces_b;
  each_b([&](const topology::Face& face) { faces_b.push_back(&face); });
  if (faces_b.empty()) return 0.0;
  // Empty: not bounded yet; an empty inner one: nothing bounds the face.
  std::vector<std::optional<std::optional<FaceBound>>> bounds_b(faces_b.size());
  double clear = std::numeric_limits<double>::infinity();
  each_a([&](const topology::Face& face) {
    if (!(clear > floor)) return;
    const std::optional<FaceBound> a = face_bound(face);
    if (!a) {
      clear = 0.0;
      return;
    }
    for (std::size_t k = 0; k < faces_b.size(); ++k) {
      if (!bounds_b[k]) bounds_b[k] = face_bound(*faces_b[k]);
      clear = *bounds_b[k] ? std::min(clear, bounds_clearance(*a, **bounds_b[k])) : 0.0;
      if (!(clear > floor)) return;
    }
  });
  return std::isfinite(clear) && clear > floor ? clear : 0.0;
}

double chord_for_clearance(const BooleanTolerances& tol, double clearance) {
  if (reference_decision_meshes()) return tol.base;
  const double coarse = std::min(tol.coarse_chord, clearance / kApartMarginChords);
  return coarse > tol.base ? coarse : tol.base;
}

auto each_face(std::span<const topology::Face> faces) {
  return [faces](const auto& visit) {
    for (const topology::Face& f : faces) visit(f);
  };
}
auto each_shell_face(std::span<const topology::Shell> shells) {
  return [shells](const auto& visit) {
    for (const topology::Shell& s : shells)
      for (const topology::Face& f : s.faces) visit(f);
  };
}

}  // namespace

bool curved_faces_apart(std::span<const topology::Face> faces_a,
                        std::span<const topology::Face> faces_b) {
  SideFaces a = side_of(faces_a), b = side_of(faces_b);
  return apart(a, b);
}

bool ruled_grids_fit(std::span<const topology::Face> faces_a,
                     std::span<const topology::Face> faces_b) {
  return ruled_fit(side_of(faces_a), side_of(faces_b));
}

bool ruled_grids_fit(std::span<const topology::Shell> shells_a,
                     std::span<const topology::Shell> shells_b) {
  return ruled_fit(side_of(shells_a), side_of(shells_b));
}

double faces_clearance(std::span<const topology::Face> faces_a, std::span<const topology::Face> faces_b) {
  return sides_clearance(each_face(faces_a), each_face(faces_b), 0.0);
}

double decision_chord(const BooleanTolerances& tol, std::span<const topology::Face> faces_a,
                      std::span<const topology::Face> faces_b) {
  return chord_for_clearance(
      tol, sides_clearance(each_face(faces_a), each_face(faces_b), tol.pair_margin));
}

double decision_chord(const BooleanTolerances& tol, std::span<const topology::Shell> shells_a,
                      std::span<const topology::Shell> shells_b) {
  return chord_for_clearance(
      tol, sides_clearance(each_shell_face(shells_a), each_shell_face(shells_b), tol.pair_margin));
}

std::vector<topology::MeshedFace> tessellate_operand_with(const double& tol,
                                                          std::span<const topology::Face> faces,
                                                          const TessellationPass& first,
                                                          const TessellationPass& retry,
                                                          bool ruled) {
  mesh::TessellationOptions options = boolean_tessellation_options(tol);
  options.ruled_chord_grids = ruled;
  topology::MeshedShell pass1 = first(faces, options);
  const std::size_t missing1 = count_faces_without_mesh(pass1.faces);
  if (missing1 == 0) return std::move(pass1.faces);
  topology::MeshedShell pass2 = retry(faces, options);
  if (count_faces_without_mesh(pass2.faces) < missing1) return std::move(pass2.faces);
  return std::move(pass1.faces);
}

std::vector<topology::MeshedFace> tessellate_operand(const double& tol,
                                                     std::span<const topology::Face> faces,
                                                     bool ruled) {
  return tessellate_operand_with(
      tol, faces,
      [](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
        return meshing::triangulate_shells(f, o);
      },
      [](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
        return meshing::triangulate_shells_retry(f, o);
      },
      ruled);
}

}  // namespace vantorel::kernel::solid
