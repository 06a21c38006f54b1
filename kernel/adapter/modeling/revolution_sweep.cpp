/*
 * Sweeps wires and faces about an axis, making one face of revolution per edge and step. Each ring
 * of faces pairs the edges of a wire with those of its turned copy, and a table of vertex arcs
 * that lives for one ring lets neighbouring faces share their arcs. A closed sweep ends its last
 * ring on the original wire, so the seam is shared. The full turn builds four quarter rings and
 * then rebuilds the faces at the axis, where an arc has shrunk to a point, with three edges.
 */
#include "kernel/adapter/modeling/revolution_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/modeling/face_copies.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Shared;
using topology::Vertex;
using topology::Wire;

namespace {

// The arc traced by `v` (whose turned copy is `w`), made on first use in the
// ring and shared afterwards.
Edge vertex_arc(const Vertex& v, const Vertex& w, const ArcStep& step, VertexArcTable& arcs) {
  // The key is the start vertex alone; the target and the step are not part of it. A table must
  // therefore serve a single ring, or a later ring could be handed an arc that ends elsewhere.
  if (auto it = arcs.find(v.id()); it != arcs.end()) return it->second;
  const Point3 p = v.point();
  const Vector3& a = step.axis;
  // The dot product is not divided by the axis length, so step.axis has to be a unit vector. About
  // the z axis, p = (3,0,5) gives foot (0,0,5), r = (3,0,0) and across = (0,3,0).
  const Point3 foot = step.origin + a * core::dot(p - step.origin, a);
  const Vector3 r = p - foot;
  const Vector3 across = core::cross(a, r);
  // The columns send (cos t, sin t, 0) to foot + cos t · r + sin t · across, which starts at p and
  // carries the radius in r. For a vertex on the axis r and across are zero and the arc collapses
  // to a point, which repair_pole later removes.
  const Matrix4 placement =
      Matrix4::from_cols(Vector4(r.x, r.y, r.z, 0), Vector4(across.x, across.y, across.z, 0),
                         Vector4(a.x, a.y, a.z, 0), Vector4(foot.x, foot.y, foot.z, 1));
  Edge arc(v, w, Shared<geometry::Curve>(placed_nurbs_arc(0.0, step.angle, placement, true)));
  return arcs.emplace(v.id(), std::move(arc)).first->second;
}

// The curve of an edge in the edge's own direction.
geometry::Curve oriented_curve(const Edge& e) {
  return e.curve_handle().read(
      [&](const geometry::Curve& c) { return e.orientation() ? c : topology::inverted(c); });
}

// The boundary wires of a face as it presents them.
std::vector<Wire> presented_wires(const Face& face) {
  std::vector<Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const Wire& w : face.boundaries()) wires.push_back(face.orientation() ? w : w.inverse());
  return wires;
}

}  // namespace

// Bounds the strip between an edge and its turned copy. Both branches present the same boundary
// once the inversion below is counted: edge0, the arc at its back, edge1 reversed, the arc at its
// front reversed. The pole repair relies on these positions.
Face revolve_edge_face(const Edge& edge0, const Edge& edge1, const ArcStep& arc_step,
                       const RevolutionAxis& axis, VertexArcTable& arcs) {
  const Edge arc_front = vertex_arc(edge0.front(), edge1.front(), arc_step, arcs);
  const Edge arc_back = vertex_arc(edge0.back(), edge1.back(), arc_step, arcs);
  Wire wire;
  if (edge0.orientation())
    wire = Wire{edge0, arc_back, edge1.inverse(), arc_front.inverse()};
  else
    wire = Wire{arc_front, edge1, arc_back.inverse(), edge0.inverse()};
  geometry::Curve curve = edge0.curve();
  const Vector3 unit = axis.direction / core::magnitude(axis.direction);
  geometry::RevolutedCurve surface{
      geometry::RevolutionSurface{std::move(curve), geometry::Revolution{axis.origin, unit}}};
  Face face = Face::new_unchecked({std::move(wire)},
                                  Shared<geometry::Surface>(geometry::Surface(std::move(surface))));
  if (!edge0.orientation()) face.invert();
  return face;
}

void extend_revolution_faces(std::vector<Face>& faces, const RingSource& ring) {
  if (ring.last <= ring.first) return;
  faces.reserve(faces.size() + (ring.last - ring.first));
  VertexArcTable arcs;
  // Edges are paired by index, so both wires must list corresponding edges in the same order.
  for (std::size_t p = ring.first; p < ring.last; ++p)
    faces.push_back(
        revolve_edge_face(ring.start.at(p), ring.end.at(p), ring.arc_step, ring.axis, arcs));
}

