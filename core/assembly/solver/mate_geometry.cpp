/*
 * Turns the relation that a mate demands between planes, axes, points and circles into residual
 * rows, numbers that become zero when the relation holds. References are first moved into assembly
 * space by their component's pose; check_mate_geometry then puts the pair in a canonical order and
 * hands it to the function for the mate type, which therefore need not handle mirrored pairs such
 * as point and plane. Rows that compare directions are multiplied by `scale` so that they weigh
 * like the rows measured in length. Normals and directions are taken to be unit vectors; the
 * formulas are not distances or cosines otherwise. Combinations without a formula yield an error
 * sentence.
 */
#include "core/assembly/solver/mate_geometry.hpp"

#include <cmath>

#include "base/checked.hpp"
#include "core/assembly/solver/tolerances.hpp"

namespace vantorel::core::assembly::solver {
namespace {

using base::Err;

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

// These four return null for any other kind. The pointer leads into `g` and must not outlive it.
const MatePlane* as_plane(const MateGeometry& g) { return std::get_if<MatePlane>(&g.kind); }
const MateAxis* as_axis(const MateGeometry& g) { return std::get_if<MateAxis>(&g.kind); }
const MatePoint* as_point(const MateGeometry& g) { return std::get_if<MatePoint>(&g.kind); }
const MateCircle* as_circle(const MateGeometry& g) { return std::get_if<MateCircle>(&g.kind); }

// A circle counts as a line through its axis, so a round edge can be mated with a cylinder as
// another axis would be.
bool is_line(const MateGeometry& g) { return as_axis(g) != nullptr || as_circle(g) != nullptr; }

// The line of an axis or a circle: through its point or centre along its
// direction or normal.
struct Line {
  Vec3 point;
  Vec3 direction;
};
// Requires is_line(g): for a plane or a point std::get throws.
Line line_of(const MateGeometry& g) {
  if (const MateAxis* axis = as_axis(g)) return {axis->point, axis->direction};
  const MateCircle& circle = std::get<MateCircle>(g.kind);
  return {circle.centre, circle.normal};
}

// The direction of a plane, axis or circle; points have none.
std::optional<Vec3> direction_of(const MateGeometry& g) {
  if (const MatePlane* plane = as_plane(g)) return plane->normal;
  if (const MateAxis* axis = as_axis(g)) return axis->direction;
  if (const MateCircle* circle = as_circle(g)) return circle->normal;
  return std::nullopt;
}

// Planes first, points last; axes and circles keep their order.
int canonical_rank(const MateGeometry& g) {
  if (as_plane(g) != nullptr) return 0;
  if (as_point(g) != nullptr) return 2;
  return 1;
}

// Holds references, so it is valid only as long as the geometries passed to canonical_order.
struct Ordered {
  const MateGeometry& a;
  const MateGeometry& b;
};
Ordered canonical_order(const MateGeometry& a, const MateGeometry& b) {
  // Swaps only on a strictly higher rank. A point and a plane become plane and point, while two
  // planes stay as given, which matters because their distance is signed along the first normal.
  if (canonical_rank(a) > canonical_rank(b)) return {b, a};
  return {a, b};
}

std::string type_word(MateType type) { return mate_type_name(type); }

std::string unsupported(MateType type, const MateGeometry& a, const MateGeometry& b) {
  return type_word(type) + " mate between a " + kind_name(a) + " and a " + kind_name(b) +
         " is not supported";
}

// For offsets that are already lengths and need no scaling.
void push(Rows& rows, const Vec3& w) { push_scaled(rows, w, 1.0); }

// Rows of two lines that coincide: parallel directions, B's point on A's line.
void push_concentric_lines(Rows& rows, const Line& a, const Line& b, double scale) {
  // The cross product vanishes for equal and for opposite directions, so the sense of the lines is
  // left free.
  push_scaled(rows, cross(a.direction, b.direction), scale);
  // The length of this vector is the distance of the point from the line. For an axis along z
  // through the origin and the point (3, 4, 7) it is (4, −3, 0), length 5; the 7 along the axis
  // does not count, so sliding stays free.
  push(rows, cross(b.point - a.point, a.direction));
}

RowsOrError coincident_rows(const MateGeometry& a, const MateGeometry& b, bool flip, double scale) {
  const double s = flip ? -1.0 : 1.0;
  Rows rows;
  if (const MatePlane* pa = as_plane(a)) {
    if (const MatePlane* pb = as_plane(b)) {
      // Zero when the normals are opposed, as on two faces in contact; with flip they must point
      // the same way.
      push_scaled(rows, pa->normal + s * pb->normal, scale);
      rows.push_back(dot(pb->point - pa->point, pa->normal));
    } else if (const MateAxis* ab = as_axis(b)) {
      // A line lies in the plane when it is perpendicular to the normal and one of its points is
      // in the plane.
      rows.push_back(scale * dot(ab->direction, pa->normal));
      rows.push_back(dot(ab->point - pa->point, pa->normal));
    } else if (const MateCircle* cb = as_circle(b)) {
      // The circle's normal may point either way along the plane's, so flip plays no part here.
      push_scaled(rows, cross(cb->normal, pa->normal), scale);
      rows.push_back(dot(cb->centre - pa->point, pa->normal));
    } else {
      // Plane, axis and circle have been ruled out, so `b` is a point.
      rows.push_back(dot(as_point(b)->point - pa->point, pa->normal));
    }
    return rows;
  }
  // Two circles must share their centre as well as their axis. This has to come before the general
  // line case, which would leave them free to slide apart along the axis.
  if (const MateCircle* ca = as_circle(a)) {
    if (const MateCircle* cb = as_circle(b)) {
      push_scaled(rows, cross(ca->normal, cb->normal), scale);
      push(rows, cb->centre - ca->centre);
      return rows;
    }
    if (const MatePoint* pb = as_point(b)) {
      // The point goes to the centre of the circle, not onto its rim or just anywhere on its axis.
      push(rows, pb->point - ca->centre);
      return rows;
    }
  }
  if (is_line(a) && is_line(b)) {
    push_concentric_lines(rows, line_of(a), line_of(b), scale);
    return rows;
  }
  // What remains is a point for `b`: the canonical order puts points last, and the pairs of two
  // lines have returned. `a` is then an axis or a point, since a circle with a point was handled
  // above.
  const MatePoint& pb = std::get<MatePoint>(b.kind);
  if (const MateAxis* aa = as_axis(a)) {
    push(rows, cross(pb.point - aa->point, aa->direction));
  } else {
    push(rows, pb.point - std::get<MatePoint>(a.kind).point);
  }
  return rows;
}

// A circle is treated purely as its axis here, so a point mated with it may slide along that axis,
// whereas a coincident mate would fix it at the centre.
RowsOrError concentric_rows(const MateGeometry& a, const MateGeometry& b, double scale) {
  Rows rows;
  if (as_plane(a) != nullptr || as_plane(b) != nullptr) return Err(unsupported(MateType::kConcentric, a, b));
  if (is_line(a)) {
    const Line la = line_of(a);
    if (is_line(b)) {
      push_concentric_lines(rows, la, line_of(b), scale);
    } else {
      push(rows, cross(as_point(b)->point - la.point, la.direction));
    }
    return rows;
  }
  // `a` is neither plane nor line, so it is a point, and by the canonical order `b` is one too.
  push(rows, as_point(b)->point - as_point(a)->point);
  return rows;
}

// One length row |w| − v, or the three components of w when v is zero (the
// length has no derivative there).
void push_distance(Rows& rows, const Vec3& w, double value) {
  // For w = (3, 4, 0) a value of 2 gives the single row 5 − 2 = 3, while a value of zero gives the
  // rows 3, 4 and 0.
  if (std::abs(value) >= kZeroDistance) {
    rows.push_back(length(w) - value);
  } else {
    push(rows, w);
  }
}

RowsOrError distance_rows(const MateGeometry& a, const MateGeometry& b, double value, bool flip,
                          double scale) {
  const double s = flip ? -1.0 : 1.0;
  Rows rows;
  if (const MatePlane* pa = as_plane(a)) {
    if (const MatePlane* pb = as_plane(b)) {
      push_scaled(rows, pa->normal + s * pb->normal, scale);
      // Signed along the normal of the first plane: a value of −3 puts B's plane 3 behind it.
      // Swapping two planes therefore changes the meaning of the sign.
      rows.push_back(dot(pb->point - pa->point, pa->normal) - value);
    } else if (const MateAxis* ab = as_axis(b)) {
      rows.push_back(scale * dot(ab->direction, pa->normal));
      rows.push_back(dot(ab->point - pa->point, pa->normal) - value);
    } else if (const MatePoint* qb = as_point(b)) {
      rows.push_back(dot(qb->point - pa->point, pa->normal) - value);
    } else {
      // A circle is left over here. Unlike a coincident mate, a distance mate has no form for a
      // plane and a circle.
      return Err(unsupported(MateType::kDistance, a, b));
    }
    return rows;
  }
  if (is_line(a)) {
    const Line la = line_of(a);
    if (is_line(b)) {
      const Line lb = line_of(b);
      // The lines must be parallel first; otherwise the distance below would depend on which point
      // of B's line is taken.
      push_scaled(rows, cross(la.direction, lb.direction), scale);
      push_distance(rows, cross(lb.point - la.point, la.direction), value);
    } else {
      push_distance(rows, cross(as_point(b)->point - la.point, la.direction), value);
    }
    return rows;
  }
  push_distance(rows, as_point(b)->point - as_point(a)->point, value);
  return rows;
}

RowsOrError angle_rows(const MateGeometry& a, const MateGeometry& b, double value, bool flip,
                       double scale) {
  const std::optional<Vec3> da = direction_of(a);
  const std::optional<Vec3> db = direction_of(b);
  if (!da || !db) return Err(unsupported(MateType::kAngle, a, b));
  const Vec3 ua = *da;
  // Reversing B's direction turns an angle θ into 180° − θ.
  const Vec3 ub = (flip ? -1.0 : 1.0) * *db;
  const double theta = value * kDegreesToRadians;
  Rows rows;
  // The derivative of the cosine is the sine, so close to 0° and 180° this row would have almost
  // no gradient at its own solution. A threshold is needed because the sine of 180° comes out near
  // 1e-16 in floating point, not as zero.
  if (std::abs(std::sin(theta)) >= kZeroSine) {
    rows.push_back(scale * (dot(ua, ub) - std::cos(theta)));
  } else if (std::cos(theta) > 0.0) {
    push_scaled(rows, ua - ub, scale);
  } else {
    push_scaled(rows, ua + ub, scale);
  }
  return rows;
}

RowsOrError direction_rows(MateType type, const MateGeometry& a, const MateGeometry& b, double scale) {
  const std::optional<Vec3> da = direction_of(a);
  const std::optional<Vec3> db = direction_of(b);
  if (!da || !db) return Err(unsupported(type, a, b));
  Rows rows;
  // Parallel takes three rows and accepts either sense. Perpendicular is the only other type the
  // dispatcher sends here and needs a single cosine row.
  if (type == MateType::kParallel) {
    push_scaled(rows, cross(*da, *db), scale);
  } else {
    rows.push_back(scale * dot(*da, *db));
  }
  return rows;
}

// An axis is a cylinder only if it carries a radius; one without it has no surface to touch and
// counts as no match for a tangent mate. Spheres and points are told apart in the same way.
const MateAxis* as_cylinder(const MateGeometry& g) {
  const MateAxis* axis = as_axis(g);
  return axis != nullptr && axis->radius ? axis : nullptr;
}
const MatePoint* as_sphere(const MateGeometry& g) {
  const MatePoint* point = as_point(g);
  return point != nullptr && point->radius ? point : nullptr;
}

RowsOrError tangent_rows(const MateGeometry& a, const MateGeometry& b, bool flip, double scale) {
  const double s = flip ? -1.0 : 1.0;
  // Outside contact adds the radii, inside contact (flip) takes their difference.
  const auto contact = [flip](double ra, double rb) { return flip ? std::abs(ra - rb) : ra + rb; };
  Rows rows;
  if (const MatePlane* pa = as_plane(a)) {
    if (const MateAxis* cb = as_cylinder(b)) {
      rows.push_back(scale * dot(cb->direction, pa->normal));
      // The axis stays one radius away from the plane, on the side the normal points to, or with
      // flip on the other. For radius 4 the signed distance must be +4 or −4.
      rows.push_back(dot(cb->point - pa->point, pa->normal) - s * *cb->radius);
      return rows;
    }
    if (const MatePoint* sb = as_sphere(b)) {
      rows.push_back(dot(sb->point - pa->point, pa->normal) - s * *sb->radius);
      return rows;
    }
  } else if (const MateAxis* ca = as_cylinder(a)) {
    if (const MateAxis* cb = as_cylinder(b)) {
      // Two cylinders touch along a line, so their axes must also be parallel; a cylinder and a
      // sphere need only the distance below.
      push_scaled(rows, cross(ca->direction, cb->direction), scale);
      rows.push_back(length(cross(cb->point - ca->point, ca->direction)) - contact(*ca->radius, *cb->radius));
      return rows;
    }
    if (const MatePoint* sb = as_sphere(b)) {
      rows.push_back(length(cross(sb->point - ca->point, ca->direction)) - contact(*ca->radius, *sb->radius));
      return rows;
    }
  } else if (const MatePoint* sa = as_sphere(a)) {
    if (const MatePoint* sb = as_sphere(b)) {
      rows.push_back(length(sb->point - sa->point) - contact(*sa->radius, *sb->radius));
      return rows;
    }
  }
  // Reached by pairs without a formula, such as two planes or an axis without a radius.
  return Err(std::string("tangent needs a cylinder or sphere face and a plane, cylinder or sphere (got a ") +
             kind_name(a) + " and a " + kind_name(b) + ")");
}

}  // namespace

MateGeometry MateGeometry::transformed(const Pose& pose) const {
  return std::visit(
      [&pose](const auto& g) -> MateGeometry {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, MatePlane>) {
          // Points take the whole pose, but normals and directions are only rotated, since a
          // translation does not change where they point.
          return {MatePlane{pose.apply(g.point), rotate(pose.rotation, g.normal)}};
        } else if constexpr (std::is_same_v<G, MateAxis>) {
          // The initialisers follow the member order, in which the radius comes first here and
          // last in MateCircle. Radii are copied unchanged because a pose is rigid.
          return {MateAxis{g.radius, pose.apply(g.point), rotate(pose.rotation, g.direction)}};
        } else if constexpr (std::is_same_v<G, MatePoint>) {
          return {MatePoint{g.radius, pose.apply(g.point)}};
        } else {
          return {MateCircle{pose.apply(g.centre), rotate(pose.rotation, g.normal), g.radius}};
        }
      },
      kind);
}

