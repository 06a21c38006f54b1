/*
 * Measures one entity, or the distance, centre distance and angle between two, and records how far
 * the figures hold. For two entities, hierarchies over their primitives yield candidate pairs, and
 * when both entities are exact these are refined by projecting onto the analytic shapes that the
 * candidates' group numbers select. Refinement can itself withdraw exactness and add a warning, so
 * the tolerance is settled only after it. The JSON writers then print the finished record without
 * computing anything.
 */
#include "core/check/measure/measurement.hpp"

#include <algorithm>
#include <cmath>

#include "base/json/writer.hpp"
#include "core/check/findings/issue.hpp"
#include "base/number_text.hpp"
#include "core/check/measure/limits.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::distance;
using kernel::core::dot;
using kernel::core::magnitude;

constexpr std::string_view kTessellationWarning =
    "computed from the display tessellation (imported model): values are approximate";
constexpr std::string_view kMeshAreaWarning =
    "face area computed from the measuring tessellation: approximate";

std::string free_form_warning(double tolerance) {
  return "distance involves free-form geometry: accurate to about " + base::fixed_number(tolerance, 4) + " mm";
}

// c + (w / |w|) r, or q when w has no usable direction.
Point3 along(const Point3& c, const Vector3& w, double r, const Point3& q) {
  const double len = magnitude(w);
  // On a cylinder's axis or at a sphere's centre all directions are equally near, so none can be
  // chosen. The finite test also turns away overflowed and NaN lengths.
  if (len > kDegenerateLength && std::isfinite(len)) return c + w * (r / len);
  return q;
}

Point3 project_on_segment(const Point3& q, const Point3& a, const Point3& b) {
  const Vector3 u = b - a;
  const double uu = dot(u, u);
  // Coincident ends would divide by zero in the next step.
  if (uu <= 0.0) return a;
  // Clamping makes points beyond an end land on it: from (0,0,0) to (10,0,0), q = (12,3,0) gives
  // 120 / 100 = 1.2, held to 1, which is b.
  return a + u * std::clamp(dot(q - a, u) / uu, 0.0, 1.0);
}

// A group outside the list and a piece of kind kNone both give null, so callers need one test for
// "no exact shape". The pointer leads into e and must not outlive it.
const AnalyticShape* shape_at(const MeasuredEntity& e, std::uint32_t group) {
  return group < e.shapes.size() && e.shapes[group].kind != AnalyticShape::Kind::kNone ? &e.shapes[group] : nullptr;
}

Point3 nearest_on(const AnalyticShape* shape, const Point3& q) {
  return shape != nullptr ? closest_point_on_shape(*shape, q) : q;
}

// A candidate after projection. analytic is true only when both sides had a shape; refine_answer
// prefers such pairs among equals and can vouch for their distance without a warning.
struct Refined {
  double distance = 0.0;
  Point3 point_a, point_b;
  bool analytic = false;
};

// Alternating projections between the two shapes from one candidate's
// points; accepted only when they stay near the candidate.
std::optional<Refined> refine(const MeasuredEntity& a, const MeasuredEntity& b, const DistanceCandidate& c,
                              double reach) {
  const AnalyticShape* sa = shape_at(a, c.group_a);
  const AnalyticShape* sb = shape_at(b, c.group_b);
  if (sa == nullptr && sb == nullptr) return std::nullopt;
  Point3 pa = c.point_a, pb = c.point_b;
  for (int i = 0; i < kRefineIterations; ++i) {
    // b's point goes onto a's shape, and the new point, not the old one, goes back onto b's.
    // Spheres of radius 1 and 2 centred at x = 0 and x = 10, started on the line between them,
    // give x = 1 and x = 8, a distance of 7.
    const Point3 na = nearest_on(sa, pb);
    const Point3 nb = nearest_on(sb, na);
    // The added 1.0 keeps the threshold above zero near the origin, where a purely relative one
    // would shrink to nothing.
    const bool settled =
        distance(na, pa) + distance(nb, pb) <= (magnitude(na.to_vec()) + 1.0) * kRefineConvergence;
    pa = na;
    pb = nb;
    if (settled) break;
  }
  const double d = distance(pa, pb);
  // Planes and cylinders are projected on without bounds and arcs as full circles, so the points
  // can slide off the piece that was measured; staying near the candidate guards against that. The
  // negated form also rejects NaN, which fails every comparison.
  if (!(distance(pa, c.point_a) <= reach && distance(pb, c.point_b) <= reach && d <= c.distance + reach))
    return std::nullopt;
  return Refined{d, pa, pb, sa != nullptr && sb != nullptr};
}

