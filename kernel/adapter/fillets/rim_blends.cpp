#include "kernel/adapter/fillets/rim_blends.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/geometry/analytic_surface.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Vertex;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A plane is square to a rim's axis when the cross product of their unit
// directions is below this: the rounding of a normal computed from points.
constexpr double kSquare = 1e-9;
// A vertex of the engine's blend lies on a contact circle within this
// fraction of the blend size (its sections meet the faces to about 1e-6 of
// the model); well below the size, so the two circles never mix.
constexpr double kContactFraction = 1e-3;
// The engine's blend surface passes the exact one within this fraction of
// the size midway in its parameters (its chords miss the contact circle by
// about 1e-3 of it).
constexpr double kFormFraction = 5e-2;
// Steps at which a selected edge is sampled to tell a circle: every sample
// must lie on the circle through three of them.
constexpr std::size_t kCircleIntervals = 8;
// A spline edge is straight when its control points keep this close to the
// line through its ends, per length: the rounding of points along a line.
constexpr double kStraight = 1e-9;
// Samples per direction when a face's surface is checked against a cone.
constexpr int kConeSamples = 5;

// (h, ρ) of a point about the rim, and the unit radial direction (none on
// the axis).
struct AxialPoint {
  double h = 0.0, rho = 0.0;
  std::optional<Vector3> radial;
};

AxialPoint axial(const Rim& rim, const Point3& p) {
  const Vector3 d = p - rim.centre;
  const double h = core::dot(d, rim.axis);
  const Vector3 r = d - rim.axis * h;
  const double rho = core::magnitude(r);
  AxialPoint out{h, rho, std::nullopt};
  if (rho > 0.0) out.radial = r / rho;
  return out;
}

