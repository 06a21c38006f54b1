/*
 * Turns the fillet engine's faces back into model topology, going down from faces through wires
 * and edges to vertices. Geometry that still equals a recorded converted form is replaced by the
 * source it came from; other geometry is rebuilt from what the engine holds. One BackConversion
 * serves a whole call: its vertex and edge maps, keyed by engine id, make an edge shared by two
 * faces come out as one shared edge.
 */
#include "kernel/fillet/conversion/conversion_back.hpp"

#include <variant>

#include "kernel/fillet/conversion/meeting_curves.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_forms.hpp"

namespace vantorel::kernel::fillet {

namespace {

// An intersection curve that cannot be followed closely comes back as this
// many straight pieces.
constexpr std::size_t kPolylineSegments = 16;

// Exact comparison is meant: only a form that was left unchanged may stand for its source, and a
// nearly equal one must not.
bool same_knots(const geometry::KnotVec& a, const geometry::KnotVec& b) {
  if (a.len() != b.len()) return false;
  for (std::size_t i = 0; i < a.len(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// All four coordinates are compared, weight included, so (1, 0, 0, 1) and (2, 0, 0, 2) differ
// although they project to the same point.
bool same_point(const Vector4& a, const Vector4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The result refers to the map's own entry, and convert_edge_from_nurbs holds one for the front
// vertex while the back one is inserted. The map must therefore keep references valid across
// inserts, as std::map and std::unordered_map do.
const topology::Vertex& back_vertex(BackConversion& state, const topology::Vertex& engine) {
  auto it = state.vertices.find(engine.id());
  if (it == state.vertices.end()) {
    topology::Vertex copy(engine.point());
    copy.set_stable_id(engine.stable_id());
    it = state.vertices.emplace(engine.id(), std::move(copy)).first;
  }
  return it->second;
}

geometry::Curve model_curve(const FilletCurve& curve, const NurbsConversionRecord& sources, const Point3& start,
                            const Point3& end) {
  if (const auto* rational = std::get_if<RationalCurve>(&curve.kind)) {
    // The first equal form wins, so the order of the recorded pairs decides between duplicates.
    for (const auto& [form, source] : sources.curve_pairs)
      if (same_rational_curve(form, *rational)) return source;
    return geometry::Curve(*rational);
  }
  if (const auto* uv = std::get_if<ParameterCurve>(&curve.kind)) {
    return geometry::Curve(geometry::ParameterCurve(
        geometry::UvCurve(geometry::Line<Point2>{uv->p0, uv->p1}), geometry::Surface(uv->surface)));
  }
  // The last kind left: std::get throws if a kind is added to the variant without a branch above.
  const auto& meeting = std::get<IntersectionCurve>(curve.kind);
  // An exact model curve between the two end points is preferred; the sampled polyline is only the
  // fallback.
  if (std::optional<geometry::Curve> exact = meeting_model_curve(meeting, start, end)) return std::move(*exact);
  // The end knots are doubled: 0, 0, 1/16, …, 15/16, 1, 1. That makes 19 knots for 17 points,
  // hence degree 1, and the curve passes through each sample.
  std::vector<double> knots{0.0};
  std::vector<Point3> points;
  for (std::size_t j = 0; j <= kPolylineSegments; ++j) {
    const double t = static_cast<double>(j) / static_cast<double>(kPolylineSegments);
    knots.push_back(t);
    points.push_back(meeting.evaluate(t));
  }
  knots.push_back(1.0);
  const geometry::BsplineCurve<Point3> polyline(geometry::KnotVec::from_vec(std::move(knots)),
                                                std::move(points));
  return geometry::Curve(geometry::bspline_curve_to_nurbs(polyline));
}

}  // namespace

bool same_rational_curve(const RationalCurve& a, const RationalCurve& b) {
  // The degree needs no test of its own: it is the knot count less the point count less one, and
  // both counts are compared.
  if (!same_knots(a.knot_vec(), b.knot_vec())) return false;
  const auto& pa = a.control_points();
  const auto& pb = b.control_points();
  if (pa.size() != pb.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (!same_point(pa[i], pb[i])) return false;
  return true;
}

bool same_rational_surface(const NurbsSurface& a, const NurbsSurface& b) {
  if (!same_knots(a.u_knot_vec(), b.u_knot_vec()) || !same_knots(a.v_knot_vec(), b.v_knot_vec()))
    return false;
  const auto& ga = a.control_points();
  const auto& gb = b.control_points();
  if (ga.size() != gb.size()) return false;
  for (std::size_t i = 0; i < ga.size(); ++i) {
    // Row lengths are compared before the points, so gb[i][j] stays in range.
    if (ga[i].size() != gb[i].size()) return false;
    for (std::size_t j = 0; j < ga[i].size(); ++j)
      if (!same_point(ga[i][j], gb[i][j])) return false;
  }
  return true;
}

// The map holds the edge in its stored direction, whichever use comes first. Orientation is
// applied only on return, so two faces that run along the edge in opposite directions get one
// entry and its inverse.
topology::Edge convert_edge_from_nurbs(const Edge& edge, BackConversion& state) {
  auto it = state.edges.find(edge.id());
  if (it == state.edges.end()) {
    const topology::Vertex& front = back_vertex(state, edge.vertices().first);
    const topology::Vertex& back = back_vertex(state, edge.vertices().second);
    // A copy, not a read under the handle's lock: following an intersection
    // curve searches surfaces that take locks of their own.
    const FilletCurve engine_curve = edge.curve_handle().get();
    geometry::Curve curve = model_curve(engine_curve, state.sources, front.point(), back.point());
    it = state.edges.emplace(edge.id(), topology::Edge(front, back, std::move(curve))).first;
  }
  return edge.orientation() ? it->second : it->second.inverse();
}

topology::Wire convert_wire_from_nurbs(const Wire& wire, BackConversion& state) {
  topology::Wire out;
  for (const Edge& edge : wire) out.push_back(convert_edge_from_nurbs(edge, state));
  return out;
}

topology::Face convert_face_from_nurbs(const Face& face, BackConversion& state) {
  std::vector<topology::Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const Wire& wire : face.boundaries()) wires.push_back(convert_wire_from_nurbs(wire, state));
  // The surface is matched and copied as stored, without the face's orientation; that is why a
  // reversed face is inverted after it has been built.
  geometry::Surface surface = face.surface_handle().read([&](const NurbsSurface& s) {
    for (const auto& [form, source] : state.sources.surface_pairs)
      if (same_rational_surface(form, s)) return source;
    return geometry::Surface(s);
  });
  topology::Face out =
      topology::Face::new_unchecked(std::move(wires), topology::Shared<geometry::Surface>(std::move(surface)));
  if (!face.orientation()) out.invert();
  return out;
}

std::vector<topology::Face> convert_shell_from_nurbs(std::span<const Face> faces,
                                                     const NurbsConversionRecord& sources) {
  // Sharing lasts only as long as this state: faces that have common edges must be converted in
  // one call to keep them common. The output follows the order of the input.
  BackConversion state(sources);
  std::vector<topology::Face> out;
  out.reserve(faces.size());
  for (const Face& face : faces) out.push_back(convert_face_from_nurbs(face, state));
  return out;
}

}  // namespace vantorel::kernel::fillet