struct Answer {
  double value = 0.0;
  Point3 point_a, point_b;
};

// Exact refinement of the search's answer: either keeps it, replaces it by
// a refined candidate, or marks the result approximate.
Answer refine_answer(const MeasuredEntity& a, const MeasuredEntity& b, const std::vector<DistanceCandidate>& found,
                     double tol, Measurement& out) {
  // found must not be empty. Its first entry stands for the search's own answer.
  const DistanceCandidate& c0 = found.front();
  const double d0 = c0.distance;
  // With a tolerance of 0.01 the reach is 0.5 mm, while the relative part is only about 0.0001 mm
  // at 100 mm from the origin. The relative part takes over for very small tolerances, keeping the
  // reach above zero.
  const double reach = std::max(kRefineReachTolerances * tol, (magnitude(c0.point_a.to_vec()) + 1.0) * kRefineReachRelative);
  std::optional<Refined> chosen;
  const std::size_t n = std::min(found.size(), kRefinedCandidates);
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = refine(a, b, found[i], reach);
    if (!r) continue;
    // A clearly shorter pair wins. Within the tie width an analytic pair displaces one that is
    // not, which spares the result a needless warning; otherwise the earlier candidate stays.
    if (!chosen || r->distance < chosen->distance - kRefineTie ||
        (r->distance <= chosen->distance + kRefineTie && r->analytic && !chosen->analytic))
      chosen = r;
  }
  // Facets need not lie on the true shape, so the refined distance may come out somewhat longer
  // than the searched one: at a tolerance of 0.01, 5 mm may become 5.02.
  if (chosen && chosen->distance <= d0 + 2.0 * tol) {
    if (d0 > kTouching || chosen->analytic) {
      if (!chosen->analytic) {
        out.exact = false;
        out.warnings.push_back(free_form_warning(tol));
      }
      return {chosen->distance, chosen->point_a, chosen->point_b};
    }
    // The primitives already touch, so the distance is plain zero and needs no accuracy note, even
    // though a shape is lacking.
    return {0.0, chosen->point_a, chosen->point_b};
  }
  // No refined pair was acceptable. Contact still counts as zero; any other distance is kept as
  // searched and marked approximate.
  if (d0 <= kTouching) return {0.0, c0.point_a, c0.point_b};
  out.exact = false;
  out.warnings.push_back(free_form_warning(tol));
  return {d0, c0.point_a, c0.point_b};
}

// Other forms give no centre even if their center field is filled, so a plane or cylinder never
// leads to a centre distance.
std::optional<Point3> entity_centre(const EntityGeometry& g) {
  if (g.geometry == "arc" || g.geometry == "circle" || g.geometry == "sphere") return g.center;
  if (g.geometry == "point") return g.point;
  return std::nullopt;
}

std::optional<AngleResult> entity_angle(const EntityGeometry& a, const EntityGeometry& b) {
  const auto oa = entity_orientation(a);
  const auto ob = entity_orientation(b);
  if (!oa || !ob) return std::nullopt;
  // The absolute value makes opposite directions equal, so theta runs from 0 to 90. Rounding can
  // lift the dot product of unit vectors just above 1, where acos would return NaN.
  const double theta = std::acos(std::min(1.0, std::abs(dot(oa->vector, ob->vector)))) * kDegreesPerRadian;
  AngleResult r;
  double angle = theta;
  if (oa->plane_like && ob->plane_like) {
    r.between = "planes";
  } else if (oa->plane_like != ob->plane_like) {
    r.between = "line_plane";
    angle = 90.0 - theta;
  } else {
    // Both must be straight edges for "lines"; a line against a cylinder's axis is "axes".
    r.between = a.geometry == "line" && b.geometry == "line" ? "lines" : "axes";
  }
  r.degrees = std::clamp(angle, 0.0, 90.0);
  r.supplement = 180.0 - r.degrees;
  return r;
}