std::optional<geometry::Plane> plane_of(const geometry::Surface& surface) {
  if (const auto* plane = std::get_if<geometry::Plane>(&surface.kind)) return *plane;
  if (const auto* nurbs = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return geometry::nurbs_surface_plane(*nurbs);
  return std::nullopt;
}

bool square_plane_through(const geometry::Surface& surface, const Rim& rim, double tolerance) {
  const std::optional<geometry::Plane> plane = plane_of(surface);
  if (!plane) return false;
  const Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
  const double length = core::magnitude(n);
  if (!(length > 0.0)) return false;
  const Vector3 unit = n / length;
  return core::magnitude(core::cross(unit, rim.axis)) <= kSquare &&
         std::abs(core::dot(rim.centre - plane->o, unit)) <= tolerance;
}

// The slope σ of the cylinder or cone about the rim that the surface lies
// on (the point farthest from the rim's plane sets it); none when some
// sample leaves it or every sample lies in the plane.
std::optional<double> slope_about(const geometry::Surface& surface, const Rim& rim, double tolerance) {
  if (plane_of(surface)) return std::nullopt;
  const auto [u, v] = surface.parameter_range();
  const double u0 = u.first.value, u1 = u.second.value, v0 = v.first.value, v1 = v.second.value;
  if (!(std::isfinite(u0) && std::isfinite(u1) && std::isfinite(v0) && std::isfinite(v1)))
    return std::nullopt;
  std::vector<AxialPoint> samples;
  for (int i = 0; i < kConeSamples; ++i)
    for (int j = 0; j < kConeSamples; ++j) {
      const double s = u0 + (u1 - u0) * i / (kConeSamples - 1);
      const double t = v0 + (v1 - v0) * j / (kConeSamples - 1);
      samples.push_back(axial(rim, surface.evaluate(s, t)));
    }
  const AxialPoint* far = &samples.front();
  for (const AxialPoint& p : samples)
    if (std::abs(p.h) > std::abs(far->h)) far = &p;
  if (!(std::abs(far->h) > tolerance)) return std::nullopt;
  const double slope = (far->rho - rim.radius) / far->h;
  for (const AxialPoint& p : samples)
    if (!(std::abs(p.rho - (rim.radius + slope * p.h)) <= tolerance)) return std::nullopt;
  return slope;
}

// ---- the ball in the wedge of a rim (header: notation)

// Meridian coordinates (ρ, h) about the rim's axis.
struct Meridian {
  double rho = 0.0, h = 0.0;
};

// The exact blend of a rim on sides s and t for a ball of radius d: its
// contact on the plane, its contact on the other face, its centre and the
// turn π − θ of its arc between them; none when the faces do not form a wedge.
struct Wedge {
  Meridian plane, other, centre;
  double arc = 0.0;
};

std::optional<Wedge> wedge_of(const Rim& rim, double s, double t, double d) {
  const double norm = std::hypot(rim.slope, 1.0);
  const double u_rho = t * rim.slope / norm, u_h = t / norm;
  const double cosine = s * u_rho;
  const double sine = std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
  if (!(sine > 0.0)) return std::nullopt;
  const double e = d * (1.0 + cosine) / sine;  // d·cot(θ/2)
  return Wedge{{rim.radius + s * e, 0.0},
               {rim.radius + e * u_rho, e * u_h},
               {rim.radius + d * (s + u_rho) / sine, d * u_h / sine},
               std::numbers::pi - std::acos(cosine)};
}

Point3 at_meridian(const Rim& rim, const Meridian& m, const Vector3& radial) {
  return rim.centre + radial * m.rho + rim.axis * m.h;
}

// ---- the blend faces the engine built

enum class Contact { kPlane, kOther };

// A blend face of a rim: its wire's four edges in stored order, which of
// them lie on a contact circle, the sides s and t (header) and the ball's
// wedge on those sides.
struct RimBlend {
  std::size_t face = 0;
  const Rim* rim = nullptr;
  double s = 0.0, t = 0.0;
  Wedge wedge;
  std::array<Edge, 4> edges;
  std::array<std::optional<Contact>, 4> along;  // set for the two contact edges
};

std::optional<Contact> contact_of(const Rim& rim, const Wedge& wedge, const Point3& p, double size) {
  const double m = kContactFraction * size;
  const AxialPoint a = axial(rim, p);
  const auto near = [&](const Meridian& c) { return std::abs(a.h - c.h) <= m && std::abs(a.rho - c.rho) <= m; };
  if (near(wedge.plane)) return Contact::kPlane;
  if (near(wedge.other)) return Contact::kOther;
  return std::nullopt;
}

struct Sides {
  double s = 0.0, t = 0.0;
  Wedge wedge;
};

// The sides (s, t) for which every vertex of the wire lies on a contact
// circle, two on each; none when no choice fits.
std::optional<Sides> blend_sides(const Rim& rim, std::span<const Edge> wire, double size) {
  for (const double s : {-1.0, 1.0})
    for (const double t : {-1.0, 1.0}) {
      const std::optional<Wedge> wedge = wedge_of(rim, s, t, size);
      if (!wedge) continue;
      int on_plane = 0, on_other = 0;
      for (const Edge& e : wire) {
        const std::optional<Contact> c = contact_of(rim, *wedge, e.front().point(), size);
        if (!c) break;
        ++(*c == Contact::kPlane ? on_plane : on_other);
      }
      if (on_plane == 2 && on_other == 2) return Sides{s, t, *wedge};
    }
  return std::nullopt;
}

// How far from the rim a vertex of one of its blends may lie in h and in
// ρ: the size past the longest setback of its four wedges (2·size on a
// cylinder), so that a face far from the rim costs one test.
double rim_reach(const Rim& rim, double size) {
  double reach = 0.0;
  for (const double s : {-1.0, 1.0})
    for (const double t : {-1.0, 1.0})
      if (const std::optional<Wedge> w = wedge_of(rim, s, t, size))
        reach = std::max(reach, std::abs(w->plane.rho - rim.radius));
  return reach + size;
}

std::optional<RimBlend> rim_blend(const Face& face, std::size_t index, const Rim& rim, double reach,
                                  double size) {
  if (face.boundaries().size() != 1 || face.boundaries()[0].size() != 4) return std::nullopt;
  const std::vector<Edge> wire(face.boundaries()[0].begin(), face.boundaries()[0].end());
  // Cheap refusal first: the first vertex must lie near the rim at all.
  const AxialPoint first = axial(rim, wire[0].front().point());
  if (!(std::abs(first.h) <= reach && std::abs(first.rho - rim.radius) <= reach)) return std::nullopt;
  const std::optional<Sides> sides = blend_sides(rim, wire, size);
  if (!sides) return std::nullopt;
  RimBlend blend{index, &rim, sides->s, sides->t, sides->wedge, {wire[0], wire[1], wire[2], wire[3]}, {}};
  std::vector<std::size_t> contacts;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto a = contact_of(rim, blend.wedge, wire[i].front().point(), size);
    const auto b = contact_of(rim, blend.wedge, wire[i].back().point(), size);
    if (a == b) {
      blend.along[i] = a;
      contacts.push_back(i);
    }
  }
  // Contact edges, one on each circle, alternate with the two edges across.
  if (contacts.size() != 2 || contacts[1] != contacts[0] + 2 ||
      blend.along[contacts[0]] == blend.along[contacts[1]])
    return std::nullopt;
  return blend;
}