std::optional<Face> RevolutionRings::next() {
  // A loop rather than a single test, because a ring may yield no faces; the search then goes on
  // to the next ring until the limit is reached.
  while (handed_ >= pending_.size()) {
    if (counter_ >= limit_) return std::nullopt;
    ++counter_;
    Wire turned;
    solid::TransformMaps maps;
    map_wire_edges(current_, maps, step_, turned);
    pending_.clear();
    handed_ = 0;
    extend_revolution_faces(
        pending_, RingSource{current_, turned, 0, std::min(current_.size(), turned.size()),
                             arc_step_, axis_});
    // The turned wire becomes the next ring's start only after this ring's faces are built from
    // it.
    current_ = std::move(turned);
  }
  return std::move(pending_[handed_++]);
}

// Appends the side faces of `count` steps and leaves `face` holding the last turned copy. With a
// count of zero neither argument changes.
void revolve_face_steps(std::vector<Face>& faces, Face& face, const Matrix4& step,
                        const ArcStep& arc_step, const RevolutionAxis& axis, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k) {
    Face turned = transformed_face(face, step);
    const auto pairs = paired_boundary_edges(face, turned);
    faces.reserve(faces.size() + pairs.size());
    VertexArcTable arcs;
    for (const auto& [from, to] : pairs)
      faces.push_back(revolve_edge_face(from, to, arc_step, axis, arcs));
    face = std::move(turned);
  }
}

std::vector<Face> revolve_wire_closed(const Wire& wire, const Matrix4& step,
                                      const ArcStep& arc_step, const RevolutionAxis& axis) {
  std::vector<Face> faces;
  faces.reserve(4 * wire.size());
  Wire current = wire;
  {
    // Counting from 1 to 4 makes three turned rings. The fourth is built below against the
    // original wire, because a fourth turned copy would only nearly coincide with it and would
    // leave the seam with separate edges.
    RevolutionRings rings(current, step, arc_step, axis, 1, 4);
    while (std::optional<Face> f = rings.next()) faces.push_back(std::move(*f));
  }
  extend_revolution_faces(
      faces, RingSource{current, wire, 0, std::min(current.size(), wire.size()), arc_step, axis});
  return faces;
}

// Quarter turn about the axis through `origin`, counter-clockwise seen from the tip of
// `direction`: for (0,0,1) the columns take x to y and y to -x. The products are not normalised,
// so the direction must have unit length.
Matrix4 quarter_turn_placement(const Point3& origin, const Vector3& direction) {
  const double c = 6.123233995736766e-17;
  const double C = 0.9999999999999999;
  const double x = direction.x, y = direction.y, z = direction.z;
  const Matrix4 r = Matrix4::from_cols(Vector4(x * x * C + c, x * y * C + z, x * z * C - y, 0),
                                       Vector4(x * y * C - z, y * y * C + c, y * z * C + x, 0),
                                       Vector4(x * z * C + y, y * z * C - x, z * z * C + c, 0),
                                       Vector4(0, 0, 0, 1));
  const Vector3 o = origin.to_vec();
  // The rightmost factor acts first: the origin moves to zero, the turn is applied, and the origin
  // moves back, so points on the axis stay put.
  return Matrix4::mul(Matrix4::mul(Matrix4::from_translation(o), r), Matrix4::from_translation(-o));
}

topology::Shell revolve_wire_quarter_turns(const Wire& wire, const Point3& origin,
                                           const Vector3& direction) {
  const Matrix4 q = quarter_turn_placement(origin, direction);
  const ArcStep arc_step{origin, direction, std::numbers::pi / 2.0};
  const RevolutionAxis axis{origin, direction};
  return topology::Shell{revolve_wire_closed(wire, q, arc_step, axis)};
}

