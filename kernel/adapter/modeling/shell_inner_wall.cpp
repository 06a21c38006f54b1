#include "kernel/adapter/modeling/shell_inner_wall.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerance_mesh.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/analytic_offset.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/edits/face_samples.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/edits/offset_impl.hpp"
#include "kernel/adapter/edits/offset_surface.hpp"
#include "kernel/adapter/modeling/edge_curve_trace.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Surface;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::Vertex;
using topology::VertexId;
using topology::Wire;

using EdgeFaces = std::unordered_map<EdgeId, std::vector<std::size_t>>;

constexpr std::size_t kHintTrials = 100;
// Not along any axis or diagonal, so that a ray rarely grazes a mesh edge.
constexpr Vector3 kCrossingRay{0.5773502691896258, 0.5774080042165447, 0.5771770641088687};

bool is_open(std::span<const std::uint32_t> open_faces, std::size_t face) {
  return std::any_of(open_faces.begin(), open_faces.end(),
                     [&](std::uint32_t id) { return static_cast<std::size_t>(id) == face; });
}

std::vector<Edge> presented_edges(const Wire& wire, bool orientation) {
  std::vector<Edge> edges;
  topology::WireEdgeIter<geometry::Curve> iter(wire, orientation);
  while (std::optional<Edge> e = iter.next()) edges.push_back(std::move(*e));
  return edges;
}

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 2) + ", " + base::fixed_number(p.y, 2) + ", " +
         base::fixed_number(p.z, 2) + ")";
}

bool is_spline(const Surface& surface) {
  return std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind) ||
         std::holds_alternative<geometry::NurbsSurface>(surface.kind);
}

// The outward unit normal of a face on surface `s` at its point `p`.
std::optional<Vector3> outward_normal(const Face& face, const Surface& s, const Point3& p) {
  const std::optional<Point2> uv = geometry::nearest_parameter(s, p, std::nullopt, kHintTrials);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(s, uv->x, uv->y);
  if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) return std::nullopt;
  return face.orientation() ? n : -n;
}

// The radius of a face that is a round of one radius bulging out of the
// material (a cylinder, ball or ring tube about its own centres): the inward
// radius of its strongest curvature, the same at every point of a 3 × 3 grid
// of its parameter box. None for any other face.
std::optional<double> round_radius(const Face& face, const Surface& s) {
  if (std::holds_alternative<geometry::Plane>(s.kind)) return std::nullopt;
  const std::optional<ParameterBox> box = face_parameter_box(face);
  if (!box) return std::nullopt;
  std::optional<double> radius;
  for (int k = 0; k <= 2; ++k)
    for (int l = 0; l <= 2; ++l) {
      const double u = box->u_lo + k * (box->u_hi - box->u_lo) / 2.0;
      const double v = box->v_lo + l * (box->v_hi - box->v_lo) / 2.0;
      const Vector3 su = s.u_derivative(u, v), sv = s.v_derivative(u, v);
      Vector3 n = core::cross(su, sv);
      const double length = core::magnitude(n);
      if (!(length > 0.0)) return std::nullopt;
      n = n / length;
      if (!face.orientation()) n = -n;
      const double e = core::dot(su, su), f = core::dot(su, sv), g = core::dot(sv, sv);
      const double l2 = core::dot(s.uu_derivative(u, v), n);
      const double m2 = core::dot(s.uv_derivative(u, v), n);
      const double n2 = core::dot(s.vv_derivative(u, v), n);
      const double det = e * g - f * f;
      if (!(det > 0.0)) return std::nullopt;
      const double mean = (e * n2 - 2.0 * f * m2 + g * l2) / (2.0 * det);
      const double gauss = (l2 * n2 - m2 * m2) / det;
      const double lowest = mean - std::sqrt(std::max(mean * mean - gauss, 0.0));
      if (!(lowest < 0.0)) return std::nullopt;
      const double r = -1.0 / lowest;
      if (radius && !(std::abs(r - *radius) <= kRelativeLength * *radius)) return std::nullopt;
      if (!radius) radius = r;
    }
  return radius;
}

// The circle a curve runs on: its centre, radius and unit normal, when 17
// points along it all lie within 1e-9 of the radius from the centre of
// three of them, and on their plane.
struct CurveCircle {
  Point3 centre;
  double radius = 0.0;
  Vector3 normal;
};

std::optional<CurveCircle> curve_circle(const geometry::Curve& curve) {
  const auto [t0, t1] = curve.parameter_range();
  constexpr int kSamples = 16;
  std::vector<Point3> points;
  for (int k = 0; k <= kSamples; ++k)
    points.push_back(curve.evaluate(t0 + (t1 - t0) * k / kSamples));
  const std::optional<geometry::PointsCircle> circle =
      geometry::circle_through(points[0], points[5], points[11]);
  if (!circle) return std::nullopt;
  const Point3 centre = circle->centre;
  const double radius = circle->radius;
  const Vector3 normal = circle->normal;
  const double near = kFineRelative * radius;
  for (const Point3& p : points)
    if (!(std::abs(core::distance(p, centre) - radius) <= near) ||
        !(std::abs(core::dot(p - centre, normal)) <= near))
      return std::nullopt;
  return CurveCircle{centre, radius, normal};
}

// A turned circular arc: a ball where its centre lies on the axis, a ring
// where it lies beside it. Its centre and radius in the surface's own
// frame, when the profile is a rational curve whose points all lie on one
// circle in a plane through the axis.
struct TurnedArc {
  Point3 centre;
  double radius = 0.0;
  bool ball = false;
};

std::optional<TurnedArc> turned_arc(const Surface& s) {
  const auto* rev = std::get_if<geometry::RevolutedCurve>(&s.kind);
  if (!rev ||
      !std::holds_alternative<geometry::NurbsCurve<core::Vector4>>(rev->entity.curve.kind) ||
      !offset_detail::is_rigid_placement(rev->transform))
    return std::nullopt;
  const std::optional<CurveCircle> circle = curve_circle(rev->entity.curve);
  if (!circle) return std::nullopt;
  const Point3& centre = circle->centre;
  const Vector3& normal = circle->normal;
  const double radius = circle->radius;
  const double near = kFineRelative * radius;
  // The arc's plane holds the axis.
  const Vector3 axis = core::normalize(rev->entity.revolution.axis);
  const Vector3 off = centre - rev->entity.revolution.origin;
  if (!(std::abs(core::dot(axis, normal)) <= kFineRelative) ||
      !(std::abs(core::dot(off, normal)) <= near))
    return std::nullopt;
  const double beside = core::magnitude(off - axis * core::dot(off, axis));
  return TurnedArc{centre, radius, beside <= near};
}