// ---- the exact geometry

// The exact place of a vertex on its contact circle, at its own angle.
Point3 exact_contact(const RimBlend& blend, Contact contact, const Vector3& radial) {
  return at_meridian(*blend.rim, contact == Contact::kPlane ? blend.wedge.plane : blend.wedge.other, radial);
}

// A vertex's radial direction, or the end of an arc rim whose meridian it
// lies beside. The engine ends an arc's blend where its sections meet the
// next blend of a chain, which can stand some 1e-3 mm along the plane from
// the arc's end (1.3e-3 for a round of 2), where the plane, the blend and
// the next blend touch one another; placed at its own angle, the edge
// across would leave the next blend's face and the vertex on its other
// circle.
Vector3 end_meridian(const Rim& rim, const AxialPoint& a, double size) {
  for (const Vector3& end : rim.ends)
    if (core::dot(*a.radial, end) > 0.0 &&
        a.rho * core::magnitude(core::cross(*a.radial, end)) <= kContactFraction * size)
      return end;
  return *a.radial;
}

// The angle from `from` to `to` about the axis, counter-clockwise, in (0, 2π].
double turn(const Rim& rim, const Vector3& from, const Vector3& to) {
  const double a = std::atan2(core::dot(to, core::cross(rim.axis, from)), core::dot(to, from));
  return a > 0.0 ? a : a + kTwoPi;
}

// The signed sweep of an edge's curve about the axis from its stored first
// vertex to its second, the way its middle goes; none for a full turn.
std::optional<double> sweep_of(const Rim& rim, const Edge& edge) {
  const auto a = axial(rim, edge.vertices().first.point()).radial;
  const auto b = axial(rim, edge.vertices().second.point()).radial;
  const geometry::Curve curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  const auto m = axial(rim, curve.evaluate(t0 + 0.5 * (t1 - t0))).radial;
  if (!a || !b || !m) return std::nullopt;
  const double ccw = turn(rim, *a, *b);
  if (!(ccw < kTwoPi - kFineAngle)) return std::nullopt;
  return turn(rim, *a, *m) < ccw ? ccw : ccw - kTwoPi;
}

