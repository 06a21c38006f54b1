/*
 * Turns a mate's face, edge or vertex reference into the geometry the mate solver works on, and
 * gathers the triangles of a cam face. Both entry points first choose one body of the loaded
 * source, then split on whether that body has exact geometry: exact bodies go through their
 * topology listing, the others through their display mesh. For faces and edges, the selected ids
 * become candidate geometries that are merged into one element, while a vertex is resolved against
 * a list of candidate points. A face picked by a point can also carry a note of where that point
 * landed.
 */
#include "core/assembly/regen/body_references.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "base/number_text.hpp"
#include "core/assembly/mates/mate_geometry.hpp"
#include "core/assembly/mates/mate_reference.hpp"
#include "core/assembly/refs/body_references.hpp"
#include "core/assembly/refs/mesh_selection.hpp"
#include "core/assembly/regen/tolerances.hpp"
#include "core/regen/measure/mesh_measure.hpp"
#include "core/regen/selectors/edge_selector.hpp"

namespace vantorel::core::assembly::regen {
namespace {

using base::Err;
using kernel::core::Point3;
using kernel::core::Vector3;
using refs::ResolvedOrError;
using refs::ResolvedRef;

// The solver uses one Vec3 for positions and directions alike, while the kernel keeps Point3 and
// Vector3 apart. On the way back the caller therefore has to pick point or vector itself, since
// the Vec3 no longer tells them apart.
solver::Vec3 vec(const Point3& p) { return {p.x, p.y, p.z}; }
solver::Vec3 vec(const Vector3& v) { return {v.x, v.y, v.z}; }
Point3 point(const solver::Vec3& v) { return {v.x, v.y, v.z}; }
Vector3 vector(const solver::Vec3& v) { return {v.x, v.y, v.z}; }

// The labels face and edge geometry carry, as static texts.
std::string_view static_label(const std::string& label) {
  // Returns the matching entry of this static array rather than a view of the argument. The label
  // belongs to a geometry that is a local in merged, so a view of it would dangle once the
  // resolved reference is returned. A text not listed here becomes "face".
  static constexpr std::string_view kLabels[] = {"plane", "cylinder", "sphere",
                                                 "line",  "circle",   "arc"};
  for (std::string_view l : kLabels)
    if (l == label) return l;
  return "face";
}

// Tries the plane, axis and point alternatives in turn and treats what remains as a circle. A new
// alternative in MateGeometry needs its own branch here, because std::get throws when the variant
// holds something else.
ResolvedRef to_resolved(const MateGeometry& g) {
  if (const auto* p = std::get_if<MatePlane>(&g)) {
    return {{solver::MatePlane{vec(p->origin), vec(p->normal)}}, static_label(p->label)};
  }
  if (const auto* a = std::get_if<MateAxis>(&g)) {
    return {{solver::MateAxis{a->radius, vec(a->origin), vec(a->direction)}},
            static_label(a->label)};
  }
  if (const auto* q = std::get_if<MatePoint>(&g)) {
    return {{solver::MatePoint{q->radius, vec(q->point)}}, static_label(q->label)};
  }
  const auto& c = std::get<MateCircle>(g);
  return {{solver::MateCircle{vec(c.center), vec(c.normal), c.radius}}, static_label(c.label)};
}

// Reduces the candidates to one geometry or passes on the error. The name goes along to the merge
// with the tolerance, which the caller picks by how precise the body's geometry is.
ResolvedOrError merged(const std::vector<MateGeometry>& candidates, std::string_view name,
                       double tolerance) {
  auto one = single_mate_geometry(candidates, name, tolerance);
  if (!one) return Err(std::move(one).error());
  return to_resolved(*one);
}

std::string number_text(double v) { return base::plain_number(std::round(v * 1000) / 1000 + 0.0); }
std::string point_text(const solver::Vec3& p) {
  return "(" + number_text(p.x) + ", " + number_text(p.y) + ", " + number_text(p.z) + ")";
}
// A vector of zero, infinite or NaN length comes back unchanged, so nothing is divided by such a
// length. Callers can therefore get a vector that is not of length one.
solver::Vec3 unit(const solver::Vec3& v) {
  const double l = solver::length(v);
  return l > 0 && std::isfinite(l) ? solver::Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// How far `p` lies from the surface of a resolved face, and the face in
// words; none for kinds a face does not resolve to.
std::optional<std::pair<double, std::string>> off_face(const solver::MateGeometry& g,
                                                       const solver::Vec3& p) {
  // The normal is scaled to length one first, otherwise the dot product would not be a distance.
  // With normal (0, 0, 2) through the origin, the point (1, 1, 3) is 3 away, where the raw normal
  // would give 6. The plane is taken as unbounded, so a point beyond the face's outline still
  // counts as on it.
  if (const auto* plane = std::get_if<solver::MatePlane>(&g.kind)) {
    const solver::Vec3 n = unit(plane->normal);
    return std::pair{
        std::abs(solver::dot(p - plane->point, n)),
        "a plane through " + point_text(plane->point) + " with normal " + point_text(n)};
  }
  // The cross product with a unit direction has the length of the point's distance from the axis,
  // and the radius is then taken off. For radius 5 about the z axis, (3, 4, 10) is 5 from the axis
  // and so 0 off the surface, while a point on the axis is 5 off. An axis without a radius has no
  // surface and falls through.
  if (const auto* axis = std::get_if<solver::MateAxis>(&g.kind); axis && axis->radius) {
    const solver::Vec3 d = unit(axis->direction);
    return std::pair{std::abs(solver::length(solver::cross(p - axis->point, d)) - *axis->radius),
                     "a cylinder of radius " + number_text(*axis->radius) +
                         " about the axis through " + point_text(axis->point) + " along " +
                         point_text(d)};
  }
  if (const auto* ball = std::get_if<solver::MatePoint>(&g.kind); ball && ball->radius) {
    return std::pair{
        std::abs(solver::length(p - ball->point) - *ball->radius),
        "a sphere of radius " + number_text(*ball->radius) + " about " + point_text(ball->point)};
  }
  return std::nullopt;
}

// Whether `p` lies within the radius of a cylinder's axis or a sphere's
// centre.
bool within_round(const solver::MateGeometry& g, const solver::Vec3& p) {
  // Uses the same distance from the axis as off_face, but compares it with the radius instead of
  // subtracting. The limit is inclusive, and the position along the axis plays no part, so a point
  // far past the end of a cylinder still counts as inside.
  if (const auto* axis = std::get_if<solver::MateAxis>(&g.kind); axis && axis->radius)
    return solver::length(solver::cross(p - axis->point, unit(axis->direction))) <= *axis->radius;
  if (const auto* ball = std::get_if<solver::MatePoint>(&g.kind); ball && ball->radius)
    return solver::length(p - ball->point) <= *ball->radius;
  return false;
}

// The point of a selector that picks one face by one point, evaluated.
std::optional<solver::Vec3> pick_point(const part::FaceSelector& selector,
                                       const part::ParameterScope& parameters) {
  // Selectors with no near points or with several give none, since no single point could then be
  // said to have moved. A coordinate that fails to evaluate also gives none, and its error is not
  // reported from here.
  if (!selector.near || selector.near->size() != 1) return std::nullopt;
  double v[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = part::evaluate_expr(parameters, (*selector.near)[0][i]);
    if (!value) return std::nullopt;
    v[i] = value.value();
  }
  return solver::Vec3{v[0], v[1], v[2]};
}

// The face a pick recorded beside its point, its kind and size ("a
// cylinder of radius 5"), or none when the selector records no kind.
std::optional<std::string> recorded_face(const part::FaceSelector& selector,
                                         const part::ParameterScope& parameters) {
  if (!selector.near || selector.near->size() != 1 || !selector.surface) return std::nullopt;
  std::optional<double> radius;
  // A radius takes precedence over a diameter, and a diameter is halved, so 10 reads as "of radius
  // 5". When the chosen expression fails to evaluate, the kind is still returned, only without a
  // size.
  if (selector.radius) {
    if (auto r = part::evaluate_expr(parameters, *selector.radius)) radius = r.value();
  } else if (selector.diameter) {
    if (auto d = part::evaluate_expr(parameters, *selector.diameter)) radius = d.value() / 2.0;
  }
  // Indexed by the numeric value of the selector's surface kind, so the order of these texts has
  // to follow the order of that enum.
  static constexpr std::string_view kKinds[] = {"a plane",  "a cylinder", "a cone",
                                                "a sphere", "a torus",    "a free-form face"};
  std::string text(kKinds[static_cast<int>(*selector.surface)]);
  if (radius) text += " of radius " + number_text(*radius);
  return text;
}

// Where a picked point lands on the one face it resolved to, when it lies
// off that face, or always when `always`; none when the face has no surface
// to measure from.
std::optional<refs::MovedPick> landing(const ResolvedRef& resolved, const solver::Vec3& p,
                                       std::uint32_t id, double body_size, bool always) {
  // The limit is the larger of a share of the body size and a fixed floor, so small rounding in a
  // stored point does not count as a move. A distance exactly at the limit still counts as on the
  // face. A moved point reads like "0.5 mm off it, on face 3, a plane through ...", and one that
  // has not moved starts at "on face 3".
  const auto off = off_face(resolved.geometry, p);
  if (!off) return std::nullopt;
  const bool moved = off->first > std::max(kPickOffFaceShare * body_size, kPickOffFaceFloor);
  if (!moved && !always) return std::nullopt;
  return refs::MovedPick{point_text(p), (moved ? number_text(off->first) + " mm off it, on face "
                                               : std::string("on face ")) +
                                            std::to_string(id) + ", " + off->second};
}

// The lower bound of 1 keeps a tiny or flat body from shrinking the limits derived from this size
// towards zero.
double body_size(const ComponentBody& body) { return std::max(box_diagonal(body.bounds), 1.0); }
double exact_tolerance(double s) { return std::max(kExactMergeShare * s, kExactMergeFloor); }
double mesh_tolerance(double s) { return std::max(kMeshMergeShare * s, kMeshMergeFloor); }

// A body named in the reference wins over the nearest-body choice. With no name and any other
// choice, the empty name is passed on and find_component_body decides.
base::Result<const ComponentBody*, std::string> choose_body(
    const LoadedSource& source, const MateRef& reference, const part::ParameterScope& parameters) {
  if (!reference.body && source.model.choice == ComponentBodyChoice::kNearestToReference)
    return resolve_mate_reference(source.model, reference, parameters);
  return find_component_body(source.model, reference.body);
}

// Only planes, cylinders and spheres keep their kind. A torus, a face with no fit and any value
// not listed all end as kOther.
MateFaceKind face_kind(kernel::api::SurfaceFitKind kind) {
  switch (kind) {
    case kernel::api::SurfaceFitKind::Plane:
      return MateFaceKind::kPlane;
    case kernel::api::SurfaceFitKind::Cylinder:
      return MateFaceKind::kCylinder;
    case kernel::api::SurfaceFitKind::Sphere:
      return MateFaceKind::kSphere;
    case kernel::api::SurfaceFitKind::Torus:
    case kernel::api::SurfaceFitKind::None:
      break;
  }
  return MateFaceKind::kOther;
}

// One exact face: its listed plane, else its measured surface, else its
// tessellation.
base::Result<MateGeometry, std::string> exact_face(const kernel::api::Kernel& kernel,
                                                   const LoadedSource& source,
                                                   const ComponentBody& body,
                                                   const BodyTopologyLists& listing,
                                                   std::uint32_t id) {
  // The listing is tried first, and the search stops at the matching id whether or not that entry
  // yields a plane. A curved face therefore leaves the loop and goes on to the measurement below.
  for (const kernel::api::ListedFace& face : listing.faces) {
    if (face.index != id) continue;
    if (auto plane = refs::listed_face_plane(face))
      return face_reference_geometry(MateFaceKind::kPlane, vector(plane->normal), std::nullopt,
                                     std::nullopt, std::nullopt, point(plane->point));
    break;
  }
  // A failed measurement is not an error here: it falls through to the mesh, as does an id that
  // the measurement does not contain.
  if (auto measured = measure_component_body_once(kernel, body)) {
    for (const kernel::api::FaceMeasurement& face : measured->faces) {
      if (face.index != id) continue;
      const MateFaceKind kind = face_kind(face.kind);
      // A plane is anchored at its measured origin when there is one; other kinds, and planes
      // without an origin, use the centroid.
      const Point3 on_face =
          kind == MateFaceKind::kPlane && face.origin ? *face.origin : face.centroid;
      return face_reference_geometry(kind, face.normal, face.axis, face.origin, face.radius,
                                     on_face);
    }
  }
  return resolve_face_reference(source.mesh_of(body), id);
}

// One face selected on an exact or mesh-only body, with the ids it came
// from.
base::Result<std::pair<ResolvedRef, std::vector<std::uint32_t>>, std::string> select_face(
    const kernel::api::Kernel& kernel, const LoadedSource& source, const ComponentBody& body,
    const part::FaceSelector& selector, const part::ParameterScope& parameters) {
  // The ids are returned beside the merged geometry because face_reference has to know whether
  // exactly one face was selected and name it in its text.
  const double s = body_size(body);
  std::vector<MateGeometry> candidates;
  if (has_exact_geometry(body)) {
    const BodyTopology& listing = body_topology(kernel, body);
    if (!listing) return Err(listing.error());
    auto ids = resolve_mate_face_selector(kernel, body, (*listing)->faces, selector, parameters);
    if (!ids) return Err(std::move(ids).error());
    // The first face that cannot be described fails the whole selection, so a merge never runs on
    // a partial list.
    for (std::uint32_t id : *ids) {
      auto g = exact_face(kernel, source, body, **listing, id);
      if (!g) return Err(std::move(g).error());
      candidates.push_back(std::move(g).value());
    }
    auto resolved = merged(candidates, "face", exact_tolerance(s));
    if (!resolved) return Err(std::move(resolved).error());
    return std::pair{std::move(resolved).value(), std::move(ids).value()};
  }
  const kernel::meshing::DisplayMesh& mesh = source.mesh_of(body);
  // The mesh path mirrors the exact one, but takes ids and geometry from the tessellation and
  // merges with the looser tolerance.
  auto ids = refs::select_mesh_faces(source.name, mesh, selector, parameters);
  if (!ids) return Err(std::move(ids).error());
  for (std::uint32_t id : *ids) {
    auto g = resolve_face_reference(mesh, id);
    if (!g) return Err(std::move(g).error());
    candidates.push_back(std::move(g).value());
  }
  auto resolved = merged(candidates, "face", mesh_tolerance(s));
  if (!resolved) return Err(std::move(resolved).error());
  return std::pair{std::move(resolved).value(), std::move(ids).value()};
}

// A face picked by one point carries where the point lands when it lies off
// the face it selects. A pick that recorded its face's kind and size keeps
// that face: when its kind and size select nothing, or a face the point no
// longer lies on (nor stands inside, for a round one), the pick lands where
// the point alone now lands, and the mate breaks saying so rather than
// joining another face of that kind.
ResolvedOrError face_reference(const kernel::api::Kernel& kernel, const LoadedSource& source,
                               const ComponentBody& body, const part::FaceSelector& selector,
                               const part::ParameterScope& parameters) {
  const double s = body_size(body);
  const std::optional<solver::Vec3> p = pick_point(selector, parameters);
  const std::optional<std::string> picked = recorded_face(selector, parameters);
  auto chosen = select_face(kernel, source, body, selector, parameters);
  // Landing is checked only for one point on one face. With always set to false, moved_pick stays
  // empty while the point is still on the face, and the tests below read an empty moved_pick as
  // "nothing to report".
  if (chosen && p && chosen->second.size() == 1)
    chosen->first.moved_pick = landing(chosen->first, *p, chosen->second[0], s, false);
  // A point inside the round face it selects (within the radius of its axis
  // or centre) stands in that bore, pin or ball: such a pick follows it, and
  // a point given on a bore's axis names that bore.
  if (picked && chosen && chosen->first.moved_pick && within_round(chosen->first.geometry, *p))
    chosen->first.moved_pick.reset();
  // The first selection stands when the pick recorded no kind, when there is no usable point, or
  // when the point still fits its face. A pick without a recorded kind thus keeps its face even if
  // moved_pick is set. What goes on from here is a recorded pick whose selection failed or whose
  // point has left the face.
  if (!picked || !p || (chosen && !chosen->first.moved_pick)) {
    if (!chosen) return Err(std::move(chosen).error());
    return std::move(chosen->first);
  }
  // Copies only the near point, so the recorded kind and size no longer filter, and the selection
  // shows which face the point meets now.
  part::FaceSelector bare;
  bare.near = selector.near;
  auto lands = select_face(kernel, source, body, bare, parameters);
  // If the point alone selects nothing or several faces, there is no single landing face to name,
  // so the first outcome is returned: its error, or its geometry with the moved_pick already set.
  if (!lands || lands->second.size() != 1) {
    if (!chosen) return Err(std::move(chosen).error());
    return std::move(chosen->first);
  }
  ResolvedRef out = std::move(lands->first);
  // Here always is true, so the text is filled in even when the point lies exactly on the new
  // face. It is still none for a face off_face cannot measure, and the fallback below then names
  // just the face id, so moved_pick holds a value before picked is written to it.
  out.moved_pick = landing(out, *p, lands->second[0], s, true);
  if (!out.moved_pick)
    out.moved_pick = refs::MovedPick{point_text(*p), "on face " + std::to_string(lands->second[0])};
  out.moved_pick->picked = picked;
  return out;
}

// Follows the same two paths as select_face, but returns only the merged geometry: edges carry no
// landing note, so their ids are not needed afterwards.
ResolvedOrError edge_reference(const kernel::api::Kernel& kernel, const LoadedSource& source,
                               const ComponentBody& body, const part::EdgeSelector& selector,
                               const part::ParameterScope& parameters) {
  const double s = body_size(body);
  std::vector<MateGeometry> candidates;
  if (has_exact_geometry(body)) {
    const BodyTopology& listing = body_topology(kernel, body);
    if (!listing) return Err(listing.error());
    const auto& edges = (*listing)->edges;
    auto ids = core::regen::resolve_edge_selector(selector, edges, body.bounds, parameters);
    if (!ids) return Err(std::move(ids).error());
    for (std::uint32_t id : *ids) {
      // Edges are looked up by their index field, not by their position in the list, so the
      // listing need not be in id order. An id without an entry is an error rather than being
      // skipped.
      const auto found =
          std::find_if(edges.begin(), edges.end(), [&](const auto& e) { return e.index == id; });
      if (found == edges.end()) return Err("no edge " + std::to_string(id));
      // Indexed by the numeric value of the edge's kind, so these names must stay in the order of
      // that enum.
      static constexpr std::string_view kKinds[] = {"line", "circle", "curve"};
      auto g = edge_reference_geometry(kKinds[static_cast<int>(found->kind)], found->start,
                                       found->direction, found->center, found->axis, found->radius);
      if (!g) return Err(std::move(g).error());
      candidates.push_back(std::move(g).value());
    }
    return merged(candidates, "edge", exact_tolerance(s));
  }
  const kernel::meshing::DisplayMesh& mesh = source.mesh_of(body);
  auto ids = refs::select_mesh_edges(source.name, mesh, selector, parameters);
  if (!ids) return Err(std::move(ids).error());
  for (std::uint32_t id : *ids) {
    // A mesh has no listed edge data, so each edge's geometry is measured from the mesh, and an
    // edge that cannot be measured is reported as missing.
    const auto measured = core::regen::measure_edge(mesh, id);
    if (!measured) return Err("no edge " + std::to_string(id));
    const auto& m = measured->geometry;
    // The other measured values are passed on as they are, but a missing start is replaced by the
    // origin.
    auto g = edge_reference_geometry(measured->geometry_name, m.start.value_or(Point3{0, 0, 0}),
                                     m.direction, m.center, m.axis, m.radius);
    if (!g) return Err(std::move(g).error());
    candidates.push_back(std::move(g).value());
  }
  return merged(candidates, "edge", mesh_tolerance(s));
}

// Nothing is merged here, so no tolerance is passed. The body only supplies candidate points,
// taken from the listed edges when it is exact and from the mesh otherwise, and resolve_vertex
// settles the given point against them.
ResolvedOrError vertex_reference(const kernel::api::Kernel& kernel, const LoadedSource& source,
                                 const ComponentBody& body, const part::ExprPoint3& vertex,
                                 const part::ParameterScope& parameters) {
  std::vector<solver::Vec3> candidates;
  if (has_exact_geometry(body)) {
    const BodyTopology& listing = body_topology(kernel, body);
    if (!listing) return Err(listing.error());
    candidates = refs::listed_vertex_candidates((*listing)->edges);
  } else {
    candidates = refs::mesh_vertex_candidates(source.mesh_of(body));
  }
  return refs::resolve_vertex(source.name, vertex, parameters, candidates);
}

}  // namespace

// The body is chosen before the key is looked at, so a body that cannot be found is reported
// first. If more than one key were set, face would win over edge and edge over vertex.
ResolvedOrError resolve_body_reference(const kernel::api::Kernel& kernel,
                                       const LoadedSource& source, const MateRef& reference,
                                       const part::ParameterScope& parameters) {
  auto body = choose_body(source, reference, parameters);
  if (!body) return Err(std::move(body).error());
  if (reference.face) return face_reference(kernel, source, **body, *reference.face, parameters);
  if (reference.edge) return edge_reference(kernel, source, **body, *reference.edge, parameters);
  if (reference.vertex)
    return vertex_reference(kernel, source, **body, *reference.vertex, parameters);
  // parse_mate_point hands over only these three keys.
  return Err(std::string("the reference needs one of face, edge, vertex, point, axis, plane"));
}

base::Result<std::vector<solver::Triangle>, std::string> resolve_cam_face(
    const kernel::api::Kernel& kernel, const LoadedSource& source, const MateRef& reference,
    const part::ParameterScope& parameters) {
  // Checked before any body is chosen, so a reference without a face gets this message even if its
  // body is also wrong.
  if (!reference.face)
    return Err(std::string("a cam mate's 'a' must be a face (face: {near: [[x, y, z]]} or ids)"));
  auto chosen = choose_body(source, reference, parameters);
  if (!chosen) return Err(std::move(chosen).error());
  const ComponentBody& body = **chosen;
  // Fetched ahead of the split because the triangles come from the display mesh on both paths;
  // exact geometry only adds measured faces to them.
  const kernel::meshing::DisplayMesh& mesh = source.mesh_of(body);
  if (has_exact_geometry(body)) {
    const BodyTopology& listing = body_topology(kernel, body);
    if (!listing) return Err(listing.error());
    auto ids =
        resolve_mate_face_selector(kernel, body, (*listing)->faces, *reference.face, parameters);
    if (!ids) return Err(std::move(ids).error());
    // An empty selection is turned into an error here, before the body is measured or triangles
    // are collected.
    if (ids->empty()) return Err(std::string("the face selector matched nothing"));
    // Measuring may fail without failing the cam: a null pointer is then passed and the triangles
    // are gathered without measured faces, as on the mesh path below.
    const auto measured = measure_component_body_once(kernel, body);
    return refs::cam_face_triangles(measured ? &measured->faces : nullptr, mesh, *ids);
  }
  auto ids = refs::cam_mesh_face_ids(mesh, *reference.face, parameters);
  if (!ids) return Err(std::move(ids).error());
  return refs::cam_face_triangles(nullptr, mesh, *ids);
}

}  // namespace vantorel::core::assembly::regen