const char* kind_name(const MateGeometry& geometry) {
  // Indexed by the variant's alternative, so the names must stay in the order in which the variant
  // lists its kinds.
  static constexpr const char* kNames[] = {"plane", "axis", "point", "circle"};
  return kNames[geometry.kind.index()];
}

MateGeometry place_reference(const std::vector<Pose>& placements, std::size_t index,
                             const MateGeometry& geometry) {
  return geometry.transformed(base::checked_at(placements, index));
}

std::vector<MateGeometry> place_references(
    const std::vector<Pose>& placements,
    const std::vector<std::pair<std::size_t, MateGeometry>>& references) {
  // One result for each reference in the same order, so callers can match them by position.
  // Several references may name the same component.
  std::vector<MateGeometry> out;
  out.reserve(references.size());
  for (const auto& [index, geometry] : references) out.push_back(place_reference(placements, index, geometry));
  return out;
}

void push_scaled(Rows& rows, const Vec3& w, double k) {
  rows.push_back(k * w.x);
  rows.push_back(k * w.y);
  rows.push_back(k * w.z);
}

// The number of rows depends on the type, the kinds and whether the value counts as zero or
// straight, not on the placements, so the row layout stays the same while components move.
RowsOrError check_mate_geometry(MateType type, const MateGeometry& a, const MateGeometry& b,
                                double value, bool flip, double scale) {
  const Ordered o = canonical_order(a, b);
  switch (type) {
    case MateType::kCoincident:
      return coincident_rows(o.a, o.b, flip, scale);
    case MateType::kConcentric:
      return concentric_rows(o.a, o.b, scale);
    case MateType::kDistance:
      return distance_rows(o.a, o.b, value, flip, scale);
    case MateType::kAngle:
      return angle_rows(o.a, o.b, value, flip, scale);
    case MateType::kParallel:
    case MateType::kPerpendicular:
      return direction_rows(type, o.a, o.b, scale);
    case MateType::kTangent:
      return tangent_rows(o.a, o.b, flip, scale);
    // Types that need more than two references or do not describe a static position end here;
    // symmetric and width mates have their own functions below.
    default:
      return Err(type_word(type) + " mates have no two-primitive geometric form");
  }
}