namespace {

bool on_axis(const Vertex& v, const Point3& origin, const Vector3& direction) {
  const Vector3 c = core::cross(v.point() - origin, direction);
  for (int i = 0; i < 3; ++i)
    if (!(std::abs(c[i]) <= kSmallestLength)) return false;
  return true;
}

// The face's presented boundary, as the pole repair needs it: the last wire
// with four edges, and the surface turned to match a true flag.
struct NormalisedFace {
  Wire wire;
  geometry::Surface surface;
};

NormalisedFace normalised(const Face& face) {
  std::vector<Wire> wires = presented_wires(face);
  // The repair picks edges by position, 1 and 3 being the arcs and 2 the turned edge, so any other
  // number of edges stops it here.
  if (wires.empty() || wires.back().size() != 4)
    base::panic("revolve: a swept face does not have the four boundary edges of a sweep");
  geometry::Surface surface = face.surface_handle().read(
      [&](const geometry::Surface& s) { return face.orientation() ? s : topology::inverted(s); });
  return {std::move(wires.back()), std::move(surface)};
}

Edge presented_first(const Face& face) {
  if (face.boundaries().empty() || face.boundaries().front().empty())
    base::panic("revolve: a swept face has no boundary");
  const Wire& w = face.boundaries().front();
  // An inverted face walks its wire backwards, so its first edge is the stored last one reversed.
  return face.orientation() ? w.at(0) : w.at(w.size() - 1).inverse();
}

Face rebuilt(Wire wire, geometry::Surface surface) {
  return Face::new_unchecked({std::move(wire)}, Shared<geometry::Surface>(std::move(surface)));
}

// Faces at positions start, start + n, … (one per ring) lose the arc of the
// pole vertex; `front` chooses the pole at the front of the chain's first
// edge, else the back of its last.
void repair_pole(std::vector<Face>& faces, std::size_t n, std::size_t start, bool front) {
  // Faces lie ring after ring, n to a ring. A chain of three edges gives twelve faces: the front
  // pole takes 0, 3, 6 and 9, the back pole 2, 5, 8 and 11.
  const std::size_t rings = n == 0 ? 0 : faces.size() / n;
  if (rings == 0) base::panic("revolve: a pole repair found no swept faces");
  const Edge first = presented_first(faces[start]);
  Edge cur = first;
  for (std::size_t i = 0; i < rings; ++i) {
    const std::size_t at = n * i + start;
    NormalisedFace f = normalised(faces[at]);
    const Edge& end = f.wire.at(2);
    // The last ring closes on the very edge the first began with, so the seam stays shared.
    Edge next = first.inverse();
    if (i + 1 < rings) {
      Shared<geometry::Curve> curve(oriented_curve(end));
      // The new edge keeps the turned curve but ends at the pole vertex of `cur`, so the repaired
      // faces meet in one vertex instead of one turned copy per ring.
      next = front ? Edge(end.front(), cur.front(), std::move(curve))
                   : Edge(cur.back(), end.back(), std::move(curve));
    }
    Wire wire = front ? Wire{cur, f.wire.at(1), next} : Wire{cur, next, f.wire.at(3)};
    faces[at] = rebuilt(std::move(wire), std::move(f.surface));
    // The neighbouring face runs the shared edge the other way.
    cur = next.inverse();
  }
}

}  // namespace

topology::Shell revolve_wire_full_turn(const Wire& profile, const Point3& origin,
                                       const Vector3& direction) {
  Wire chain = profile;
  if (chain.empty()) return {};
  const bool front_on_axis = on_axis(chain.at(0).front(), origin, direction);
  const bool back_on_axis = on_axis(chain.at(chain.size() - 1).back(), origin, direction);
  // With a single edge both pole repairs would work on the same faces, and the second would panic
  // on finding three edges. Splitting at the middle parameter gives each pole its own face per
  // ring, so a half circle from pole to pole yields eight faces.
  if (chain.size() == 1 && back_on_axis) {
    const Edge& e = chain.at(0);
    geometry::Curve before = oriented_curve(e);
    const auto [t0, t1] = before.parameter_range();
    const double t = (t0 + t1) * 0.5;
    const Vertex middle(before.evaluate(t));
    geometry::Curve after = topology::split_off(before, t);
    Wire split{Edge(e.front(), middle, std::move(before)),
               Edge(middle, e.back(), std::move(after))};
    // `e` refers into `chain`, so the split wire is finished before it replaces the chain.
    chain = std::move(split);
  }
  const std::size_t n = chain.size();
  topology::Shell shell = revolve_wire_quarter_turns(chain, origin, direction);
  if (front_on_axis) repair_pole(shell.faces, n, 0, true);
  if (back_on_axis) repair_pole(shell.faces, n, n - 1, false);
  return shell;
}

}  // namespace vantorel::kernel::adapter