// The concentric offset of a face on a turned arc by the thickness into the
// material: the arc's control points scaled about its centre, weights
// kept, which is the arc of the moved radius exactly (a fitted profile
// left a dome's wall 3e-3 mm³ heavy). None for any other face, or where
// the radius would not stay positive.
std::optional<Surface> concentric_turned_arc_offset(const Face& face, const Surface& s,
                                                    double thickness) {
  const std::optional<TurnedArc> arc = turned_arc(s);
  if (!arc) return std::nullopt;
  const FaceSamples samples = face_samples(face, 3);
  if (samples.points.empty() || samples.normals.empty()) return std::nullopt;
  const auto& rev = std::get<geometry::RevolutedCurve>(s.kind);
  // The sample's side is told from the arc's centre turned to the sample's
  // own angle: on a partial turn (a swept bend) the profile curve may lie
  // far from the face, where its centre says nothing about the sample. The
  // centre keeps its signed distance from the axis along the half-plane of
  // the profile (a barrel's bulge has its centre across the axis).
  Point3 local_centre = arc->centre;
  const std::optional<core::Matrix4> inverse = rev.transform.inverse();
  if (!arc->ball && inverse) {
    const Point3& o = rev.entity.revolution.origin;
    const Vector3 a = core::normalize(rev.entity.revolution.axis);
    const auto beside = [&](const Point3& p) {
      const Vector3 d = p - o;
      return d - a * core::dot(d, a);
    };
    const auto [t0, t1] = rev.entity.curve.parameter_range();
    const Vector3 profile_side = beside(rev.entity.curve.evaluate(0.5 * (t0 + t1)));
    const Vector3 toward = beside(core::transform_point(*inverse, samples.points.front()));
    const double profile_length = core::magnitude(profile_side);
    const double length = core::magnitude(toward);
    if (profile_length > kVanishingLength && length > kVanishingLength)
      local_centre =
          o + a * core::dot(arc->centre - o, a) +
          toward * (core::dot(beside(arc->centre), profile_side) / (profile_length * length));
  }
  const Point3 centre = core::transform_point(rev.transform, local_centre);
  const double out = core::dot(samples.points.front() - centre, samples.normals.front());
  const double radius = out > 0.0 ? arc->radius - thickness : arc->radius + thickness;
  if (!(radius > kFineRelative * arc->radius)) return std::nullopt;
  const double k = radius / arc->radius;
  const auto& nurbs = std::get<geometry::NurbsCurve<core::Vector4>>(rev.entity.curve.kind);
  std::vector<core::Vector4> points = nurbs.control_points();
  for (core::Vector4& h : points) {
    if (!(h.w != 0.0)) return std::nullopt;
    const Point3 p = arc->centre + (Point3(h.x / h.w, h.y / h.w, h.z / h.w) - arc->centre) * k;
    h = core::Vector4(p.x * h.w, p.y * h.w, p.z * h.w, h.w);
  }
  geometry::RevolutedCurve moved = rev;
  moved.entity.curve = geometry::Curve(
      geometry::NurbsCurve<core::Vector4>::new_unchecked(nurbs.knot_vec(), std::move(points)));
  return Surface(std::move(moved));
}

// The collapse of every round no wider than the wall: each such face, with
// its vertices merged where their centres on it (the point the radius
// reaches inward) coincide, across faces as well.
FaceCollapse collapsed_rounds(std::span<const Face> faces, std::span<const std::uint32_t> open_faces,
                              double thickness, double model_size) {
  FaceCollapse collapse;
  std::vector<std::pair<Vertex, Point3>> centres;  // vertex, its centre on a collapsed face
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (is_open(open_faces, i)) continue;
    const Surface s = faces[i].surface();
    const std::optional<double> radius = round_radius(faces[i], s);
    if (!radius || *radius - thickness > kRelativeLength * std::max(model_size, 1.0)) continue;
    if (collapse.faces.empty()) collapse.faces.assign(faces.size(), false);
    collapse.faces[i] = true;
    faces[i].for_each_walked_edge([&](const Edge& e) {
      const Point3 p = e.front().point();
      if (const std::optional<Vector3> n = outward_normal(faces[i], s, p))
        centres.emplace_back(e.front(), p - *n * *radius);
    });
  }
  // Union by coinciding centres; a vertex's representative is the first of
  // its group met.
  const double near = kRelativeLength * std::max(model_size, 1.0);
  std::vector<std::size_t> parent(centres.size());
  for (std::size_t k = 0; k < parent.size(); ++k) parent[k] = k;
  const auto root = [&](std::size_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  };
  for (std::size_t a = 0; a < centres.size(); ++a)
    for (std::size_t b = a + 1; b < centres.size(); ++b)
      if (centres[a].first.id() == centres[b].first.id() ||
          core::distance(centres[a].second, centres[b].second) <= near) {
        const std::size_t ra = root(a), rb = root(b);
        if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
      }
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const Vertex& into = centres[root(k)].first;
    if (into.id() != centres[k].first.id()) collapse.merged_into.emplace(centres[k].first.id(), into);
  }
  return collapse;
}

// A straight or circular edge along which a closed face runs tangent into
// a planar open face. The closed face's offset leaves the opening's plane
// behind: its new edge is the old one moved by the thickness along their
// common normal, and the rim there is the band between the two, on `band`
// (swept from the edge along that normal: a plane, or for a circle the
// cylinder through it about the circle's axis, as where a cup's rim round
// runs into its open top).
struct TangentOpening {
  std::size_t open_face;
  Vector3 normal;  // the open face's outward normal
  Surface band;
  bool curved = false;  // the band is a cylinder
};

std::optional<TangentOpening> tangent_opening(const Edge& edge, std::span<const Face> faces,
                                              std::size_t open_face, std::size_t closed_face,
                                              double thickness) {
  const geometry::Curve curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  std::optional<geometry::Line<Point3>> straight;
  std::optional<CurveCircle> circle;
  if (const auto* l = std::get_if<geometry::Line<Point3>>(&curve.kind)) {
    straight = *l;
  } else {
    // A spline edge that runs straight counts as its chord.
    const Point3 a = curve.evaluate(t0), b = curve.evaluate(t1);
    const double length = core::distance(a, b);
    bool runs_straight = length > 0.0;
    for (const double x : {0.25, 0.5, 0.75}) {
      if (!runs_straight) break;
      const Point3 at = curve.evaluate(t0 + x * (t1 - t0));
      const Vector3 along = (b - a) / length;
      const Vector3 off = (at - a) - along * core::dot(at - a, along);
      if (!(core::magnitude(off) <= kFineRelative * length)) runs_straight = false;
    }
    if (runs_straight)
      straight = geometry::Line<Point3>{a, b};
    else if (!(circle = curve_circle(curve)))
      return std::nullopt;
  }
  const auto point_at = [&](double x) {
    return straight ? straight->p0 + (straight->p1 - straight->p0) * x
                    : curve.evaluate(t0 + x * (t1 - t0));
  };
  const Surface open_surface = faces[open_face].surface();
  const auto* plane = std::get_if<geometry::Plane>(&open_surface.kind);
  if (plane == nullptr) return std::nullopt;
  Vector3 n = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
  if (!faces[open_face].orientation()) n = -n;
  const Surface closed_surface = faces[closed_face].surface();
  for (const double x : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const std::optional<Vector3> m =
        outward_normal(faces[closed_face], closed_surface, point_at(x));
    if (!m || !(core::magnitude(*m - n) <= kTangentNormal)) return std::nullopt;
  }
  if (circle) {
    // The circle lies across the normal, so the band is a right cylinder.
    if (!(core::magnitude(core::cross(circle->normal, n)) <= kFineRelative)) return std::nullopt;
    const Point3 p = point_at(0.0);
    geometry::RevolutedCurve band{
        geometry::RevolutionSurface{
            geometry::Curve(geometry::Line<Point3>{p + n * thickness, p - n * (2.0 * thickness)}),
            geometry::Revolution{circle->centre, n}},
        core::Matrix4::identity(), true};
    return TangentOpening{open_face, n, Surface(std::move(band)), true};
  }
  const geometry::Line<Point3>* line = &*straight;
  if (!(core::magnitude(core::cross(line->p1 - line->p0, n)) > 0.0)) return std::nullopt;
  return TangentOpening{open_face, n,
                        Surface(geometry::Plane{line->p0, line->p1, line->p0 - n * thickness})};
}