// The arc of the circle about the axis at height h through `from`, swept by
// `sweep` radians.
geometry::Curve circle_arc(const Rim& rim, const Point3& from, double sweep) {
  const AxialPoint a = axial(rim, from);
  const Vector3 x = *a.radial * a.rho, y = core::cross(rim.axis, *a.radial) * a.rho;
  const Point3 c = rim.centre + rim.axis * a.h;
  const core::Matrix4 placement = core::Matrix4::from_cols(
      {x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {rim.axis.x, rim.axis.y, rim.axis.z, 0}, {c.x, c.y, c.z, 1});
  return placed_nurbs_arc(0.0, sweep, placement, true);
}

// The profile at one angle (the unit radial direction), from its plane
// contact to its other contact or back.
geometry::Curve profile(const RimBlend& blend, const Vector3& radial, bool chamfer, bool from_plane) {
  const Point3 p = exact_contact(blend, Contact::kPlane, radial);
  const Point3 q = exact_contact(blend, Contact::kOther, radial);
  const Point3 a = from_plane ? p : q, b = from_plane ? q : p;
  if (chamfer) return geometry::Curve{geometry::Line<Point3>{a, b}};
  // The arc about the ball's centre from a to b, in a frame whose second
  // axis is square to the first (on a cylinder b − m already is).
  const Point3 m = at_meridian(*blend.rim, blend.wedge.centre, radial);
  const Vector3 x = a - m, toward = b - m;
  const Vector3 across = toward - x * (core::dot(toward, x) / core::dot(x, x));
  const Vector3 y = across * (core::magnitude(x) / core::magnitude(across));
  const Vector3 z = core::normalize(core::cross(x, y));
  const core::Matrix4 placement =
      core::Matrix4::from_cols({x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {m.x, m.y, m.z, 1});
  return placed_nurbs_arc(0.0, blend.wedge.arc, placement, true);
}

// How far p lies from the exact blend, in its meridian plane: from the
// chamfer's line through the two contacts, or from the ball's sphere.
double off_blend(const RimBlend& blend, const Point3& p, double size, bool chamfer) {
  const AxialPoint a = axial(*blend.rim, p);
  const Wedge& w = blend.wedge;
  if (chamfer) {
    const double dr = w.other.rho - w.plane.rho, dh = w.other.h - w.plane.h;
    return std::abs(dr * (a.h - w.plane.h) - dh * (a.rho - w.plane.rho)) / std::hypot(dr, dh);
  }
  return std::abs(std::hypot(a.rho - w.centre.rho, a.h - w.centre.h) - size);
}

// The components of a normal at p along p's radial direction and the axis.
std::optional<std::pair<double, double>> meridian_normal(const Rim& rim, const Point3& p,
                                                         const Vector3& normal) {
  const auto radial = axial(rim, p).radial;
  if (!radial) return std::nullopt;
  return std::pair{core::dot(normal, *radial), core::dot(normal, rim.axis)};
}

// The blend's surface: the profile revolved about the axis, placed opposite
// the middle of the face so that the face keeps clear of the revolution's
// seam, and facing as the engine's surface does; none when the engine's
// surface is not this blend. A surface of revolution faces one way all
// along its profile's turn of at most 90°, so one normal of each is enough.
std::optional<geometry::Surface> exact_surface(const RimBlend& blend, const geometry::Surface& built,
                                               double size, bool chamfer) {
  const Rim& rim = *blend.rim;
  std::size_t along = 0;
  while (along < 4 && blend.along[along] != Contact::kPlane) ++along;
  if (along == 4) return std::nullopt;
  const Edge& contact = blend.edges[along];
  const std::optional<double> sweep = sweep_of(rim, contact);
  const auto start = axial(rim, contact.vertices().first.point()).radial;
  if (!sweep || !start) return std::nullopt;
  // The engine's surface midway: on this blend, and which way it faces.
  const auto [u, v] = built.parameter_range();
  const double um = 0.5 * (u.first.value + u.second.value), vm = 0.5 * (v.first.value + v.second.value);
  const Point3 middle = built.evaluate(um, vm);
  if (!(off_blend(blend, middle, size, chamfer) <= kFormFraction * size)) return std::nullopt;
  const std::optional<Vector3> facing = geometry::robust_normal(built, um, vm);
  if (!facing) return std::nullopt;
  const auto built_normal = meridian_normal(rim, middle, *facing);
  if (!built_normal) return std::nullopt;

  const double angle = *sweep / 2.0 + std::numbers::pi;
  const Vector3 radial = *start * std::cos(angle) + core::cross(rim.axis, *start) * std::sin(angle);
  const geometry::Revolution axis{rim.centre, rim.axis};
  for (const bool from_plane : {true, false}) {
    geometry::Surface candidate{geometry::RevolutedCurve{
        geometry::RevolutionSurface{profile(blend, radial, chamfer, from_plane), axis}}};
    const auto [t_range, theta_range] = candidate.parameter_range();
    const double t = 0.5 * (t_range.first.value + t_range.second.value);
    const auto normal = meridian_normal(rim, candidate.evaluate(t, std::numbers::pi),
                                        geometry::normal(candidate, t, std::numbers::pi));
    if (normal && normal->first * built_normal->first + normal->second * built_normal->second > 0.0)
      return candidate;
  }
  return std::nullopt;
}

// A straight edge's curve with its ends at its vertices as they are now.
// A spline counts as straight when every control point lies on the line
// through its end ones within kStraight of their distance (the engine draws
// a round's contact line on a plane as a cubic); each control point keeps
// its place along that line, so the curve's parameters are kept.
std::optional<geometry::Curve> straightened(const Edge& edge) {
  const geometry::Curve curve = edge.curve();
  const Point3 a = edge.vertices().first.point(), b = edge.vertices().second.point();
  if (std::holds_alternative<geometry::Line<Point3>>(curve.kind))
    return geometry::Curve{geometry::Line<Point3>{a, b}};
  if (const auto* nurbs = std::get_if<geometry::NurbsCurve<Vector4>>(&curve.kind)) {
    std::vector<Vector4> points = nurbs->control_points();
    if (points.size() < 2) return std::nullopt;
    const auto place = [](const Vector4& h) { return Point3(h.x / h.w, h.y / h.w, h.z / h.w); };
    if (!(points.front().w > 0.0 && points.back().w > 0.0)) return std::nullopt;
    const Point3 from = place(points.front()), to = place(points.back());
    const Vector3 chord = to - from;
    const double length2 = core::dot(chord, chord);
    if (!(length2 > 0.0)) return std::nullopt;
    std::vector<double> along(points.size());
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      if (!(points[i].w > 0.0)) return std::nullopt;
      const Vector3 d = place(points[i]) - from;
      along[i] = core::dot(d, chord) / length2;
      if (!(core::magnitude(d - chord * along[i]) <= kStraight * std::sqrt(length2))) return std::nullopt;
    }
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
      points[i] = core::extend((a.to_vec() + (b - a) * along[i]) * points[i].w, points[i].w);
    points.front() = core::extend(a.to_vec() * points.front().w, points.front().w);
    points.back() = core::extend(b.to_vec() * points.back().w, points.back().w);
    return geometry::Curve{geometry::NurbsCurve<Vector4>::new_unchecked(nurbs->knot_vec(), std::move(points))};
  }
  return std::nullopt;
}

void set_curve(const Edge& edge, geometry::Curve curve) {
  topology::Shared<geometry::Curve>(edge.curve_handle()).set(std::move(curve));
}

}  // namespace

