#include "kernel/solid/pipeline/operand_mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "kernel/geometry/control_net.hpp"
#include "kernel/meshing/shell_tessellation.hpp"

namespace vantorel::kernel::solid {

mesh::TessellationOptions boolean_tessellation_options(double tol) {
  mesh::TessellationOptions o;
  o.normal_angle_limit = std::nullopt;
  o.quad_plane_tolerance = 0.01;
  o.quad_score_limit = 1.0;
  o.normal_merge_angle = 0.7853981633974483;
  o.split_min_area = 1e-12;
  o.split_max_corner_angle = (175.0 * 3.141592653589793) / 180.0;
  o.structuring = mesh::StructuringMode::kNone;
  o.tolerance = tol;
  o.search_trials = 100;
  o.size_tolerance = 0.0;
  // These meshes only decide (face pairs, crossing seeds that are brought
  // onto the exact surfaces, inside or outside): the chord tolerance bounds
  // every decision, so a straight direction gets no rows of its own.
  o.bending_grids = true;
  o.chord_grids = true;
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

// Rulings and plane normals count as along or across each other when the
// sine of the angle they are off by is below this: far below any tilt a
// model means, far above the rounding of a cylinder moved into place.
constexpr double kSquareSine = 1e-9;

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
    if (!(std::abs(b.w - a.w) <= 1e-12 * std::abs(a.w))) return std::nullopt;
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

// A curved face: its control net box (none for kinds without a net) and
// its rulings.
struct CurvedFace {
  std::optional<geometry::NetBox> box;
  Rulings rulings;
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

  void add(std::span<const topology::Face> faces) {
    for (const topology::Face& face : faces) {
      // The edges are read after the surface: one handle locked at a time.
      std::optional<Vector3> normal;
      face.surface_handle().read([&](const geometry::Surface& s) {
        if (const auto* plane = std::get_if<geometry::Plane>(&s.kind)) {
          normal = plane_normal(*plane);
          return;
        }
        curved.push_back({geometry::control_net_bounds(s), surface_rulings(s)});
        unbounded = unbounded || !curved.back().box;
      });
      if (normal) planes.push_back({&face, *normal});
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

bool apart(const SideFaces& a, const SideFaces& b) {
  if (a.no_curved() || b.no_curved()) return true;
  if (a.unbounded || b.unbounded) return false;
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
bool planes_square(const SideFaces& curved, const SideFaces& planes) {
  std::vector<std::optional<std::optional<geometry::NetBox>>> boxes(planes.planes.size());
  for (const CurvedFace& c : curved.curved)
    for (std::size_t k = 0; k < planes.planes.size(); ++k) {
      const PlaneFace& p = planes.planes[k];
      const bool square = !c.rulings.empty() &&
                          std::all_of(c.rulings.begin(), c.rulings.end(), [&](const Vector3& d) {
                            return along_or_across(p.normal, d);
                          });
      if (square) continue;
      if (!c.box) return false;
      if (!boxes[k]) boxes[k] = edges_box(*p.face);
      if (!*boxes[k] || boxes_meet(*c.box, **boxes[k])) return false;
    }
  return true;
}

bool ruled_fit(const SideFaces& a, const SideFaces& b) {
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

}  // namespace

bool curved_faces_apart(std::span<const topology::Face> faces_a,
                        std::span<const topology::Face> faces_b) {
  return apart(side_of(faces_a), side_of(faces_b));
}

bool ruled_grids_fit(std::span<const topology::Face> faces_a,
                     std::span<const topology::Face> faces_b) {
  return ruled_fit(side_of(faces_a), side_of(faces_b));
}

bool ruled_grids_fit(std::span<const topology::Shell> shells_a,
                     std::span<const topology::Shell> shells_b) {
  return ruled_fit(side_of(shells_a), side_of(shells_b));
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