// Splits a limit mate in two: the rows that must hold regardless of the range, such as parallel
// faces, and the measured distance or angle, which is left to be compared with the range
// elsewhere.
base::Result<LimitGeometry, std::string> check_limit_geometry(MateType type, const MateGeometry& a,
                                                              const MateGeometry& b, bool flip,
                                                              double scale) {
  if (type == MateType::kAngle) {
    // Without reordering: the flip reverses the given b.
    const std::optional<Vec3> da = direction_of(a);
    const std::optional<Vec3> db = direction_of(b);
    if (!da || !db) {
      // Ordered only for the message, so that it names the pair in the same order as the errors of
      // check_mate_geometry.
      const Ordered o = canonical_order(a, b);
      return Err(unsupported(type, o.a, o.b));
    }
    const Vec3 ub = (flip ? -1.0 : 1.0) * *db;
    // Rounding can push the product of two unit vectors slightly past 1, for example to 1 + 2e-16,
    // and acos would then return NaN.
    const double c = std::fmin(std::fmax(dot(*da, ub), -1.0), 1.0);
    // No rows, because an angle limit demands nothing beyond the range. The result lies between 0
    // and 180 degrees, and flip turns 30 into 150.
    return LimitGeometry{{}, std::acos(c) * kRadiansToDegrees};
  }
  if (type != MateType::kDistance) return Err(type_word(type) + " mates cannot be limits");
  const Ordered o = canonical_order(a, b);
  const double s = flip ? -1.0 : 1.0;
  LimitGeometry out;
  if (const MatePlane* pa = as_plane(o.a)) {
    if (const MatePlane* pb = as_plane(o.b)) {
      // From here on the pairs and formulas match distance_rows and should be changed together
      // with them, except that no value is subtracted.
      push_scaled(out.rows, pa->normal + s * pb->normal, scale);
      // Signed, so a range may include positions on both sides of the first plane. Distances from
      // lines and between points, further down, are lengths and cannot be negative.
      out.measured = dot(pb->point - pa->point, pa->normal);
    } else if (const MateAxis* ab = as_axis(o.b)) {
      out.rows.push_back(scale * dot(ab->direction, pa->normal));
      out.measured = dot(ab->point - pa->point, pa->normal);
    } else if (const MatePoint* qb = as_point(o.b)) {
      out.measured = dot(qb->point - pa->point, pa->normal);
    } else {
      return Err(unsupported(type, o.a, o.b));
    }
    return out;
  }
  if (is_line(o.a)) {
    const Line la = line_of(o.a);
    if (is_line(o.b)) {
      const Line lb = line_of(o.b);
      push_scaled(out.rows, cross(la.direction, lb.direction), scale);
      out.measured = length(cross(lb.point - la.point, la.direction));
    } else {
      out.measured = length(cross(as_point(o.b)->point - la.point, la.direction));
    }
    return out;
  }
  out.measured = length(as_point(o.b)->point - as_point(o.a)->point);
  return out;
}

