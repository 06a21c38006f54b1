// Placements are affine maps p ↦ R·p + t kept as row-major 4 × 4 arrays (the
// skin station's layout). In a path sweep R is the running frame: the product
// of the turns of the arcs and corners passed so far, and the profile at a
// path point Q is placed by p ↦ R·(p − P0) + Q, P0 the path's start.
#include "kernel/api/skin/sweep_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "base/number_text.hpp"
#include "kernel/api/tolerances.hpp"

namespace vantorel::kernel::api::skin {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Degrees per radian. It turns angles into text for the refusals and sets the 15° station step on
// arcs.
constexpr double kDegrees = 57.29577951308232;

using Rotation = std::array<double, 9>;  // row-major
using Transform = std::array<double, 16>;

constexpr Rotation kIdentity3{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The product a·b applies b first and then a, so a later turn has to stand on the left of the
// frame it adds to.
Rotation multiply(const Rotation& a, const Rotation& b) {
  Rotation m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  return m;
}

Vector3 apply(const Rotation& m, const Vector3& v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// Right-handed rotation about the unit axis u by phi (Rodrigues).
Rotation rotation_about(const Vector3& u, double phi) {
  // The matrix is a rotation only when u has unit length, so callers divide their axis by its
  // magnitude first.
  const double c = std::cos(phi), s = std::sin(phi), k = 1.0 - c;
  const double x = u.x, y = u.y, z = u.z;
  return {x * x * k + c,     x * y * k - z * s, x * z * k + y * s,
          x * y * k + z * s, y * y * k + c,     y * z * k - x * s,
          x * z * k - y * s, y * z * k + x * s, z * z * k + c};
}

Transform affine(const Rotation& r, const Vector3& t) {
  return {r[0], r[1], r[2], t.x, r[3], r[4], r[5], t.y, r[6], r[7], r[8], t.z, 0, 0, 0, 1};
}

// The profile with frame r placed at q, relative to the path start p0.
Transform placement(const Rotation& r, const Point3& p0, const Point3& q) {
  // The translation q − R·p0 is what sends p0 exactly to q. With a quarter turn about z, p0 = (1,
  // 0, 0) and q = (2, 3, 0), R·p0 is (0, 1, 0) and t is (2, 2, 0), so p0 lands on (2, 3, 0).
  return affine(r, q - Point3::from_vec(apply(r, p0.to_vec())));
}

Transform multiply(const Transform& a, const Transform& b) {
  Transform m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      m[r * 4 + c] = sum;
    }
  return m;
}

// Projection along x onto the plane through b with normal w.
Transform mitre(const Vector3& x, const Vector3& w, const Point3& b) {
  // A point p slides along x by ((b − p)·w)/(x·w), so x must not lie in the plane. For a corner
  // from +x to +y at b = (2, 0, 0), w is (1, 1, 0)/√2 and the point (2, 0.5, 0.5) moves by −0.5 to
  // (1.5, 0.5, 0.5).
  const double xw = core::dot(x, w);
  const double xs[3] = {x.x, x.y, x.z}, ws[3] = {w.x, w.y, w.z};
  Transform m{};
  for (int r = 0; r < 3; ++r) {
    // The linear part is I − x·wᵀ/(x·w). It flattens along x and so is not a rotation, which is
    // why the result goes into a station but not into the running frame.
    for (int c = 0; c < 3; ++c) m[r * 4 + c] = (r == c ? 1.0 : 0.0) - xs[r] * ws[c] / xw;
    m[r * 4 + 3] = xs[r] * core::dot(b.to_vec(), w) / xw;
  }
  m[15] = 1.0;
  return m;
}

std::string parallel_path_text(const Point3& at) {
  return "with orientation \"fixed\" the path must not run parallel to the profile plane (at " +
         core::coordinates_text(at) + "); use \"frenet\"";
}

Vector3 unit_area(const Loop& outer) {
  const Vector3 a = loop_centre_and_area(outer).second;
  return a / core::magnitude(a);
}

// The distance from p to the boundary of the loop, exact on lines and arcs,
// along 64 chords on a cubic.
double distance_to_loop(const Loop& loop, const Point3& p) {
  auto to_chord = [&](const Point3& a, const Point3& b) {
    const Vector3 ab = b - a;
    const double length2 = core::dot(ab, ab);
    // The clamp holds the foot between the chord's ends, and a chord of zero length falls back to
    // the distance from a.
    const double f = length2 > 0.0 ? std::clamp(core::dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return core::distance(p, a + ab * f);
  };
  double nearest = std::numeric_limits<double>::infinity();
  for (const Segment3& segment : loop) {
    double d = std::numeric_limits<double>::infinity();
    if (const auto* line = std::get_if<LineSegment>(&segment)) {
      d = to_chord(line->start, line->end);
    } else if (const auto* arc = std::get_if<ArcSegment>(&segment)) {
      const std::optional<ArcFrame> f = arc_through_three_points(arc->start, arc->mid, arc->end);
      // The ends are measured first: they are the answer when p's angle falls outside the arc, and
      // also when the three points give no circle.
      d = std::min(core::distance(p, arc->start), core::distance(p, arc->end));
      if (f) {
        // The offset from the centre is split into a part along the arc's normal and a part in its
        // plane. The first is the height above the plane, the second gives the angle and the
        // radial gap.
        const Vector3 r = p - f->centre;
        const double along = core::dot(r, f->normal);
        const Vector3 in_plane = r - f->normal * along;
        double phi = std::atan2(core::dot(in_plane, f->y_axis), core::dot(in_plane, f->x_axis));
        // atan2 answers in −π to π while the arc's angle is counted from 0 at its start, so
        // negative angles move up by a full turn. Without this, points beside the second half of a
        // circle would count as off the arc.
        if (phi < 0.0) phi += kTwoPi;
        if (phi <= f->angle)
          d = std::min(d, std::hypot(along, core::magnitude(in_plane) - f->radius));
      }
    } else {
      const std::vector<Point3> points = sample_segment(segment, 64);
      for (std::size_t i = 1; i < points.size(); ++i)
        d = std::min(d, to_chord(points[i - 1], points[i]));
    }
    nearest = std::min(nearest, d);
  }
  return nearest;
}

// The distance from p to the region the (planar) outer loop encloses: 0
// inside it, else to its boundary.
double distance_to_region(const Loop& outer, const Point3& p) {
  const auto [centre, area] = loop_centre_and_area(outer);
  // The sign of n does not matter here: it cancels in the foot, and the height is used through abs
  // and hypot.
  const Vector3 n = area / core::magnitude(area);
  const double off_plane = core::dot(p - centre, n);
  const Point3 foot = p - n * off_plane;
  // Crossings of a ray from the foot through the loop's closed polygon of
  // chords (64 per curved piece), in the plane's own axes: each corner is
  // shared by the two chords that meet there, so a ray through a corner
  // counts it once.
  const Vector3 u = core::normalize(std::abs(n.x) < 0.9 ? core::cross(n, Vector3(1, 0, 0))
                                                        : core::cross(n, Vector3(0, 1, 0)));
  // u is built from a world axis well away from n, so the cross product cannot come out near zero.
  // n and u are perpendicular unit vectors, which makes v a unit vector too.
  const Vector3 v = core::cross(n, u);
  std::vector<Point3> corners;
  for (const Segment3& segment : outer) {
    std::vector<Point3> points =
        sample_segment(segment, std::holds_alternative<LineSegment>(segment) ? 1 : 64);
    // The last sample of a piece is the first of the next one and is dropped. The modulo in the
    // loop below closes the polygon from the last corner to the first.
    corners.insert(corners.end(), points.begin(), points.end() - 1);
  }
  bool inside = false;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point3& a = corners[i];
    const Point3& b = corners[(i + 1) % corners.size()];
    const double ay = core::dot(a - foot, v), by = core::dot(b - foot, v);
    // A chord counts only when its ends lie on different sides of the ray's line, with zero taken
    // as the lower side. Chords parallel to the ray are skipped too, so by − ay below is never
    // zero.
    if ((ay > 0.0) == (by > 0.0)) continue;
    const double ax = core::dot(a - foot, u), bx = core::dot(b - foot, u);
    // The crossing's u coordinate must be positive to lie on the ray. From the centre of a unit
    // square the two crossings are at u = 0.5 and u = −0.5; the first alone flips the flag, and
    // the foot is inside.
    if (ax + (bx - ax) * (0.0 - ay) / (by - ay) > 0.0) inside = !inside;
  }
  if (inside) return std::abs(off_plane);
  // Height and in-plane distance are perpendicular and combine by Pythagoras. For a disc of radius
  // 3 in x = 0 and the point (40, 10, 0), the height is 40 and the foot is 7 past the rim, giving
  // 40.608.
  return std::hypot(off_plane, distance_to_loop(outer, foot));
}

// The refusal of a profile that does not cross the path's start, within the
// share of the path's scale; none when it does.
std::optional<std::string> off_path_start(const Loop& outer, const Point3& start, double scale) {
  // Holes are not passed in, so a path that starts in the hole of a ring still crosses the
  // profile.
  const double off = distance_to_region(outer, start);
  if (off <= kProfileAtStartShare * scale) return std::nullopt;
  return "the profile does not cross the path's start: it lies " + base::fixed_number(off, 3) +
         " mm from " + core::coordinates_text(start) +
         "; place the profile at the start of the path";
}

// Four parallel lists with one entry per station. Adding through add() keeps them equally long,
// which finish relies on when it reads arcs by the index of transforms.
struct Stations {
  std::vector<Transform> transforms;
  std::vector<bool> breaks;
  std::vector<double> params;
  std::vector<std::optional<SkinArcStretch>> arcs;
  void add(const Transform& t, bool brk, double param,
           std::optional<SkinArcStretch> arc = std::nullopt) {
    transforms.push_back(t);
    breaks.push_back(brk);
    params.push_back(param);
    arcs.push_back(std::move(arc));
  }
};

base::Result<SkinPlan, std::string> finish(const std::vector<Loop>& loops, Stations stations,
                                           bool closed) {
  SkinPlan plan;
  // The stations all carry the same loops as drawn; the transform alone tells them apart.
  for (std::size_t k = 0; k < stations.transforms.size(); ++k) {
    SkinStation station;
    station.loops = loops;
    station.transform = stations.transforms[k];
    station.along_arc = stations.arcs[k];
    plan.stations.push_back(std::move(station));
  }
  plan.breaks = std::move(stations.breaks);
  plan.params = std::move(stations.params);
  plan.closed = closed;
  // The plan is checked after breaks, params and closed are filled in, so both path and helix
  // plans pass the same check before they leave.
  if (auto checked = check_skin_plan(plan); !checked) return base::Err(std::move(checked.error()));
  return plan;
}

// A path segment with its start filled in, its length, and its directions of travel at the start
// and at the end. On a line the two directions agree.
struct PathPiece {
  Segment3 segment;
  Vector3 t_in, t_out;
  double length;
};

base::Result<SkinPlan, std::string> path_plan(const PlanarProfile& profile,
                                              const SweepSegments& path,
                                              SweepOrientation orientation) {
  if (path.segments.empty()) return base::Err(std::string("sweep path has no segments"));
  // The scale is the largest distance of a path point from the world origin, and at least 1, so
  // tolerances grow with the coordinates. An arc counts with its end, not with its through point.
  double scale = 1.0;
  auto widen = [&](const Point3& p) {
    const double m = core::magnitude(p.to_vec());
    if (!std::isnan(m)) scale = std::max(scale, m);
  };
  widen(path.start);
  for (const PathSegment3& s : path.segments)
    widen(std::holds_alternative<PathLineTo>(s) ? std::get<PathLineTo>(s).to
                                                : std::get<PathArcTo>(s).to);
  const double len_tol = kShortPathPieceShare * scale, gap_tol = kPathGapShare * scale;

  std::vector<PathPiece> pieces;
  // Path segments store no start of their own; q carries the end of the previous one forward.
  Point3 q = path.start;
  for (std::size_t i = 0; i < path.segments.size(); ++i) {
    Segment3 segment = LineSegment{q, q};
    if (const auto* line = std::get_if<PathLineTo>(&path.segments[i]))
      segment = LineSegment{q, line->to};
    else {
      const auto& arc = std::get<PathArcTo>(path.segments[i]);
      segment = ArcSegment{q, arc.through, arc.to};
    }
    const double length = segment_length(segment);
    // Written as a negation so that a NaN length is refused as well. Later steps divide by lengths
    // and need real tangents.
    if (!(length > len_tol))
      return base::Err("path segment " + std::to_string(i) +
                       " has zero length (or is a degenerate arc)");
    const auto [t_in, t_out] = segment_end_tangent(segment);
    pieces.push_back({segment, t_in, t_out, length});
    q = std::holds_alternative<LineSegment>(segment) ? std::get<LineSegment>(segment).end
                                                     : std::get<ArcSegment>(segment).end;
  }
  const std::size_t n = pieces.size();
  const bool closed = core::distance(q, path.start) <= gap_tol;

  std::vector<bool> corner(n, false);
  // A closed path has one more join, from the last piece back to the first. The empty path was
  // refused above, so n − 1 cannot wrap around.
  const std::size_t joins = closed ? n : n - 1;
  for (std::size_t i = 0; i < joins; ++i) {
    const std::size_t j = (i + 1) % n;
    const double angle =
        std::acos(std::clamp(core::dot(pieces[i].t_out, pieces[j].t_in), -1.0, 1.0));
    if (angle <= kTangentJoinAngle) continue;
    // The first station is the profile exactly as drawn, with no mitre, so a corner there could
    // not be built.
    if (closed && i == n - 1)
      return base::Err(std::string("a closed path must join tangentially at its start"));
    if (std::holds_alternative<ArcSegment>(pieces[i].segment) ||
        std::holds_alternative<ArcSegment>(pieces[j].segment))
      return base::Err("path segments " + std::to_string(i) + " and " + std::to_string(j) +
                       " meet at a " + base::fixed_number(angle * kDegrees, 1) +
                       "° corner; corners are only allowed between two lines (make the arc "
                       "tangent)");
    // Close to a reversal x + y shrinks towards zero, and so does x·w, the cosine of half the
    // turn. Stopping short of it keeps the divisions for the bisector and the mitre away from
    // zero.
    if (angle > 3.12413936106985)
      return base::Err("path segments " + std::to_string(i) + " and " + std::to_string(j) +
                       " reverse direction");
    // The mark belongs to the join after piece i. It is set only between two lines, so the arc
    // branch below need not look at it.
    corner[i] = true;
  }

  auto loops = profile_loops(profile, pieces[0].t_in);
  if (!loops) return base::Err(std::move(loops.error()));
  const Vector3 profile_normal = unit_area(loops->front());
  const bool fixed = orientation == SweepOrientation::Fixed;
  // Every station moves the profile relative to the path's start: a profile
  // elsewhere would be swept along a copy of the path moved by its offset.
  if (auto off = off_path_start(loops->front(), path.start, scale))
    return base::Err(std::move(*off));
  // Turning with the path keeps the profile's slant to it: a profile leaning
  // on the first piece would be swept as a slanted, thinner section.
  const double lean = std::acos(std::clamp(core::dot(pieces[0].t_in, profile_normal), -1.0, 1.0));
  // Fixed orientation is exempt because there the profile is carried parallel to itself and may
  // stand at a slant.
  if (!fixed && lean > kSquareProfileAngle)
    return base::Err("the profile leans " + base::fixed_number(lean * kDegrees, 1) +
                     "° off square to the path at its start " + core::coordinates_text(path.start) +
                     "; draw it on a plane normal to the path there");
  // The dot product is the sine of the angle between the path and the profile plane, so the limit
  // of 0.01 is about 0.57°.
  auto runs_parallel = [&](const Vector3& t) {
    return std::abs(core::dot(t, profile_normal)) < 0.01;
  };

  Stations stations;
  // Station 0 leaves the profile in place. Pieces below add stations for their ends and not for
  // their starts, which the previous station already covers.
  stations.add(affine(kIdentity3, {0, 0, 0}), true, 0.0);
  const Point3 p0 = path.start;
  double travelled = 0.0;
  // The frame holds the turns completed before the current piece. Fixed orientation never changes
  // it and places with the identity instead.
  Rotation frame = kIdentity3;
  for (std::size_t i = 0; i < n; ++i) {
    const PathPiece& piece = pieces[i];
    // A line keeps its direction, so one test covers it. On an arc the direction changes, and its
    // stations are tested again one by one.
    if (fixed && runs_parallel(piece.t_in))
      return base::Err(parallel_path_text(segment_point_at(piece.segment, 0.0)));
    if (const auto* line = std::get_if<LineSegment>(&piece.segment)) {
      travelled += piece.length;
      // Without a corner, or without turning, the section at the end of a line is the plain
      // profile moved there.
      if (!corner[i] || fixed) {
        stations.add(placement(fixed ? kIdentity3 : frame, p0, line->end), true, travelled);
        continue;
      }
      const Vector3 x = piece.t_out, y = pieces[(i + 1) % n].t_in;
      // w is the unit normal of the plane that halves the corner; it makes equal angles with the
      // arriving and the leaving direction.
      const Vector3 w = (x + y) / core::magnitude(x + y);
      // The section is placed first, with the frame that still faces along x, and then slid along
      // x into the bisecting plane. The frame must therefore not be turned until this station is
      // stored.
      stations.add(multiply(mitre(x, w, line->end), placement(frame, p0, line->end)), true,
                   travelled);
      // The length of the cross product is the sine of the turn. It is not zero here, since joins
      // below the tangent limit and near reversals are already sorted out.
      const Vector3 axis = core::cross(x, y);
      frame = multiply(rotation_about(axis / core::magnitude(axis),
                                      std::acos(std::clamp(core::dot(x, y), -1.0, 1.0))),
                       frame);
      continue;
    }
    const auto& arc = std::get<ArcSegment>(piece.segment);
    const ArcFrame f = *arc_through_three_points(arc.start, arc.mid, arc.end);
    // Steps are at most about 15°, with at least two per arc: 90° gives 6, 20° gives 2, and 10° is
    // raised from 1 to 2. The slack stops rounding from adding a step when the angle is a multiple
    // of 15°.
    const std::size_t count = std::max<std::size_t>(
        2, static_cast<std::size_t>(std::ceil(f.angle * kDegrees / 15.0 - kStepCountSlack)));
    // Counting starts at 1 because the arc's start is the station stored last.
    for (std::size_t m = 1; m <= count; ++m) {
      const double phi = f.angle * static_cast<double>(m) / static_cast<double>(count);
      const Point3 at = f.centre + (f.x_axis * std::cos(phi) + f.y_axis * std::sin(phi)) * f.radius;
      // This is the derivative of the position by phi divided by the radius, hence a unit vector
      // that the parallel test can use directly.
      const Vector3 tangent = f.x_axis * -std::sin(phi) + f.y_axis * std::cos(phi);
      Transform t;
      if (fixed) {
        if (runs_parallel(tangent)) return base::Err(parallel_path_text(at));
        t = placement(kIdentity3, p0, at);
      } else {
        // The turn is measured from the arc's start and applied to the frame as it was there, so
        // rounding does not build up from station to station.
        t = placement(multiply(rotation_about(f.normal, phi), frame), p0, at);
      }
      // The stations inside the arc sample the stretch; its end says how
      // the skin builds it exactly.
      std::optional<SkinArcStretch> stretch;
      // The flag tells a turning stretch from one that is merely translated.
      if (m == count) stretch = SkinArcStretch{f, !fixed};
      // Stations inside the arc are not breaks. Their params divide the arc length evenly, which
      // fits because the angle is divided evenly too.
      stations.add(t, m == count,
                   travelled + static_cast<double>(m) * piece.length / static_cast<double>(count),
                   stretch);
    }
    travelled += piece.length;
    // The frame moves on once, by the whole arc, after its stations have used the old value.
    if (!fixed) frame = multiply(rotation_about(f.normal, f.angle), frame);
  }

  if (closed) {
    const Transform& last = stations.transforms.back();
    const Transform identity = affine(kIdentity3, {0, 0, 0});
    double worst = 0.0;
    // The bottom row is constant, so the first 12 entries are enough: nine for the turn and three
    // for the shift. Coming back to the start point does not settle the turn, since turns about
    // different axes can leave a twist.
    for (int k = 0; k < 12; ++k) worst = std::max(worst, std::abs(last[k] - identity[k]));
    if (!(worst <= kClosedSweepShare * scale))
      return base::Err(std::string(
          "the closed path does not bring the profile back to its start orientation (the path "
          "must be planar)"));
  }
  return finish(*loops, std::move(stations), closed);
}

base::Result<SkinPlan, std::string> helix_plan(const PlanarProfile& profile, const SweepHelix& h,
                                               SweepOrientation orientation) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The comparisons are negated so that NaN is refused too. Infinite turns pass here and are
  // caught by the next check.
  if (!(h.radius > 0.0 && h.pitch > 0.0 && h.turns > 0.0 && h.pitch != inf && h.radius != inf))
    return base::Err("helix radius, pitch and turns must be positive (r=" +
                     base::plain_number(h.radius) + ", pitch=" + base::plain_number(h.pitch) +
                     ", turns=" + base::plain_number(h.turns) + ")");
  // The limit also bounds the plan: 200 turns at 24 steps make 4801 stations.
  if (h.turns > 200.0)
    return base::Err("at most 200 helix turns (got " + base::plain_number(h.turns) + ")");
  const double axis_length = core::magnitude(h.axis);
  if (!std::isfinite(axis_length) || axis_length <= kTinyLength)
    return base::Err(std::string("helix axis must be non-zero"));
  const Vector3 a = h.axis / axis_length;
  // The part along the axis is removed, so the direction need not be square to it: about z, (1, 0,
  // 1) acts as (1, 0, 0).
  const Vector3 radial = h.start_direction - a * core::dot(h.start_direction, a);
  const double radial_length = core::magnitude(radial);
  if (!std::isfinite(radial_length) || radial_length <= kTinyLength)
    return base::Err(std::string("helix start direction must not be along the axis"));
  const Vector3 x = radial / radial_length;
  const double hand = h.left_handed ? -1.0 : 1.0;
  // A left-handed helix flips y and so turns the other way, while it still climbs along +a.
  const Vector3 y = core::cross(a, x) * hand;
  // Rise per radian, because point and tangent take the angle as their parameter.
  const double rise = h.pitch / kTwoPi;
  auto point = [&](double t) {
    return h.origin + (x * std::cos(t) + y * std::sin(t)) * h.radius + a * (t * rise);
  };
  // The derivative of point. Its length is not 1, so users divide by the magnitude.
  auto tangent = [&](double t) {
    return x * (-h.radius * std::sin(t)) + y * (h.radius * std::cos(t)) + a * rise;
  };

  const Vector3 t0 = tangent(0.0);
  auto loops = profile_loops(profile, t0 / core::magnitude(t0));
  if (!loops) return base::Err(std::move(loops.error()));

  double low = inf, high = -inf, nearest_axis = inf;
  for (const Loop& loop : *loops)
    for (const Point3& p : loop_samples(loop)) {
      // Each sample is split into its height along the axis and its distance from it. The heights
      // give the room a turn needs, the distances show whether the profile reaches the axis.
      const Vector3 d = p - h.origin;
      const double along = core::dot(d, a);
      if (!std::isnan(along)) {
        low = std::min(low, along);
        high = std::max(high, along);
      }
      const double off_axis = core::magnitude(d - a * along);
      if (!std::isnan(off_axis)) nearest_axis = std::min(nearest_axis, off_axis);
    }
  const double extent = high - low;
  // Equality is refused as well: a profile 1.0 tall with a pitch of 1.0 would touch itself one
  // turn later.
  if (h.pitch <= extent)
    return base::Err("the profile is " + base::fixed_number(extent, 3) +
                     " tall along the helix axis but the pitch is " +
                     base::fixed_number(h.pitch, 3) + "; consecutive turns would overlap");
  if (nearest_axis < kAxisClearanceShare * h.radius)
    return base::Err(std::string(
        "the profile reaches the helix axis; make the helix radius larger than the profile"));

  // 24 steps per turn, so 15° or less between stations. 2 turns give 48 steps and 49 stations;
  // 0.01 turns would give one step and is raised to 2.
  const std::size_t n =
      std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(24.0 * h.turns)));
  // Unrolled, one turn is the long side of a right triangle with the circumference and the pitch
  // as legs.
  const double length = std::hypot(kTwoPi * h.radius, h.pitch) * h.turns;
  Vector3 profile_normal = loop_centre_and_area(loops->front()).second;
  const double normal_length = core::magnitude(profile_normal);
  profile_normal = std::isfinite(normal_length) && normal_length > kTinyLength
                       ? profile_normal / normal_length
                       : a;
  Stations stations;
  for (std::size_t k = 0; k <= n; ++k) {
    const double theta = kTwoPi * h.turns * static_cast<double>(k) / static_cast<double>(n);
    Transform t;
    if (orientation == SweepOrientation::Frenet) {
      // A screw motion about the axis line through the origin point: turn about that line, then
      // climb by theta·rise. Where the profile lies does not enter. With pitch 2, a quarter turn
      // about z takes (5, 0, 0) to (0, 5, 0.5).
      const Rotation g = rotation_about(a, hand * theta);
      t = affine(g, h.origin.to_vec() + a * (theta * rise) - apply(g, h.origin.to_vec()));
    } else {
      const Vector3 d = tangent(theta);
      if (std::abs(core::dot(d / core::magnitude(d), profile_normal)) < 0.01)
        return base::Err(std::string(
            "with orientation \"fixed\" the helix runs parallel to the profile plane; use "
            "\"frenet\""));
      // Subtracting point(0) makes the first station the identity, so the profile moves from where
      // it was drawn.
      t = affine(kIdentity3, point(theta) - point(0.0));
    }
    // A break comes after every 24 steps and at both ends. 1.5 turns give 36 steps with breaks at
    // 0, 24 and 36.
    stations.add(t, k == 0 || k == n || k % 24 == 0,
                 static_cast<double>(k) * length / static_cast<double>(n));
  }
  // A positive pitch keeps the end away from the start, so a helix is never closed.
  return finish(*loops, std::move(stations), false);
}

}  // namespace