std::vector<Rim> selected_rims(std::span<const Face> faces, std::span<const Edge> edges, double tolerance) {
  std::unordered_set<topology::EdgeId> selected;
  for (const Edge& e : edges) selected.insert(e.id());
  std::unordered_map<topology::EdgeId, std::vector<std::size_t>> users;
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (const topology::Wire& wire : faces[f].boundaries())
      for (const Edge& e : wire) {
        if (!selected.count(e.id())) continue;
        std::vector<std::size_t>& list = users[e.id()];
        if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
      }
  std::vector<Rim> rims;
  std::unordered_set<topology::EdgeId> seen;
  for (const Edge& e : edges) {
    if (!seen.insert(e.id()).second) continue;
    const auto found = users.find(e.id());
    if (found == users.end() || found->second.size() != 2) continue;
    const EdgeInfo info = describe_edge_geometry(0, e, kCircleIntervals);
    if (info.kind != EdgeKind::Circle || !info.center || !info.radius || !info.axis) continue;
    Rim rim{*info.center, core::normalize(*info.axis), *info.radius};
    if (e.vertices().first.id() != e.vertices().second.id())
      for (const Point3& end : {e.vertices().first.point(), e.vertices().second.point()})
        if (const std::optional<Vector3> radial = axial(rim, end).radial) rim.ends.push_back(*radial);
    const geometry::Surface a = faces[found->second[0]].surface();
    const geometry::Surface b = faces[found->second[1]].surface();
    std::optional<double> slope;
    if (square_plane_through(a, rim, tolerance)) slope = slope_about(b, rim, tolerance);
    if (!slope && square_plane_through(b, rim, tolerance)) slope = slope_about(a, rim, tolerance);
    if (!slope) continue;
    rim.slope = *slope;
    rims.push_back(rim);
  }
  return rims;
}