// Whether the closed face runs tangent into the planar open face at five
// points along the edge.
bool runs_tangent(const Edge& edge, std::span<const Face> faces, std::size_t open_face,
                  std::size_t closed_face) {
  const Surface open_surface = faces[open_face].surface();
  const auto* plane = std::get_if<geometry::Plane>(&open_surface.kind);
  if (plane == nullptr) return false;
  Vector3 n = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
  if (!faces[open_face].orientation()) n = -n;
  const geometry::Curve curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  const Surface closed_surface = faces[closed_face].surface();
  for (const double x : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const std::optional<Vector3> m =
        outward_normal(faces[closed_face], closed_surface, curve.evaluate(t0 + x * (t1 - t0)));
    if (!m || !(core::magnitude(*m - n) <= kTangentNormal)) return false;
  }
  return true;
}

// Whether the face runs tangent into its neighbour across every edge (at
// three points of each, normals within kTangentJoin): a round's corner
// patch among rounds and flat faces. Its offset then meets each
// neighbour's offset along the moved edge itself and needs no extension
// past its own range.
bool tangent_all_round(std::span<const Face> faces, std::size_t i, const EdgeFaces& users) {
  const Surface own = faces[i].surface();
  bool tangent = true;
  // Every edge's middle first: a face meeting a neighbour at an angle is
  // told at its first such edge.
  for (const std::array<double, 2> at : {std::array{0.5, 0.5}, std::array{0.25, 0.75}})
    faces[i].for_each_walked_edge([&](const Edge& e) {
      if (!tangent) return;
      const auto found = users.find(e.id());
      if (found == users.end() || found->second.size() != 2) {
        tangent = false;
        return;
      }
      const std::size_t other = found->second[0] == i ? found->second[1] : found->second[0];
      const Surface beside = faces[other].surface();
      const geometry::Curve curve = e.curve();
      const auto [t0, t1] = curve.parameter_range();
      for (const double x : at) {
        const Point3 p = curve.evaluate(t0 + x * (t1 - t0));
        const std::optional<Vector3> a = outward_normal(faces[i], own, p);
        const std::optional<Vector3> b = outward_normal(faces[other], beside, p);
        if (!a || !b || !(core::magnitude(*a - *b) <= kTangentJoin)) {
          tangent = false;
          return;
        }
      }
    });
  return tangent;
}

// The box pushed past the open ends of a spline surface that it reaches.
ParameterBox extended_box(const Surface& s, ParameterBox box, double thickness) {
  const auto [u_bounds, v_bounds] = s.parameter_range();
  const std::optional<double> u0 = u_bounds.first.bound(), u1 = u_bounds.second.bound();
  const std::optional<double> v0 = v_bounds.first.bound(), v1 = v_bounds.second.bound();
  if (!u0 || !u1 || !v0 || !v1) return box;
  double su_min = std::numeric_limits<double>::infinity(), su_max = 0.0;
  double sv_min = std::numeric_limits<double>::infinity(), sv_max = 0.0;
  for (int k = 0; k <= 2; ++k)
    for (int l = 0; l <= 2; ++l) {
      const double u = box.u_lo + k * (box.u_hi - box.u_lo) / 2.0;
      const double v = box.v_lo + l * (box.v_hi - box.v_lo) / 2.0;
      const double su = core::magnitude(s.u_derivative(u, v));
      const double sv = core::magnitude(s.v_derivative(u, v));
      if (!std::isnan(su)) su_min = std::min(su_min, su), su_max = std::max(su_max, su);
      if (!std::isnan(sv)) sv_min = std::min(sv_min, sv), sv_max = std::max(sv_max, sv);
    }
  const double u_mid = (box.u_lo + box.u_hi) / 2.0, v_mid = (box.v_lo + box.v_hi) / 2.0;
  const Point3 pa = s.evaluate(*u0, v_mid), pb = s.evaluate(*u1, v_mid);
  const Point3 qa = s.evaluate(u_mid, *v0), qb = s.evaluate(u_mid, *v1);
  auto widen = [&](double speed_min, double speed_max, const Point3& a, const Point3& b,
                   double lo_end, double hi_end, double& lo, double& hi) {
    if (speed_min < 0.05 * speed_max) return;  // no speed in this direction
    if (!(std::isfinite(speed_min) && speed_min > 0.0)) return;
    const double span = hi_end - lo_end;
    if (core::distance(a, b) <= kFineRelative * std::max(speed_min, 1.0) * std::max(span, 1.0))
      return;
    const double ext = std::min(0.5 * std::abs(thickness) / speed_max, 0.03 * span);
    const double eps = kFineRelative * span;
    if (lo <= lo_end + eps) lo = lo_end - ext;
    if (hi >= hi_end - eps) hi = hi_end + ext;
  };
  ParameterBox out = box;
  widen(su_min, su_max, pa, pb, *u0, *u1, out.u_lo, out.u_hi);
  widen(sv_min, sv_max, qa, qb, *v0, *v1, out.v_lo, out.v_hi);
  return out;
}

// Connecting edges from outer vertices to their moved copies, each made once.
class RimEdges {
 public:
  RimEdges(const ShellRebuild& rebuild, double model_size)
      : rebuild_(rebuild), model_size_(model_size) {}

  double model_size() const { return model_size_; }
  // The connecting edge at `outer` given in advance.
  void seed(const Vertex& outer, Edge edge) { memo_.insert_or_assign(outer.id(), std::move(edge)); }

  base::Result<Edge, std::string> connecting_edge(const Vertex& outer, const Surface& surface) {
    if (const auto found = memo_.find(outer.id()); found != memo_.end()) return found->second;
    const Vertex& inner = rebuild_.vertex_map.at(outer.id());
    const Point3 p = outer.point();
    const Point3 q = inner.point();
    if (core::distance(q, p) <= kFineRelative * model_size_)
      return base::Err(std::string("an open face's rim has zero width"));
    std::optional<geometry::Curve> curve;
    if (std::holds_alternative<geometry::Plane>(surface.kind)) {
      curve.emplace(geometry::Line<Point3>{p, q});
    } else {
      const EdgeGuide guide = [p, q](double x) { return p + (q - p) * x; };
      const EdgeEndHints hints = [&](double x, HintList given, std::size_t n) {
        HintList out(std::min<std::size_t>(n, 1));
        if (out.empty()) return out;
        const Point3 at = guide(x);
        std::optional<Point2> uv;
        if (!given.empty() && given[0])
          uv = geometry::nearest_parameter(surface, at, given[0], kHintTrials);
        if (!uv) uv = geometry::nearest_parameter(surface, at, std::nullopt, kHintTrials);
        out[0] = uv;
        return out;
      };
      const std::array<const Surface*, 1> surfaces{&surface};
      auto traced = trace_edge_curve({p, q}, guide, hints, surfaces, model_size_, 0.0);
      if (!traced.has_value()) {
        if (traced.error().empty()) return base::Err(std::string("an open face's rim degenerates"));
        return base::Err(std::move(traced.error()));
      }
      curve.emplace(std::move(traced.value()));
    }
    Edge edge(outer, inner, std::move(*curve));
    memo_.emplace(outer.id(), edge);
    return edge;
  }