void write_triple(base::json::Writer& w, double x, double y, double z) {
  w.begin_array();
  w.f64(x);
  w.f64(y);
  w.f64(z);
  w.end_array();
}
// The shared point writer beside the keyed overloads below.
using check::write_point;
void write_vector(base::json::Writer& w, const Vector3& v) { write_triple(w, v.x, v.y, v.z); }

// The keyed writers emit key and value together or neither, so an absent value cannot leave a key
// standing alone.
void write_number(base::json::Writer& w, std::string_view key, const std::optional<double>& v) {
  if (!v) return;
  w.key(key);
  w.f64(*v);
}
void write_point(base::json::Writer& w, std::string_view key, const std::optional<Point3>& p) {
  if (!p) return;
  w.key(key);
  write_point(w, *p);
}
void write_vector(base::json::Writer& w, std::string_view key, const std::optional<Vector3>& v) {
  if (!v) return;
  w.key(key);
  write_vector(w, *v);
}

// Only kind and geometry are certain to appear; the rest depends on what the entity filled in.
void write_geometry(base::json::Writer& w, const EntityGeometry& g) {
  w.begin_object();
  w.key("kind");
  w.string(entity_kind_word(g.kind));
  if (g.model_id) {
    w.key("modelId");
    w.string(*g.model_id);
  }
  if (g.body_id) {
    w.key("bodyId");
    w.string(*g.body_id);
  }
  if (g.id) {
    w.key("id");
    w.u64(*g.id);
  }
  w.key("geometry");
  w.string(g.geometry);
  write_number(w, "area", g.area);
  write_number(w, "length", g.length);
  write_number(w, "volume", g.volume);
  write_number(w, "radius", g.radius);
  write_number(w, "diameter", g.diameter);
  write_number(w, "majorRadius", g.major_radius);
  write_point(w, "center", g.center);
  write_vector(w, "axis", g.axis);
  write_vector(w, "normal", g.normal);
  write_vector(w, "direction", g.direction);
  write_number(w, "sweepDegrees", g.sweep_degrees);
  write_point(w, "start", g.start);
  write_point(w, "end", g.end);
  write_point(w, "centroid", g.centroid);
  write_point(w, "point", g.point);
  if (g.bbox) {
    w.key("bbox");
    w.begin_object();
    w.key("min");
    write_point(w, g.bbox->min);
    w.key("max");
    write_point(w, g.bbox->max);
    w.end_object();
  }
  w.end_object();
}

}  // namespace

std::string_view entity_kind_word(EntityKind kind) {
  switch (kind) {
    case EntityKind::kFace: return "face";
    case EntityKind::kEdge: return "edge";
    case EntityKind::kBody: return "body";
    case EntityKind::kPoint: return "point";
  }
  return "face";
}

Point3 closest_point_on_shape(const AnalyticShape& s, const Point3& q) {
  using K = AnalyticShape::Kind;
  switch (s.kind) {
    // Takes the signed height above the plane off along the normal, which must be a unit vector:
    // for the plane z = 2, (1,1,5) drops by 3 to (1,1,2).
    case K::kPlane: return q - s.vector * dot(q - s.point, s.vector);
    case K::kCylinder: {
      // The foot may lie anywhere along the axis, as the shape stores no ends.
      const Point3 foot = s.point + s.vector * dot(q - s.point, s.vector);
      return along(foot, q - foot, s.radius, q);
    }
    case K::kSphere: return along(s.point, q - s.point, s.radius, q);
    case K::kSegment: return project_on_segment(q, s.point, s.end);
    case K::kCircle: {
      const Vector3 rel = q - s.point;
      // Taking out the axial part first brings q into the circle's plane. With radius 5 about the
      // z axis at the origin, (6,8,7) becomes (6,8,0), then (3,4,0).
      return along(s.point, rel - s.vector * dot(rel, s.vector), s.radius, q);
    }
    case K::kPoint: return s.point;
    case K::kNone: return q;
  }
  return q;
}