// Mirrors `a` in the plane `c` and demands that `b` coincide with the image. The pair is not
// reordered, since apart from an axis with a circle both must be of the same kind.
RowsOrError check_symmetric(const MateGeometry& a, const MateGeometry& b, const MateGeometry& c,
                            double scale) {
  const MatePlane* plane = as_plane(c);
  if (plane == nullptr) {
    return Err(std::string("the symmetry reference 'c' must be a plane (got a ") + kind_name(c) + ")");
  }
  const auto mirror_point = [plane](const Vec3& x) {
    // Goes twice the signed distance back through the plane: for the plane z = 0 the point (1, 2,
    // 5) becomes (1, 2, −5).
    return x - (2.0 * dot(x - plane->point, plane->normal)) * plane->normal;
  };
  const auto mirror_direction = [plane](const Vec3& u) {
    // A direction has no position, so the plane's point drops out and only the part along the
    // normal is reversed.
    return u - (2.0 * dot(u, plane->normal)) * plane->normal;
  };
  Rows rows;
  if (as_point(a) != nullptr && as_point(b) != nullptr) {
    push(rows, as_point(b)->point - mirror_point(as_point(a)->point));
    return rows;
  }
  if (const MatePlane* pa = as_plane(a); pa != nullptr && as_plane(b) != nullptr) {
    const MatePlane& pb = *as_plane(b);
    // The mirrored normal must match in sense as well, so the two faces have to be true mirror
    // images. Lines, below, use a cross product and accept either sense.
    push_scaled(rows, pb.normal - mirror_direction(pa->normal), scale);
    rows.push_back(dot(pb.point - mirror_point(pa->point), pb.normal));
    return rows;
  }
  if (is_line(a) && is_line(b)) {
    const Line la = line_of(a);
    const Line lb = line_of(b);
    push_scaled(rows, cross(lb.direction, mirror_direction(la.direction)), scale);
    // Measured across the line, so the two reference points need not be mirror images of each
    // other, only the lines.
    push(rows, cross(lb.point - mirror_point(la.point), lb.direction));
    return rows;
  }
  return Err(std::string("symmetric mates need two points, two planes or two axes (got a ") + kind_name(a) +
             " and a " + kind_name(b) + ")");
}