 private:
  const ShellRebuild& rebuild_;
  double model_size_;
  std::unordered_map<VertexId, Edge> memo_;
};

// The new edge of `old`, used the way `old` is used.
Edge moved_edge(const ShellRebuild& rebuild, const Edge& old) {
  const Edge& fresh = rebuild.edge_map.at(old.id());
  return old.orientation() ? fresh : fresh.inverse();
}

using TangentOpenings = std::unordered_map<EdgeId, TangentOpening>;

// A corner of an opening where a round runs tangent into it on one side
// (`tangent`) and a face meets it across its plane on the other (`across`,
// of face `across_face`). The band above the round starts where that face's
// offset crosses the tangent edge (`split`), so the outer tangent edge is
// split there; the inner corner (the vertex's new place, on the band, the
// round's offset and the face's offset) is joined to the split point by a
// ledge along the band, and the rim on the opening's own surface runs up
// the tangent edge to the split point.
struct MixedCorner {
  Vertex corner;
  Edge tangent, across;  // as stored
  std::size_t across_face = 0;
  Vertex split{Point3{}};
  std::optional<Edge> ledge;  // inner corner → split point
  std::size_t open_face = 0;
  // The offset across reaches the corner itself (a wall exactly as thick
  // as a collapsed round across): the split point is the corner, and the
  // inner wall ends on the outer edge across.
  bool at_corner = false;
};

// The corner pieces of one opening, filled once the inner wall is rebuilt.
struct OpeningCorners {
  std::vector<MixedCorner> corners;
  std::unordered_map<VertexId, std::size_t> at;  // corner vertex → its entry
  // The tangent edges split at a mixed end: their pieces in stored order,
  // and the piece the band stands on.
  std::unordered_map<EdgeId, std::vector<Edge>> pieces;
  std::unordered_map<EdgeId, Edge> band_edge;
};

base::Result<std::vector<Face>, std::string> rim_faces(const Face& open,
                                                       const ShellRebuild& rebuild,
                                                       std::span<const std::uint32_t> open_faces,
                                                       const TangentOpenings& tangents,
                                                       const OpeningCorners& corners,
                                                       RimEdges& rim_edges) {
  const Surface surface = open.surface();
  std::vector<Face> faces;
  for (const Wire& stored : open.boundaries()) {
    const std::vector<Edge> wire = presented_edges(stored, open.orientation());
    const bool any_tangent = std::any_of(wire.begin(), wire.end(),
                                         [&](const Edge& e) { return tangents.contains(e.id()); });
    // Edges dropped with a collapsed round have no inner copy: their ends
    // meet at one inner corner.
    std::vector<Edge> kept;
    for (const Edge& e : wire)
      if (rebuild.edge_map.contains(e.id())) kept.push_back(e);
    if (!any_tangent && !wire_meets_open_face(kept, rebuild.edge_faces, open_faces)) {
      // A wall exactly as thick as the rounds that run tangent into the
      // opening ends on the opening's own edges: the inner wall took them
      // over (closed_on_outer_edges), and no band is built. A band of no
      // width along only some of its edges is refused.
      std::size_t on_outer = 0;
      for (const Edge& e : kept)
        if (moved_edge(rebuild, e).id() == e.id() ||
            core::distance(rebuild.vertex_map.at(e.front().id()).point(), e.front().point()) <=
                kFineRelative * rim_edges.model_size())
          ++on_outer;
      if (on_outer == kept.size() && !kept.empty() && kept.size() == wire.size() &&
          moved_edge(rebuild, kept.front()).id() == kept.front().id())
        continue;
      if (on_outer > 0) return base::Err(std::string("an open face's rim has zero width"));
      Wire outer(wire);
      Wire inner;
      for (const Edge& e : wire)
        if (rebuild.edge_map.contains(e.id())) inner.push_back(moved_edge(rebuild, e));
      faces.push_back(face_on_surface_copy(open.orientation(), surface, {outer, inner.inverse()}));
      continue;
    }
    for (const Edge& e : wire) {
      if (!rebuild.edge_map.contains(e.id())) {
        // A triangle from the dropped edge to the corner its ends meet at.
        auto ca = rim_edges.connecting_edge(e.front(), surface);
        if (!ca.has_value()) return base::Err(std::move(ca.error()));
        auto cb = rim_edges.connecting_edge(e.back(), surface);
        if (!cb.has_value()) return base::Err(std::move(cb.error()));
        const Wire triangle{e, cb.value(), ca.value().inverse()};
        faces.push_back(face_on_surface_copy(open.orientation(), surface, {triangle}));
        continue;
      }
      const auto users = rebuild.edge_faces.find(e.id());
      const bool shared_with_closed =
          users != rebuild.edge_faces.end() &&
          std::any_of(users->second.begin(), users->second.end(),
                      [&](std::size_t f) { return !is_open(open_faces, f); });
      if (!shared_with_closed) continue;
      const auto tangent = tangents.find(e.id());
      // The inner wall ends on this edge: no rim along it.
      if (tangent == tangents.end() && moved_edge(rebuild, e).id() == e.id()) continue;
      if (tangent == tangents.end()) {
        // At a mixed corner the rim runs up the tangent edge's lower piece.
        auto ca = rim_edges.connecting_edge(e.front(), surface);
        if (!ca.has_value()) return base::Err(std::move(ca.error()));
        auto cb = rim_edges.connecting_edge(e.back(), surface);
        if (!cb.has_value()) return base::Err(std::move(cb.error()));
        const Wire quad{e, cb.value(), moved_edge(rebuild, e).inverse(), ca.value().inverse()};
        faces.push_back(face_on_surface_copy(open.orientation(), surface, {quad}));
        continue;
      }
      const Surface& band = tangent->second.band;
      // The band's outer edge: the tangent edge, or its piece between the
      // split points; at a split end the band closes along the ledge.
      Edge outer = e;
      if (const auto piece = corners.band_edge.find(e.id()); piece != corners.band_edge.end())
        outer = e.orientation() ? piece->second : piece->second.inverse();
      const auto band_end = [&](const Vertex& v) -> base::Result<Edge, std::string> {
        if (const auto c = corners.at.find(v.id()); c != corners.at.end())
          return corners.corners[c->second].ledge->inverse();
        return rim_edges.connecting_edge(v, band);
      };
      auto ca = band_end(e.front());
      if (!ca.has_value()) return base::Err(std::move(ca.error()));
      auto cb = band_end(e.back());
      if (!cb.has_value()) return base::Err(std::move(cb.error()));
      const Wire quad{outer, cb.value(), moved_edge(rebuild, e).inverse(), ca.value().inverse()};
      if (tangent->second.curved) {
        // The band faces away from the wall, into the opening: to the left
        // of the edge as the open face walks it.
        const geometry::Curve along = e.curve();
        const auto [t0, t1] = along.parameter_range();
        const double tm = (t0 + t1) / 2.0;
        const Point3 at = along.evaluate(tm);
        Vector3 tangent_dir = along.derivative(tm);
        if (!e.orientation()) tangent_dir = -tangent_dir;
        const Vector3 inside = core::cross(tangent->second.normal, tangent_dir);
        const std::optional<Point2> uv =
            geometry::nearest_parameter(band, at, std::nullopt, kHintTrials);
        if (!uv) return base::Err(std::string("an open face's rim degenerates"));
        const bool facing = core::dot(geometry::normal(band, uv->x, uv->y), inside) > 0.0;
        faces.push_back(face_on_surface_copy(facing, band, {quad}));
        continue;
      }
      // The band faces out of the wall the way its wire turns: along the
      // edge, then down the connecting edge.
      const Point3 a = outer.front().point(), b = outer.back().point();
      const Point3 b_moved = cb.value().back().point();
      faces.push_back(
          face_on_surface_copy(true, Surface(geometry::Plane{a, b, b_moved}), {quad}));
    }
  }
  return faces;
}