void make_rim_blends_exact(std::vector<Face>& faces, std::span<const Rim> rims, double size, bool chamfer) {
  if (rims.empty()) return;
  std::vector<RimBlend> blends;
  std::vector<double> reaches;
  for (const Rim& rim : rims) reaches.push_back(rim_reach(rim, size));
  // A trimmed plane or cylinder has no vertex on the other contact circle,
  // so the vertices alone pick the blend faces.
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (std::size_t k = 0; k < rims.size(); ++k)
      if (std::optional<RimBlend> blend = rim_blend(faces[f], f, rims[k], reaches[k], size)) {
        blends.push_back(std::move(*blend));
        break;
      }
  }
  // Each face's exact surface, judged against the engine's before anything moves.
  std::vector<std::optional<geometry::Surface>> surfaces;
  surfaces.reserve(blends.size());
  for (const RimBlend& blend : blends)
    surfaces.push_back(exact_surface(blend, faces[blend.face].surface(), size, chamfer));
  // Vertices onto their circles, once each.
  std::unordered_set<topology::VertexId> moved;
  for (std::size_t k = 0; k < blends.size(); ++k) {
    if (!surfaces[k]) continue;
    const RimBlend& blend = blends[k];
    for (const Edge& e : blend.edges) {
      const Vertex& v = e.front();
      if (moved.count(v.id())) continue;
      const AxialPoint a = axial(*blend.rim, v.point());
      const std::optional<Contact> contact = contact_of(*blend.rim, blend.wedge, v.point(), size);
      if (!a.radial || !contact) continue;
      Vertex(v).set_point(exact_contact(blend, *contact, end_meridian(*blend.rim, a, size)));
      moved.insert(v.id());
    }
  }
  // Contact edges as arcs of their circles, the edges across as profiles.
  std::unordered_set<topology::EdgeId> replaced;
  for (std::size_t k = 0; k < blends.size(); ++k) {
    if (!surfaces[k]) continue;
    const RimBlend& blend = blends[k];
    for (std::size_t i = 0; i < 4; ++i) {
      const Edge& e = blend.edges[i];
      if (!replaced.insert(e.id()).second) continue;
      const Point3 first = e.vertices().first.point();
      if (blend.along[i]) {
        if (const std::optional<double> sweep = sweep_of(*blend.rim, e))
          set_curve(e, circle_arc(*blend.rim, first, *sweep));
        continue;
      }
      const auto radial = axial(*blend.rim, first).radial;
      const auto starts = contact_of(*blend.rim, blend.wedge, first, size);
      if (radial && starts) set_curve(e, profile(blend, *radial, chamfer, *starts == Contact::kPlane));
    }
    faces[blend.face].set_surface_handle(topology::Shared<geometry::Surface>(std::move(*surfaces[k])));
  }
  // Straight edges elsewhere that end at a moved vertex.
  for (const Face& face : faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const Edge& e : wire) {
        if (replaced.count(e.id()) || !(moved.count(e.vertices().first.id()) || moved.count(e.vertices().second.id())))
          continue;
        replaced.insert(e.id());
        if (std::optional<geometry::Curve> curve = straightened(e)) set_curve(e, std::move(*curve));
      }
}

}  // namespace vantorel::kernel::adapter