RowsOrError check_width(const MateGeometry& a, const MateGeometry& b, const MateGeometry& c,
                        const MateGeometry& d, double scale) {
  // The first reference that is not a plane, in the order a, b, c, d, is the one named in the
  // error.
  for (const MateGeometry* g : {&a, &b, &c, &d}) {
    if (as_plane(*g) == nullptr) {
      return Err(std::string("width mates need four planar faces (got a ") + kind_name(*g) + ")");
    }
  }
  const MatePlane& pa = *as_plane(a);
  const MatePlane& pb = *as_plane(b);
  const MatePlane& pc = *as_plane(c);
  const MatePlane& pd = *as_plane(d);
  Rows rows;
  // The normal of `a` stands for the slot and that of `c` for the tab; b and d contribute only
  // their points.
  push_scaled(rows, cross(pa.normal, pc.normal), scale);
  // Middle of the tab minus middle of the slot, measured along the slot's normal. With slot faces
  // at 0 and 10 and tab faces at 2 and 6 the row is 4 − 5 = −1, and the tab has to move by +1.
  rows.push_back(0.5 * (dot(pa.normal, pc.point) + dot(pa.normal, pd.point)) -
                 0.5 * (dot(pa.normal, pa.point) + dot(pa.normal, pb.point)));
  return rows;
}

}  // namespace vantorel::core::assembly::solver