std::string curved_across_text(std::size_t open_face, const Point3& corner) {
  return "face " + std::to_string(open_face) +
         " is open where a round runs into it beside a curved face that meets it at an angle, at "
         "the corner near " +
         point_text(corner) + "; such an opening cannot be shelled yet";
}

// The tangent openings of every open face's edges shared with a closed
// face, and the corners where such an edge meets one across the opening's
// plane. A corner whose face across is no plane is refused: its split point
// and ledge are built on planes only.
struct Openings {
  TangentOpenings tangents;
  OpeningCorners corners;
};

base::Result<Openings, std::string> tangent_openings(
    std::span<const Face> faces, std::span<const std::uint32_t> open_faces, double thickness,
    const FaceCollapse& collapse) {
  std::unordered_map<EdgeId, std::vector<std::size_t>> users;
  for (std::size_t i = 0; i < faces.size(); ++i)
    faces[i].for_each_walked_edge([&](const Edge& e) {
      std::vector<std::size_t>& list = users[e.id()];
      if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
    });
  Openings out;
  for (std::uint32_t id : open_faces) {
    for (const Wire& stored : faces[id].boundaries()) {
      const std::vector<Edge> wire = presented_edges(stored, faces[id].orientation());
      // Per edge: 0 no closed neighbour, 1 across, 2 tangent.
      std::vector<int> kind(wire.size(), 0);
      std::vector<std::size_t> other_face(wire.size(), 0);
      for (std::size_t k = 0; k < wire.size(); ++k) {
        const std::vector<std::size_t>& list = users[wire[k].id()];
        if (list.size() != 2) continue;
        const std::size_t other = list[0] == id ? list[1] : list[0];
        if (is_open(open_faces, other)) continue;
        kind[k] = 1;
        other_face[k] = other;
        // A collapsed round hands the edge on to the face beyond it.
        if (!collapse.faces.empty() && collapse.faces[other]) continue;
        if (auto t = tangent_opening(wire[k], faces, id, other, thickness)) {
          kind[k] = 2;
          out.tangents.emplace(wire[k].id(), std::move(*t));
        } else if (runs_tangent(wire[k], faces, id, other)) {
          // Its offset would never reach the opening's plane.
          return base::Err("face " + std::to_string(id) +
                           " is open where a round runs into it along an edge that is neither "
                           "straight nor a circle, near " +
                           point_text(wire[k].front().point()) +
                           "; such an opening cannot be shelled yet");
        }
      }
      for (std::size_t k = 0; k < wire.size(); ++k) {
        const std::size_t next = (k + 1) % wire.size();
        if (kind[k] * kind[next] != 2) continue;
        const std::size_t t = kind[k] == 2 ? k : next, x = kind[k] == 2 ? next : k;
        const std::size_t across_face = other_face[x];
        if (out.tangents.at(wire[t].id()).curved)
          return base::Err("face " + std::to_string(id) +
                           " is open where a round runs into it along a curved edge beside a face "
                           "that meets it at an angle, at the corner near " +
                           point_text(wire[k].back().point()) +
                           "; such an opening cannot be shelled yet");
        // A collapsed round across hands the corner on to the face beyond
        // it, which build_corners takes once the rebuild has merged them.
        const bool collapsed = !collapse.faces.empty() && collapse.faces[across_face];
        if (!collapsed &&
            !std::holds_alternative<geometry::Plane>(faces[across_face].surface().kind))
          return base::Err(curved_across_text(id, wire[k].back().point()));
        const auto stored_of = [](const Edge& e) { return e.orientation() ? e : e.inverse(); };
        const Vertex& corner = wire[k].back();
        out.corners.at.emplace(corner.id(), out.corners.corners.size());
        out.corners.corners.push_back(MixedCorner{corner, stored_of(wire[t]), stored_of(wire[x]),
                                                  across_face, Vertex(corner.point()), std::nullopt,
                                                  id});
      }
    }
  }
  return out;
}

// A face whose wires use `old` with it replaced by `path`, the edges that
// run from its stored front to its stored back, in that order.
Face with_edge_path(const Face& face, EdgeId old, const std::vector<Edge>& path) {
  std::vector<Wire> wires;
  for (const Wire& wire : face.boundaries()) {
    Wire rebuilt;
    for (const Edge& e : wire) {
      if (e.id() != old) {
        rebuilt.push_back(e);
        continue;
      }
      if (e.orientation())
        for (const Edge& p : path) rebuilt.push_back(p);
      else
        for (auto p = path.rbegin(); p != path.rend(); ++p) rebuilt.push_back(p->inverse());
    }
    wires.push_back(std::move(rebuilt));
  }
  Face copy = Face::new_unchecked(std::move(wires), face.surface_handle());
  copy.set_stable_id(face.stable_id());
  if (!face.orientation()) copy.invert();
  return copy;
}

// A mixed corner's split point on its tangent edge, where the plane of the
// face across (offset) cuts it, and the ledge from the inner corner to it.
// Across a collapsed round the corner is handed on to the face beyond it.
std::optional<std::string> split_corner(MixedCorner& c, const ShellRebuild& rebuild,
                                        std::span<const std::optional<Surface>> offsets,
                                        double near) {
  if (!rebuild.collapsed.empty() && rebuild.collapsed[c.across_face]) {
    // The edge across now runs between the opening and the face beyond
    // the collapsed round.
    const std::vector<std::size_t>& users = rebuild.edge_faces.at(c.across.id());
    const auto beyond = std::find_if(users.begin(), users.end(), [&](std::size_t f) {
      return f != c.open_face && !rebuild.collapsed[f];
    });
    if (beyond == users.end()) return std::string("an open face's rim degenerates");
    c.across_face = *beyond;
    // Open on both sides, the round would be left standing as a bar over
    // the openings.
    if (!offsets[c.across_face])
      return "faces " + std::to_string(std::min(c.open_face, c.across_face)) + " and " +
             std::to_string(std::max(c.open_face, c.across_face)) +
             " are open on both sides of a round no wider than the wall, near " +
             point_text(c.corner.point()) +
             "; use a wall thinner than that round, or leave one of them closed";
    if (!std::holds_alternative<geometry::Plane>(offsets[c.across_face]->kind))
      return curved_across_text(c.open_face, c.corner.point());
  }
  const auto* plane = std::get_if<geometry::Plane>(&offsets[c.across_face]->kind);
  if (plane == nullptr) return std::string("an open face's rim degenerates");
  const Vector3 n = core::normalize(core::cross(plane->p - plane->o, plane->q - plane->o));
  const Point3 p0 = c.tangent.vertices().first.point(), p1 = c.tangent.vertices().second.point();
  const double along = core::dot(p1 - p0, n);
  if (!(std::abs(along) > 0.0)) return std::string("an open face's rim degenerates");
  const double s = core::dot(plane->o - p0, n) / along;
  const double length = core::distance(p0, p1);
  const bool corner_first = c.tangent.vertices().first.id() == c.corner.id();
  const double from_corner = (corner_first ? s : 1.0 - s) * length;
  const double to_far_end = (corner_first ? 1.0 - s : s) * length;
  if (std::abs(from_corner) <= near && to_far_end > near) {
    c.at_corner = true;
    c.split = c.corner;
  } else if (!(s * length > near && (1.0 - s) * length > near)) {
    return std::string("the thickness is too large for the opening's edge near " +
                       point_text(c.corner.point()));
  } else {
    c.split = Vertex(p0 + (p1 - p0) * s);
  }
  const Vertex& inner = rebuild.vertex_map.at(c.corner.id());
  c.ledge.emplace(inner, c.split,
                  geometry::Curve(geometry::Line<Point3>{inner.point(), c.split.point()}));
  return std::nullopt;
}

