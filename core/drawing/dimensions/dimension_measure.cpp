// Measurement by kind. Notation: for 2-D vectors u × v = u.x·v.y − u.y·v.x;
// "unit(v)" is v normalised, (1, 0) for a zero vector; a segment's ends
// are a (first) and b (second).
#include "core/drawing/dimensions/dimension_measure.hpp"

#include <cmath>
#include <numbers>

namespace vantorel::core::drawing {

namespace {

using Measured = base::Result<ResolvedDimension, std::string>;

double cross(PlanePoint u, PlanePoint v) { return u.x * v.y - u.y * v.x; }
double dot(PlanePoint u, PlanePoint v) { return u.x * v.x + u.y * v.y; }
double length(PlanePoint v) { return std::hypot(v.x, v.y); }

// The negated test also sends a NaN length to (1, 0), so the division runs only for a length above
// zero.
PlanePoint unit(PlanePoint v) {
  const double l = length(v);
  if (!(l > 0.0)) return {1.0, 0.0};
  return {v.x / l, v.y / l};
}

// The word carries its article because the messages put it straight after "got", as in "(got a
// line)". Whatever is neither a point nor a segment is called a circle, so a further alternative
// would need its own test here.
std::string_view geometry_word(const RefGeometry& g) {
  if (std::holds_alternative<RefPoint>(g)) return "a point";
  if (std::holds_alternative<RefSegment>(g)) return "a line";
  return "a circle";
}

std::string_view kind_word(DrawingDimensionKind kind) { return spelling(kind); }

// The end of `s` nearer to `q`: the second only when strictly nearer.
PlanePoint nearer_end(const RefSegment& s, PlanePoint q) {
  return length(s.b - q) < length(s.a - q) ? s.b : s.a;
}

// Of p1 and p2 the one farther from q: p1 only when strictly farther.
PlanePoint farther_end(PlanePoint p1, PlanePoint p2, PlanePoint q) { return length(p1 - q) > length(p2 - q) ? p1 : p2; }

// A point, a circle's centre, or a segment's midpoint.
PlanePoint representative(const RefGeometry& g) { return ref_anchor_point(g); }

// A point or centre; a segment's end nearer to `q`.
PlanePoint point_towards(const RefGeometry& g, PlanePoint q) {
  if (const auto* s = std::get_if<RefSegment>(&g)) return nearer_end(*s, q);
  return representative(g);
}

// Settles two points and a direction first, then takes the distance between the points along that
// direction. From (0, 0) to (30, 40) this gives 30 horizontally, 40 vertically and 50 as linear.
// The text stays empty until resolve_dimension fills it.
Measured measure_linear(const Dimension& d, const std::vector<RefGeometry>& refs) {
  ResolvedDimension r;
  r.shape = DimensionShape::kLinear;
  bool direction_set = false;
  if (refs.size() == 1) {
    const auto* s = std::get_if<RefSegment>(&refs[0]);
    if (!s) {
      return base::Err("a " + std::string(kind_word(d.kind)) + " dimension needs two points or one straight edge (got " +
                       std::string(geometry_word(refs[0])) + ")");
    }
    r.a = s->a;
    r.b = s->b;
  } else if (refs.size() == 2) {
    const auto* s0 = std::get_if<RefSegment>(&refs[0]);
    const auto* s1 = std::get_if<RefSegment>(&refs[1]);
    bool parallel = false;
    if (d.kind == DrawingDimensionKind::kLinear && s0 && s1) {
      const PlanePoint d0 = unit(s0->b - s0->a);
      const PlanePoint d1 = unit(s1->b - s1->a);
      // The lengths are tested because unit turns a zero-length edge into (1, 0), which would pass
      // as parallel to a horizontal one. The absolute value lets the edges run in opposite
      // directions.
      if (length(s0->b - s0->a) > 0.0 && length(s1->b - s1->a) > 0.0 && std::fabs(cross(d0, d1)) < kParallelLinear) {
        parallel = true;
        // Measuring along the first edge's normal makes the choice of ends irrelevant to the
        // value: from (0, 0) to (-5, 20) along (0, 1) is still 20.
        r.dir = {-d0.y, d0.x};
        r.a = s0->a;
        r.b = s1->a;
        direction_set = true;
      }
    }
    if (!parallel) {
      // The order matters: the first point is chosen against the second reference's midpoint or
      // centre, the second against the point just found. Edges (0, 0)-(0, 10) and (20, 10)-(30,
      // 10) give (25, 10), then (0, 10), then (20, 10).
      const PlanePoint q = representative(refs[1]);
      r.a = point_towards(refs[0], q);
      r.b = point_towards(refs[1], r.a);
    }
  } else {
    return base::Err("a " + std::string(kind_word(d.kind)) + " dimension takes 1 or 2 refs (got " +
                     std::to_string(refs.size()) + ")");
  }
  if (d.kind == DrawingDimensionKind::kHorizontal) {
    r.dir = {1, 0};
  } else if (d.kind == DrawingDimensionKind::kVertical) {
    r.dir = {0, 1};
  } else if (!direction_set) {
    r.dir = unit(r.b - r.a);
  }
  r.value = std::fabs(dot(r.dir, r.b - r.a));
  // Points that are far apart still fail when they differ only across the direction, as (5, 0) and
  // (5, 10) do horizontally. The negation refuses NaN too.
  if (!(r.value > kMinMeasuredLength)) {
    return base::Err(std::string("the two points coincide along the measuring direction"));
  }
  return r;
}

Measured measure_radial(const Dimension& d, const std::vector<RefGeometry>& refs) {
  const std::string word(kind_word(d.kind));
  if (refs.size() != 1) return base::Err(word + " dimensions take exactly one ref");
  const auto* c = std::get_if<RefCircle>(&refs[0]);
  if (!c) {
    return base::Err(word + " dimensions need a circle or arc seen along its axis (got " +
                     std::string(geometry_word(refs[0])) + ")");
  }
  ResolvedDimension r;
  r.shape = DimensionShape::kRadial;
  r.a = c->center;
  // Not a position in the view: x carries the radius, which stays 5 when the value is a diameter
  // of 10.
  r.b = {c->radius, 0};
  r.value = d.kind == DrawingDimensionKind::kDiameter ? 2 * c->radius : c->radius;
  return r;
}

Measured measure_angle(const Dimension& d, const std::vector<RefGeometry>& refs) {
  // Both pointers stay null unless there are exactly two references, so refs is not indexed past
  // its end and one message covers a wrong count and a wrong type.
  const RefSegment* s0 = refs.size() == 2 ? std::get_if<RefSegment>(&refs[0]) : nullptr;
  const RefSegment* s1 = refs.size() == 2 ? std::get_if<RefSegment>(&refs[1]) : nullptr;
  if (!s0 || !s1) return base::Err(std::string("angle dimensions need two straight edges"));
  const PlanePoint d0 = unit(s0->b - s0->a);
  const PlanePoint d1 = unit(s1->b - s1->a);
  const double denominator = cross(d0, d1);
  if (!(std::fabs(denominator) >= kParallelAngle)) return base::Err(std::string("the two edges are parallel"));
  // Walks from the first edge's start to the crossing of the two infinite lines. For (2, 0)-(10,
  // 0) and (0, 2)-(0, 10) the step is -2 / 1, which leads to (0, 0).
  const PlanePoint v = s0->a + (cross(s1->a - s0->a, d1) / denominator) * d0;
  PlanePoint u0 = unit(farther_end(s0->a, s0->b, v) - v);
  PlanePoint u1 = unit(farther_end(s1->a, s1->b, v) - v);
  if (d.position) {
    const PlanePoint q = unit(PlanePoint{(*d.position)[0], (*d.position)[1]} - v);
    for (PlanePoint* u : {&u0, &u1}) {
      // Reverses a ray that points away from the position, unless it lies nearly square to it.
      // With rays at 0° and 30° and a position straight below the vertex, the first has dot 0 and
      // stays; the second has dot -0.5 and cross 0.866, so it turns and the angle becomes 150°.
      if (dot(q, *u) < 0 && std::fabs(cross(q, *u)) < 0.9) *u = -1.0 * *u;
    }
  }
  const double theta = std::atan2(cross(u0, u1), dot(u0, u1)) * 180.0 / std::numbers::pi;
  ResolvedDimension r;
  r.shape = DimensionShape::kAngular;
  r.value = std::fabs(theta);
  r.a = v;
  // A negative angle swaps the rays, so that the counter-clockwise sweep from b to dir covers the
  // value.
  r.b = theta >= 0 ? u0 : u1;
  r.dir = theta >= 0 ? u1 : u0;
  return r;
}

Measured measure_ordinate(const Dimension& d, const std::vector<RefGeometry>& refs) {
  if (refs.size() != 2) return base::Err(std::string("ordinate dimensions take refs [origin, point]"));
  const PlanePoint q = representative(refs[1]);
  const PlanePoint origin = point_towards(refs[0], q);
  const PlanePoint point = point_towards(refs[1], origin);
  ResolvedDimension r;
  r.shape = DimensionShape::kOrdinate;
  r.a = origin;
  r.b = point;
  r.dir = d.axis == DimensionAxis::kY ? PlanePoint{0, 1} : PlanePoint{1, 0};
  // The sign is kept and no minimum length applies, so a point may lie behind the origin or level
  // with it.
  r.value = dot(r.dir, point - origin);
  return r;
}

}  // namespace

base::Result<ResolvedDimension, std::string> measure_dimension(const Dimension& d, const std::vector<RefGeometry>& refs) {
  switch (d.kind) {
    case DrawingDimensionKind::kLinear:
    case DrawingDimensionKind::kHorizontal:
    case DrawingDimensionKind::kVertical:
      return measure_linear(d, refs);
    case DrawingDimensionKind::kRadius:
    case DrawingDimensionKind::kDiameter:
      return measure_radial(d, refs);
    case DrawingDimensionKind::kAngle:
      return measure_angle(d, refs);
    // Leaves the switch for the return below it, so that every path returns a measurement.
    case DrawingDimensionKind::kOrdinate:
      break;
  }
  return measure_ordinate(d, refs);
}

DimensionResult drawn_dimension_result(const Dimension& d, const ResolvedDimension& r) {
  return DimensionResult{d.id, r.value, dimension_text_line(r.text), std::nullopt};
}

// Without a value there is no composed text, so the dimension's own text is reported, or an empty
// one.
DimensionResult failed_dimension_result(const Dimension& d, std::string error) {
  return DimensionResult{d.id, std::nullopt, d.text.value_or(""), std::move(error)};
}

}  // namespace vantorel::core::drawing