std::optional<Orientation> entity_orientation(const EntityGeometry& g) {
  if (g.geometry == "plane") {
    if (g.normal) return Orientation{true, *g.normal};
    return std::nullopt;
  }
  if (g.geometry == "line") {
    if (g.direction) return Orientation{false, *g.direction};
    return std::nullopt;
  }
  if (g.geometry == "arc" || g.geometry == "circle" || g.geometry == "cylinder") {
    if (g.axis) return Orientation{false, *g.axis};
  }
  return std::nullopt;
}

Measurement measure_entities(const MeasuredEntity& a, const MeasuredEntity* b) {
  Measurement out;
  const bool both_exact = a.exact && (b == nullptr || b->exact);
  out.exact = both_exact;
  out.method = both_exact ? "kernel" : "tessellation";
  double tol = a.tolerance;
  if (b != nullptr && !std::isnan(b->tolerance)) tol = std::max(tol, b->tolerance);
  if (b == nullptr) tol = std::max(tol, 0.0);
  out.a = a.geometry;
  // An area from a mesh makes the answer approximate, though the form and
  // the distances are the kernel's.
  const bool mesh_area = a.area_from_mesh || (b != nullptr && b->area_from_mesh);
  // Applied only to exact entities, so method still says "kernel" while exact turns false.
  const auto mark_mesh_area = [&] {
    if (!mesh_area) return;
    out.exact = false;
    out.tolerance = tol;
    out.warnings.emplace_back(kMeshAreaWarning);
  };
  if (b == nullptr) {
    if (!out.exact) {
      out.tolerance = tol;
      out.warnings.emplace_back(kTessellationWarning);
    } else {
      mark_mesh_area();
    }
    return out;
  }
  out.b = b->geometry;
  // Without primitives on both sides there is no distance, but centre distance and angle still
  // follow from the geometry.
  if (!a.primitives.empty() && !b->primitives.empty()) {
    const PrimitiveBvh ha = build_primitive_bvh(a.primitives);
    const PrimitiveBvh hb = build_primitive_bvh(b->primitives);
    const std::vector<DistanceCandidate> found = nearest_primitive_pairs(ha, hb, tol);
    if (!found.empty()) {
      Answer answer{found.front().distance, found.front().point_a, found.front().point_b};
      if (both_exact) answer = refine_answer(a, *b, found, tol, out);
      // delta comes from the final points, so a touching pair with value 0 can still show a tiny
      // delta.
      out.distance = DistanceResult{answer.value, answer.point_a, answer.point_b, answer.point_b - answer.point_a};
    }
  }
  const auto ca = entity_centre(a.geometry);
  const auto cb = entity_centre(b->geometry);
  if (ca && cb) out.center_distance = distance(*ca, *cb);
  out.angle = entity_angle(a.geometry, b->geometry);
  if (both_exact) mark_mesh_area();
  // Tested this late because refine_answer may have cleared exact for two exact entities.
  if (!out.exact) out.tolerance = tol;
  if (!both_exact) out.warnings.emplace_back(kTessellationWarning);
  return out;
}

std::string measurement_json(const Measurement& m, bool pretty) {
  base::json::Writer w(base::json::WriteOptions{pretty, nullptr});
  w.begin_object();
  w.key("exact");
  w.boolean(m.exact);
  w.key("method");
  w.string(m.method);
  write_number(w, "tolerance", m.tolerance);
  w.key("a");
  write_geometry(w, m.a);
  if (m.b) {
    w.key("b");
    write_geometry(w, *m.b);
  }
  if (m.distance) {
    w.key("distance");
    w.begin_object();
    w.key("value");
    w.f64(m.distance->value);
    w.key("pointA");
    write_point(w, m.distance->point_a);
    w.key("pointB");
    write_point(w, m.distance->point_b);
    w.key("delta");
    write_vector(w, m.distance->delta);
    w.end_object();
  }
  write_number(w, "centerDistance", m.center_distance);
  if (m.angle) {
    w.key("angle");
    w.begin_object();
    w.key("degrees");
    w.f64(m.angle->degrees);
    w.key("supplement");
    w.f64(m.angle->supplement);
    w.key("between");
    w.string(m.angle->between);
    w.end_object();
  }
  // Written even when empty, unlike the optional members above.
  w.key("warnings");
  w.begin_array();
  for (const std::string& text : m.warnings) w.string(text);
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

}  // namespace vantorel::core::check