// Tangent edges: pieces between the stored ends and their split points.
std::optional<std::string> cut_tangent_edges(OpeningCorners& corners) {
  for (const MixedCorner& c : corners.corners) {
    if (corners.pieces.contains(c.tangent.id())) continue;
    const Vertex& front = c.tangent.vertices().first;
    const Vertex& back = c.tangent.vertices().second;
    std::vector<Vertex> stops{front};
    bool front_split = false;
    if (const auto f = corners.at.find(front.id()); f != corners.at.end())
      if (!corners.corners[f->second].at_corner) {
        stops.push_back(corners.corners[f->second].split);
        front_split = true;
      }
    if (const auto b = corners.at.find(back.id()); b != corners.at.end())
      if (corners.corners[b->second].tangent.id() == c.tangent.id() &&
          !corners.corners[b->second].at_corner)
        stops.push_back(corners.corners[b->second].split);
    stops.push_back(back);
    // Walls from both ends that overlap leave no band between them.
    if (stops.size() == 4 &&
        !(core::distance(front.point(), stops[1].point()) <
          core::distance(front.point(), stops[2].point())))
      return std::string("the thickness is too large for the opening's edge near " +
                         point_text(front.point()));
    std::vector<Edge> pieces;
    for (std::size_t k = 0; k + 1 < stops.size(); ++k)
      pieces.emplace_back(
          stops[k], stops[k + 1],
          geometry::Curve(geometry::Line<Point3>{stops[k].point(), stops[k + 1].point()}));
    corners.band_edge.emplace(c.tangent.id(), pieces[front_split ? 1 : 0]);
    corners.pieces.emplace(c.tangent.id(), std::move(pieces));
  }
  return std::nullopt;
}

// The edges across: cut again on the opening's plane between the split
// points, with the ledges beside them in the face across.
std::optional<std::string> cut_edges_across(const OpeningCorners& corners, ShellRebuild& rebuild) {
  std::unordered_set<EdgeId> done;
  for (const MixedCorner& c : corners.corners) {
    if (!done.insert(c.across.id()).second) continue;
    const Vertex& front = c.across.vertices().first;
    const Vertex& back = c.across.vertices().second;
    const auto end_of = [&](const Vertex& v) -> const MixedCorner* {
      const auto found = corners.at.find(v.id());
      if (found == corners.at.end()) return nullptr;
      const MixedCorner& m = corners.corners[found->second];
      return m.across.id() == c.across.id() ? &m : nullptr;
    };
    const MixedCorner* at_front = end_of(front);
    const MixedCorner* at_back = end_of(back);
    const Vertex a = at_front ? at_front->split : rebuild.vertex_map.at(front.id());
    const Vertex b = at_back ? at_back->split : rebuild.vertex_map.at(back.id());
    const bool front_on = at_front && at_front->at_corner, back_on = at_back && at_back->at_corner;
    // Both splits at the corners: the inner wall runs along the outer edge
    // itself; one alone would leave the rim a sliver to nothing.
    if (front_on != back_on)
      return std::string("the thickness is too large for the opening's edge near " +
                         point_text(c.corner.point()));
    const Edge cut =
        front_on ? c.across
                 : Edge(a, b, geometry::Curve(geometry::Line<Point3>{a.point(), b.point()}));
    std::vector<Edge> path;
    if (at_front) path.push_back(*at_front->ledge);
    path.push_back(cut);
    if (at_back) path.push_back(at_back->ledge->inverse());
    const Edge& mapped = rebuild.edge_map.at(c.across.id());
    // An edge merged across a collapsed round may be stored against the
    // old one: the path then runs the other way.
    if (!mapped.orientation()) {
      std::reverse(path.begin(), path.end());
      for (Edge& e : path) e = e.inverse();
    }
    const EdgeId old = mapped.id();
    rebuild.faces[c.across_face] = with_edge_path(rebuild.faces[c.across_face], old, path);
    rebuild.edge_map.insert_or_assign(c.across.id(), cut);
  }
  return std::nullopt;
}

// The outer faces along the split tangent edges take their pieces.
void give_outer_faces_their_pieces(const OpeningCorners& corners, const ShellRebuild& rebuild,
                                   std::span<const Face> faces,
                                   std::unordered_map<std::size_t, Face>& outer) {
  for (const auto& [edge, pieces] : corners.pieces) {
    const auto users = rebuild.edge_faces.find(edge);
    if (users == rebuild.edge_faces.end()) continue;
    for (const std::size_t f : users->second) {
      auto [slot, fresh] = outer.try_emplace(f, faces[f]);
      slot->second = with_edge_path(slot->second, edge, pieces);
    }
  }
}

// The split points, ledges and pieces of the mixed corners, with the inner
// walls mended to run through them: the new edge across each corner is cut
// again between split points on the opening's plane, and the face across
// takes the ledges beside it. Outer faces along the split edges are given in
// `outer` (face index → its copy).
std::optional<std::string> build_corners(OpeningCorners& corners, ShellRebuild& rebuild,
                                         std::span<const Face> faces,
                                         std::span<const std::optional<Surface>> offsets,
                                         std::unordered_map<std::size_t, Face>& outer,
                                         double model_size) {
  if (corners.corners.empty()) return std::nullopt;
  const double near = kFineRelative * std::max(model_size, 1.0);
  for (MixedCorner& c : corners.corners)
    if (auto failure = split_corner(c, rebuild, offsets, near)) return failure;
  if (auto failure = cut_tangent_edges(corners)) return failure;
  if (auto failure = cut_edges_across(corners, rebuild)) return failure;
  give_outer_faces_their_pieces(corners, rebuild, faces, outer);
  return std::nullopt;
}