std::optional<std::string> helix_start_refusal(const PlanarProfile& profile, const SweepHelix& h) {
  const Vector3 a = core::normalize(h.axis);
  const Vector3 radial = h.start_direction - a * core::dot(h.start_direction, a);
  const double radial_length = core::magnitude(radial);
  // These cases return no refusal here because helix_plan names them in its own words.
  if (!std::isfinite(radial_length) || radial_length <= kTinyLength || !(h.turns > 0.0) ||
      !(h.radius > 0.0) || !std::isfinite(h.radius))
    return std::nullopt;
  const Vector3 x = radial / radial_length;
  const Vector3 y = core::cross(a, x) * (h.left_handed ? -1.0 : 1.0);
  const Point3 start = h.origin + x * h.radius;
  // Where the outline lies, whichever way it turns.
  auto outer = profile_loop_to_segments(profile.plane, profile.outer);
  if (!outer || outer->empty()) return std::nullopt;
  const double turned = kTwoPi * h.turns;
  // The helix's end is needed only for the scale, so that the tolerance grows with the coordinates
  // as it does for a path.
  const Point3 end =
      h.origin + (x * std::cos(turned) + y * std::sin(turned)) * h.radius + a * (h.turns * h.pitch);
  double scale = 1.0;
  for (const Point3& p : {h.origin, start, end}) {
    const double m = core::magnitude(p.to_vec());
    if (!std::isnan(m)) scale = std::max(scale, m);
  }
  return off_path_start(*outer, start, scale);
}

base::Result<SkinPlan, std::string> sweep_plan(const PlanarProfile& profile,
                                               const SweepCurve& curve,
                                               SweepOrientation orientation) {
  // SweepCurve has two alternatives, so whatever is not a path is a helix and the get below cannot
  // fail on a valid variant.
  if (const auto* path = std::get_if<SweepSegments>(&curve))
    return path_plan(profile, *path, orientation);
  return helix_plan(profile, std::get<SweepHelix>(curve), orientation);
}

}  // namespace vantorel::kernel::api::skin