// Openings whose moved boundary lies on their own boundary, every edge of a
// wire that meets no other opening (a wall exactly as thick as the rounds
// that run tangent into a planar opening): the inner wall ends on the outer
// edges themselves. Each such new edge gives way to its outer edge, and each
// new corner there to the outer corner, in every inner face; the edge map
// then leads from those edges to themselves. The outer corners taken over
// are added to `on_outer`.
void closed_on_outer_edges(ShellRebuild& rebuild, std::span<const Face> faces,
                           std::span<const std::uint32_t> open_faces,
                           const TangentOpenings& tangents, double model_size,
                           std::unordered_set<VertexId>& on_outer) {
  const double near = kFineRelative * std::max(model_size, 1.0);
  std::unordered_map<EdgeId, Edge> edge_into;      // new edge → outer edge, as stored
  std::unordered_map<VertexId, Vertex> corner_into;  // new corner → outer corner
  for (std::uint32_t id : open_faces)
    for (const Wire& stored : faces[id].boundaries()) {
      const std::vector<Edge> wire = presented_edges(stored, faces[id].orientation());
      bool closes = !wire.empty();
      for (const Edge& e : wire) {
        const auto fresh = rebuild.edge_map.find(e.id());
        if (tangents.contains(e.id()) || fresh == rebuild.edge_map.end()) {
          closes = false;
          break;
        }
        const auto users = rebuild.edge_faces.find(e.id());
        if (users == rebuild.edge_faces.end() ||
            std::all_of(users->second.begin(), users->second.end(),
                        [&](std::size_t f) { return is_open(open_faces, f); })) {
          closes = false;
          break;
        }
        const Edge& moved = fresh->second;
        const auto [a, b] = e.vertices();
        const auto [a_moved, b_moved] = moved.vertices();
        const geometry::Curve old_curve = e.curve(), new_curve = moved.curve();
        const auto [t0, t1] = old_curve.parameter_range();
        const auto [s0, s1] = new_curve.parameter_range();
        if (!(core::distance(a.point(), a_moved.point()) <= near &&
              core::distance(b.point(), b_moved.point()) <= near &&
              core::distance(old_curve.evaluate((t0 + t1) / 2.0),
                             new_curve.evaluate((s0 + s1) / 2.0)) <= near)) {
          closes = false;
          break;
        }
      }
      if (!closes) continue;
      for (const Edge& e : wire) {
        const Edge outer = e.orientation() ? e : e.inverse();
        const Edge& moved = rebuild.edge_map.at(e.id());
        edge_into.emplace(moved.id(), outer);
        corner_into.emplace(moved.vertices().first.id(), outer.vertices().first);
        corner_into.emplace(moved.vertices().second.id(), outer.vertices().second);
        on_outer.insert(outer.vertices().first.id());
        on_outer.insert(outer.vertices().second.id());
      }
    }
  if (edge_into.empty()) return;
  // Inner edges that end at a corner taken over are made again to end at
  // the outer corner.
  std::unordered_map<EdgeId, Edge> remade;
  const auto replacement = [&](const Edge& stored) -> Edge {
    if (const auto found = edge_into.find(stored.id()); found != edge_into.end()) return found->second;
    const auto [a, b] = stored.vertices();
    const auto ca = corner_into.find(a.id()), cb = corner_into.find(b.id());
    if (ca == corner_into.end() && cb == corner_into.end()) return stored;
    auto [slot, fresh] = remade.try_emplace(stored.id(), stored);
    if (fresh)
      slot->second = Edge(ca != corner_into.end() ? ca->second : a,
                          cb != corner_into.end() ? cb->second : b, stored.curve());
    return slot->second;
  };
  for (std::size_t i = 0; i < rebuild.faces.size(); ++i) {
    if (is_open(open_faces, i) || (!rebuild.collapsed.empty() && rebuild.collapsed[i])) continue;
    const Face& face = rebuild.faces[i];
    std::vector<Wire> wires;
    for (const Wire& wire : face.boundaries()) {
      Wire rebuilt;
      for (const Edge& e : wire) {
        const Edge stored = e.orientation() ? e : e.inverse();
        const Edge with = replacement(stored);
        rebuilt.push_back(e.orientation() ? with : with.inverse());
      }
      wires.push_back(std::move(rebuilt));
    }
    Face copy = Face::new_unchecked(std::move(wires), face.surface_handle());
    if (!face.orientation()) copy.invert();
    rebuild.faces[i] = std::move(copy);
  }
  for (auto& [old, fresh] : rebuild.edge_map) {
    const Edge stored = fresh.orientation() ? fresh : fresh.inverse();
    const Edge with = replacement(stored);
    fresh = fresh.orientation() ? with : with.inverse();
  }
  for (auto& [old, corner] : rebuild.vertex_map)
    if (const auto found = corner_into.find(corner.id()); found != corner_into.end())
      corner = found->second;
}

Face plain_copy(const Face& face) {
  Face copy = Face::new_unchecked(face.boundaries(), face.surface_handle());
  copy.set_stable_id(face.stable_id());
  if (!face.orientation()) copy.invert();
  return copy;
}

}  // namespace

bool wire_has_pole_vertex(const Surface& surface, std::span<const Edge> presented) {
  for (const Edge& edge : presented) {
    const Point3 point = edge.front().point();
    const std::optional<Point2> uv =
        geometry::nearest_parameter(surface, point, std::nullopt, kHintTrials);
    if (!uv || !std::isfinite(uv->x) || !std::isfinite(uv->y)) continue;
    const double su = core::magnitude(surface.u_derivative(uv->x, uv->y));
    const double sv = core::magnitude(surface.v_derivative(uv->x, uv->y));
    const double m = std::fmax(su, sv);
    if (m > 0.0 && (su <= kRelativeLength * m || sv <= kRelativeLength * m)) return true;
  }
  return false;
}

bool wire_meets_open_face(std::span<const Edge> edges, const EdgeFaces& edge_faces,
                          std::span<const std::uint32_t> open_faces) {
  for (const Edge& e : edges) {
    const auto users = edge_faces.find(e.id());
    if (users == edge_faces.end()) return true;
    if (std::all_of(users->second.begin(), users->second.end(),
                    [&](std::size_t f) { return is_open(open_faces, f); }))
      return true;
  }
  return false;
}

Face face_on_surface_copy(bool orientation, const Surface& surface,
                          const std::vector<Wire>& wires) {
  std::vector<Wire> stored;
  stored.reserve(wires.size());
  for (const Wire& w : wires) stored.push_back(orientation ? w : w.inverse());
  Face face = Face::new_unchecked(std::move(stored), topology::Shared<Surface>(surface));
  if (!orientation) face.invert();
  return face;
}

std::vector<Face> inverted_face_copies(std::span<const Face> faces) {
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const Face& face : faces) out.push_back(plain_copy(face).invert());
  return out;
}

base::Result<topology::Solid, std::string> hollow_solid(std::span<const topology::Shell> shells,
                                                        double thickness,
                                                        std::span<const std::uint32_t> listed,
                                                        std::span<const Triangle> outer_mesh,
                                                        double model_size, bool extend,
                                                        double* fit_deviation) {
  if (shells.size() != 1)
    return base::Err(std::string(
        "only solids with a single boundary shell can be shelled (this one already has voids)"));
  const std::vector<Face>& faces = shells[0].faces;
  const std::size_t n = faces.size();
  std::vector<std::uint32_t> open_faces;
  for (std::uint32_t id : listed) {
    if (static_cast<std::size_t>(id) >= n)
      return base::Err("face id " + std::to_string(id) + " out of range (body has " +
                       std::to_string(n) + " faces)");
    // A repeated entry would build the opening's rim twice.
    if (std::find(open_faces.begin(), open_faces.end(), id) == open_faces.end())
      open_faces.push_back(id);
  }

  for (std::size_t i = 0; i < n; ++i) {
    if (is_open(open_faces, i)) continue;
    const Surface surface = faces[i].surface();
    if (std::holds_alternative<geometry::Plane>(surface.kind)) continue;
    // A ball's pole moves along the axis with the concentric ball.
    if (std::holds_alternative<geometry::SphericalSurface>(surface.kind)) continue;
    if (const std::optional<TurnedArc> arc = turned_arc(surface); arc && arc->ball) continue;
    for (const Wire& wire : faces[i].boundaries())
      if (wire_has_pole_vertex(surface, presented_edges(wire, faces[i].orientation())))
        return base::Err("face " + std::to_string(i) +
                         " has a pole (a sphere- or cone-like point); shelling such faces is not "
                         "supported yet");
  }

  const FaceCollapse collapse = collapsed_rounds(faces, open_faces, thickness, model_size);
  const auto is_collapsed = [&](std::size_t i) {
    return !collapse.faces.empty() && collapse.faces[i];
  };
  EdgeFaces users;
  for (std::size_t i = 0; i < n; ++i)
    faces[i].for_each_walked_edge([&](const Edge& e) {
      std::vector<std::size_t>& list = users[e.id()];
      if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
    });
  std::vector<std::optional<Surface>> offsets(n);
  std::vector<double> deviations(n, 0.0);
  double fitted = 0.0;  // the largest deviation of a fitted face
  for (std::size_t i = 0; i < n; ++i) {
    if (is_open(open_faces, i) || is_collapsed(i)) continue;
    const double sign = faces[i].orientation() ? 1.0 : -1.0;
    Surface surface = faces[i].surface();
    if (std::optional<Surface> exact = concentric_turned_arc_offset(faces[i], surface, thickness)) {
      offsets[i] = std::move(*exact);
      continue;
    }
    if (std::holds_alternative<geometry::SphericalSurface>(surface.kind) ||
        std::holds_alternative<geometry::ToroidalSurface>(surface.kind)) {
      // A ball's or a ring's offset is the same kind of surface.
      if (AnalyticOffset exact =
              analytic_offset(surface, faces[i], -thickness, static_cast<std::uint32_t>(i))) {
        if (!exact->has_value()) return base::Err(std::move(exact->error()));
        offsets[i] = std::move(exact->value());
        continue;
      }
    }
    std::optional<ParameterBox> box = face_parameter_box(faces[i]);
    if (extend && box && is_spline(surface) && !tangent_all_round(faces, i, users))
      box = extended_box(surface, *box, thickness);
    auto offset =
        offset_face_surface(std::move(surface), sign, thickness, model_size,
                            static_cast<std::uint32_t>(i), box, kShellOffsetFitTolerance, true);
    if (!offset.has_value()) return base::Err(std::move(offset.error()));
    deviations[i] = offset.value().deviation;
    if (!offset.value().exact) fitted = std::max(fitted, offset.value().deviation);
    offsets[i] = std::move(offset.value().surface);
  }

  if (fit_deviation != nullptr) *fit_deviation = fitted;
  auto openings = tangent_openings(faces, open_faces, thickness, collapse);
  if (!openings.has_value()) return base::Err(std::move(openings.error()));
  const TangentOpenings& tangents = openings.value().tangents;
  OpeningCorners& corners = openings.value().corners;
  std::vector<EdgeStandIn> stand_ins;
  for (const auto& [edge, opening] : tangents)
    stand_ins.push_back(EdgeStandIn{edge, opening.open_face, opening.band});
  auto rebuilt = rebuild_shell_on_surfaces(faces, offsets, deviations, model_size, stand_ins,
                                           collapse.faces.empty() ? nullptr : &collapse);
  if (!rebuilt.has_value()) return base::Err(std::move(rebuilt.error()));
  ShellRebuild& rebuild = rebuilt.value();
  std::unordered_map<std::size_t, Face> split_outer;
  if (auto failure = build_corners(corners, rebuild, faces, offsets, split_outer, model_size))
    return base::Err(std::move(*failure));

  std::unordered_set<VertexId> rim_vertices;
  // Split points lie on the outer wall, and so do outer corners that the
  // inner wall takes over.
  for (const MixedCorner& c : corners.corners) rim_vertices.insert(c.split.id());
  closed_on_outer_edges(rebuild, faces, open_faces, tangents, model_size, rim_vertices);
  for (std::uint32_t id : open_faces)
    rebuild.faces[id].for_each_walked_edge(
        [&](const Edge& e) { rim_vertices.insert(e.front().id()); });
  for (std::size_t i = 0; i < n; ++i) {
    const Face& face = rebuild.faces[i];
    cancel_checkpoint();
    if (is_collapsed(i)) continue;
    std::optional<Point3> outside;
    face.for_each_walked_edge([&](const Edge& e) {
      if (outside || rim_vertices.contains(e.front().id())) return;
      const Point3 p = e.front().point();
      std::size_t crossings = 0;
      for (const Triangle& t : outer_mesh)
        if (ray_hits(p, kCrossingRay, t)) ++crossings;
      if (crossings % 2 == 0) outside = p;
    });
    if (outside)
      return base::Err("the thickness is too large: the inner wall crosses the outer wall near " +
                       point_text(*outside));
  }

  std::vector<topology::Shell> result;
  if (open_faces.empty()) {
    result.push_back(topology::Shell{faces});
    std::vector<Face> inner;
    for (std::size_t i = 0; i < n; ++i)
      if (!is_collapsed(i)) inner.push_back(rebuild.faces[i]);
    result.push_back(topology::Shell{inverted_face_copies(inner)});
  } else {
    topology::Shell shell;
    for (std::size_t i = 0; i < n; ++i) {
      if (is_open(open_faces, i)) continue;
      const auto split = split_outer.find(i);
      shell.faces.push_back(split != split_outer.end() ? split->second : plain_copy(faces[i]));
    }
    for (std::size_t i = 0; i < n; ++i)
      if (!is_open(open_faces, i) && !is_collapsed(i))
        shell.faces.push_back(plain_copy(rebuild.faces[i]).invert());
    RimEdges rim_edges(rebuild, model_size);
    // On the opening's own surface the rim at a mixed corner rises along the
    // tangent edge's piece up to the split point.
    for (const MixedCorner& c : corners.corners) {
      if (c.at_corner) continue;
      const std::vector<Edge>& pieces = corners.pieces.at(c.tangent.id());
      const bool at_front = c.tangent.vertices().first.id() == c.corner.id();
      rim_edges.seed(c.corner, at_front ? pieces.front() : pieces.back().inverse());
    }
    for (std::uint32_t id : open_faces) {
      auto rims = rim_faces(faces[id], rebuild, open_faces, tangents, corners, rim_edges);
      if (!rims.has_value()) return base::Err(std::move(rims.error()));
      for (Face& f : rims.value()) shell.faces.push_back(std::move(f));
    }
    result.push_back(std::move(shell));
  }
  auto solid = solid_from_shells_checked(kShellLabel, std::move(result));
  if (!solid.has_value()) return base::Err(std::move(solid.error().message));
  return std::move(solid.value());
}

}  // namespace vantorel::kernel::adapter
