#include "core/drawing/projection/outlines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "base/checked.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection {

namespace {

// One outline: its points, their probes, and what it is seen as, a
// circle's centre (a model point) and radius where it lies on one.
struct SilhouetteChain {
  std::vector<Point3> points;
  std::vector<Point3> probes;
  EdgeShape shape = EdgeShape::Curve;
  Point3 center;
  double radius = 0.0;
};

constexpr double kPi = 3.141592653589793;

bool degenerate(double length) { return !(length > kDegenerateLength) || !std::isfinite(length); }

// The unit vector along v, or `fallback` when v has no usable length.
Vector3 unit_or(const Vector3& v, const Vector3& fallback) {
  const double len = magnitude(v);
  return degenerate(len) ? fallback : v / len;
}

struct PairHash {
  std::size_t operator()(std::uint64_t key) const noexcept {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }
};

// The crossing segments of one face: pairs of crossing-point indices.
struct Crossings {
  std::vector<Point3> points;
  std::vector<std::pair<std::size_t, std::size_t>> segments;
};

Crossings find_crossings(const SmoothFace& face, const std::vector<double>& facing) {
  Crossings out;
  std::unordered_map<std::uint64_t, std::size_t, PairHash> by_edge;
  for (const auto& tri : face.triangles) {
    const double f[3] = {base::checked_at(facing, tri[0]), base::checked_at(facing, tri[1]),
                         base::checked_at(facing, tri[2])};
    const bool s[3] = {f[0] > 0.0, f[1] > 0.0, f[2] > 0.0};
    if (s[0] == s[1] && s[1] == s[2]) continue;
    std::size_t found[3];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      const int l = (k + 1) % 3;
      if (s[k] == s[l]) continue;
      std::uint32_t lo = tri[k], hi = tri[l];
      double flo = f[k], fhi = f[l];
      if (hi < lo) {
        std::swap(lo, hi);
        std::swap(flo, fhi);
      }
      const std::uint64_t key = (static_cast<std::uint64_t>(lo) << 32) | hi;
      const auto it = by_edge.find(key);
      std::size_t index;
      if (it != by_edge.end()) {
        index = it->second;
      } else {
        const Point3& plo = base::checked_at(face.vertices, lo);
        const Point3& phi = base::checked_at(face.vertices, hi);
        const double t = flo / (flo - fhi);
        index = out.points.size();
        out.points.push_back(plo + (phi - plo) * t);
        by_edge.emplace(key, index);
      }
      found[count++] = index;
    }
    if (count == 2 && found[0] != found[1]) out.segments.push_back({found[0], found[1]});
  }
  return out;
}

// Joins the segments into chains, starting at free ends first.
std::vector<std::vector<std::size_t>> join_chains(const Crossings& crossings) {
  std::vector<std::vector<std::size_t>> listed(crossings.points.size());
  for (std::size_t s = 0; s < crossings.segments.size(); ++s) {
    listed[crossings.segments[s].first].push_back(s);
    listed[crossings.segments[s].second].push_back(s);
  }
  // Ascending by construction: the points are numbered 0 … n−1.
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < listed.size(); ++p)
    if (listed[p].size() == 1) starts.push_back(p);
  for (std::size_t p = 0; p < listed.size(); ++p)
    if (!listed[p].empty()) starts.push_back(p);

  std::vector<char> used(crossings.segments.size(), 0);
  const auto next_unused = [&](std::size_t point) -> std::optional<std::size_t> {
    for (std::size_t s : listed[point])
      if (!used[s]) return s;
    return std::nullopt;
  };
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t start : starts) {
    std::optional<std::size_t> seg = next_unused(start);
    if (!seg) continue;
    std::vector<std::size_t> chain{start};
    std::size_t current = start;
    while (seg) {
      used[*seg] = 1;
      const auto& [a, b] = crossings.segments[*seg];
      current = (a == current) ? b : a;
      chain.push_back(current);
      seg = next_unused(current);
    }
    if (chain.size() >= 2) chains.push_back(std::move(chain));
  }
  return chains;
}

std::optional<SilhouetteChain> shape_cylinder(const std::vector<Point3>& q, const CylinderSurface& c,
                                              Vector3 d, double h) {
  const Vector3 w = unit_or(cross(c.axis, d), {1.0, 0.0, 0.0});
  double t_lo = kInf, t_hi = -kInf, side_sum = 0.0;
  for (const Point3& p : q) {
    const double t = dot(p - c.center, c.axis);
    t_lo = std::min(t_lo, t);
    t_hi = std::max(t_hi, t);
    side_sum += dot(p - c.center, w);
  }
  if (!(t_hi - t_lo > kMinAxialExtent)) return std::nullopt;
  const double s = side_sum >= 0.0 ? 1.0 : -1.0;
  SilhouetteChain out;
  out.shape = EdgeShape::Line;
  for (int k = 0; k <= kGeneratorSegments; ++k) {
    const double t = t_lo + k * (t_hi - t_lo) / kGeneratorSegments;
    const Point3 p = c.center + w * (s * c.radius) + c.axis * t;
    out.points.push_back(p);
    out.probes.push_back(p + w * (s * h));
  }
  return out;
}

// An outline on a circle of the view (centre c, radius r, in the plane
// through c square to D) drawn through points spaced evenly over the turn
// its crossings cover: moved onto the circle one by one they may step back
// a little where the mesh's crossings zigzag, and a step back is covered by
// the step before it, breaking the outline. `outward` is +1 where the face
// lies inside the circle (its probes go out), -1 where it lies outside.
void even_circle(SilhouetteChain& c, Vector3 d, double h, double outward) {
  const std::size_t n = c.points.size();
  if (n < 2) return;
  const Vector3 x = unit_or(c.points.front() - c.center - d * dot(c.points.front() - c.center, d),
                            {1.0, 0.0, 0.0});
  const Vector3 y = cross(d, x);
  std::vector<double> turn(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    const Vector3 w = c.points[i] - c.center;
    double a = std::atan2(dot(w, y), dot(w, x));
    while (a - turn[i - 1] > kPi) a -= 2.0 * kPi;
    while (a - turn[i - 1] < -kPi) a += 2.0 * kPi;
    turn[i] = a;
  }
  const auto [lo, hi] = std::ranges::minmax(turn);
  const bool closed =
      magnitude(c.points.front() - c.points.back()) <= kDegenerateLength || hi - lo >= 2.0 * kPi;
  double from = turn.back() >= turn.front() ? lo : hi, to = turn.back() >= turn.front() ? hi : lo;
  if (closed) from = 0.0, to = turn.back() >= 0.0 ? 2.0 * kPi : -2.0 * kPi;
  const int segments = std::max(
      8, static_cast<int>(std::ceil(kGeneratorSegments * std::abs(to - from) / (2.0 * kPi))));
  c.points.clear();
  c.probes.clear();
  for (int k = 0; k <= segments; ++k) {
    const double a = k == segments && closed ? from : from + (to - from) * k / segments;
    const Vector3 u = x * std::cos(a) + y * std::sin(a);
    c.points.push_back(c.center + u * c.radius);
    c.probes.push_back(c.center + u * (c.radius + outward * h));
  }
}

// A ball's rim is the circle of its radius about its centre in every view.
SilhouetteChain shape_sphere(const std::vector<Point3>& q, const SphereSurface& sp, Vector3 d, double h) {
  SilhouetteChain out;
  out.shape = EdgeShape::Circle;
  out.center = sp.center;
  out.radius = sp.radius;
  for (const Point3& p : q) {
    const Vector3 e = p - sp.center;
    const Vector3 u = unit_or(e - d * dot(e, d), {1.0, 0.0, 0.0});
    const Point3 rim = sp.center + u * sp.radius;
    out.points.push_back(rim);
    out.probes.push_back(rim + u * h);
  }
  even_circle(out, d, h, 1.0);
  return out;
}

// The outline of a ring's tube. With A the axis, e the unit radial direction
// of a point about it and phi its angle round the tube, the normal is
// n = cos(phi)·e + sin(phi)·A and the outline is where n·D = 0: at each e
// the two normals ±(b·e − a·A)/|…| with a = e·D, b = A·D. Each crossing is
// moved to the nearer of them on its own meridian, so the points lie on the
// torus's outline. Seen along the axis (b = ±1) the outline is the circles
// of radius R + r and |R − r|; seen square to it (b = 0) it is the tube's
// circles where e·D = 0 (the meridians facing the viewer, exact circles of
// radius r) and the top and bottom circles (phi = ±90°, seen edge-on as
// straight lines), which cross, so a chain is cut where it passes from one
// to the other, each run ending on their crossing; at a slant it is a curve.
enum class TorusBranch : std::uint8_t { Curve, Meridian, Parallel };

struct TorusPoint {
  Point3 at;
  Vector3 normal;  // of the torus, away from its tube's centre circle
  TorusBranch branch = TorusBranch::Curve;
  Vector3 radial;     // e of the meridian it lies on
  double side = 0.0;  // the sign of sin(phi) on a parallel, of e·w on a meridian
  // On a parallel, the sign of e·D: its near and far halves both project
  // onto one straight line, and turn back on it where they meet.
  double half = 0.0;
};

// Seen square to the axis: the point of the meridian square to the line of
// sight nearest q, and of the parallel at phi = ±90° on q's own meridian.
std::array<TorusPoint, 2> torus_branch_points(const Point3& q, const TorusSurface& t, Vector3 d) {
  const Vector3 w = q - t.center;
  const Vector3 e = unit_or(w - t.axis * dot(w, t.axis), cross(t.axis, d));
  const Vector3 u = unit_or(q - (t.center + e * t.major), e);  // cos(phi)·e + sin(phi)·A
  const Vector3 e0 = unit_or(e - d * dot(e, d), e);
  const double c = dot(u, e), sn = dot(u, t.axis);
  const Vector3 u0 = unit_or(e0 * c + t.axis * sn, e0);
  const double up = sn >= 0.0 ? 1.0 : -1.0;
  TorusPoint meridian{
      t.center + e0 * t.major + u0 * t.minor, u0, TorusBranch::Meridian, e0, 0.0, 0.0};
  meridian.side = dot(e0, cross(t.axis, d)) >= 0.0 ? 1.0 : -1.0;
  const TorusPoint parallel{t.center + e * t.major + t.axis * (up * t.minor),
                            t.axis * up,
                            TorusBranch::Parallel,
                            e,
                            up,
                            dot(e, d) >= 0.0 ? 1.0 : -1.0};
  return {meridian, parallel};
}

TorusPoint torus_outline_point(const Point3& q, const TorusSurface& t, Vector3 d, bool across) {
  const Vector3 w = q - t.center;
  const double height = dot(w, t.axis);
  const Vector3 e = unit_or(w - t.axis * height, cross(t.axis, d));
  const Point3 tube = t.center + e * t.major;
  const Vector3 u = unit_or(q - tube, e);  // cos(phi)·e + sin(phi)·A
  TorusPoint out;
  if (across) {
    const auto [meridian, parallel] = torus_branch_points(q, t, d);
    return magnitude2(meridian.at - q) <= magnitude2(parallel.at - q) ? meridian : parallel;
  }
  const double a = dot(e, d), b = dot(t.axis, d);
  Vector3 n = unit_or(e * b - t.axis * a, e);
  if (dot(n, u) < 0.0) n = n * -1.0;
  out.at = tube + n * t.minor;
  out.normal = n;
  out.radial = e;
  return out;
}

// Whether two outline points square to the axis lie on one run: one
// branch, side and half.
bool same_run(const TorusPoint& x, const TorusPoint& y) {
  return x.branch == y.branch && x.side == y.side && x.half == y.half;
}

// Where a run of x's meets the next, of y's, square to the axis: a meridian
// meets a parallel on it, and a parallel's two halves meet square to the
// line of sight.
std::optional<Point3> runs_meet(const TorusPoint& x, const TorusPoint& y, const TorusSurface& t,
                                Vector3 d) {
  if (x.branch == y.branch && x.branch == TorusBranch::Meridian) return std::nullopt;
  if (x.branch == y.branch) {
    if (x.side != y.side) return std::nullopt;
    const Vector3 e0 = unit_or(x.radial - d * dot(x.radial, d), x.radial);
    return t.center + e0 * t.major + t.axis * (x.side * t.minor);
  }
  const TorusPoint& m = x.branch == TorusBranch::Meridian ? x : y;
  const TorusPoint& p = x.branch == TorusBranch::Meridian ? y : x;
  return t.center + m.radial * t.major + t.axis * (p.side * t.minor);
}

std::vector<SilhouetteChain> shape_torus(const std::vector<Point3>& q, const TorusSurface& t,
                                         Vector3 d, double h) {
  const double b = dot(t.axis, d);
  const bool along = std::abs(b) > kCylinderEndOn, across = std::abs(b) < kTorusAcrossSight;
  // Moved onto the outline one by one, crossings where the mesh's zigzag
  // may step back a little along it; a step back would be covered by the
  // step before and break the drawn outline, so it is left out.
  std::vector<TorusPoint> moved;
  moved.reserve(q.size());
  const auto across_sight = [&](const Vector3& v) { return v - d * dot(v, d); };
  for (const Point3& p : q) {
    TorusPoint m = torus_outline_point(p, t, d, across);
    if (moved.size() >= 2) {
      const Vector3 before = across_sight(moved.back().at - moved[moved.size() - 2].at);
      if (dot(across_sight(m.at - moved.back().at), before) < 0.0) continue;
    }
    moved.push_back(m);
  }
  if (q.size() >= 2 && q.front() == q.back() && moved.back().at != moved.front().at)
    moved.push_back(moved.front());
  if (moved.size() < 2) return {};
  const auto add = [&](SilhouetteChain& c, const Point3& p, const Vector3& n) {
    c.points.push_back(p);
    c.probes.push_back(p + n * (h * t.sense));
  };
  std::vector<SilhouetteChain> out;
  if (!across) {
    SilhouetteChain c;
    for (const TorusPoint& p : moved) add(c, p.at, p.normal);
    if (along) {
      // Every point on the outer circle, or every one on the inner.
      const bool outer = dot(moved.front().normal, moved.front().radial) >= 0.0;
      const bool one = std::ranges::all_of(
          moved, [&](const TorusPoint& p) { return (dot(p.normal, p.radial) >= 0.0) == outer; });
      if (one && (outer || t.major > t.minor)) {
        c.shape = EdgeShape::Circle;
        c.center = t.center;
        c.radius = outer ? t.major + t.minor : t.major - t.minor;
      }
    }
    out.push_back(std::move(c));
    return out;
  }
  // Square to the axis: runs of one branch and side, each ending where the
  // next begins, on the crossing of the meridian and the parallel.
  const auto same = same_run;
  const auto crossing = [&](const TorusPoint& x, const TorusPoint& y) {
    return runs_meet(x, y, t, d);
  };
  // Crossings beside where the branches meet may fall nearer the other
  // one, a point or two at a time (on a ring cut short by an end face,
  // say): such a chain stays a curve through the outline's own points. A
  // short run at the chain's end is no such point: the chain ends just past
  // a meeting (at its face's boundary), and it is a run of its own that the
  // next face's outline takes on; kept in a curve, the curve's end came
  // within the coverage tolerance of the line it left at a tangent and was
  // dropped with it.
  // Nor is a short run of a straight line between a tube's circle and the
  // line's other half: the circle touches the line at its end, where the
  // line turns back, so the run lies on the one point all three meet at
  // (drawn as a line no longer than the run's own points), and a zigzag
  // between two branches would leave the runs on either side alike.
  std::size_t shortest = moved.size(), runs = 0;
  for (std::size_t i = 0, from = 0; i <= moved.size(); ++i) {
    if (i < moved.size() && same(moved[i], moved[from])) continue;
    const auto line_end = [&](const TorusPoint& circle, const TorusPoint& other_half) {
      const TorusPoint& run = moved[from];
      return run.branch == TorusBranch::Parallel && circle.branch == TorusBranch::Meridian &&
             other_half.branch == TorusBranch::Parallel && other_half.side == run.side &&
             other_half.half != run.half;
    };
    const bool at_line_end =
        from != 0 && i != moved.size() &&
        (line_end(moved[from - 1], moved[i]) || line_end(moved[i], moved[from - 1]));
    if (from != 0 && i != moved.size() && !at_line_end) shortest = std::min(shortest, i - from);
    ++runs;
    from = i;
  }
  if (runs > 1 && shortest < kTorusRunPoints) {
    SilhouetteChain c;
    for (const TorusPoint& p : moved) add(c, p.at, p.normal);
    out.push_back(std::move(c));
    return out;
  }
  std::size_t start = 0;
  std::optional<Point3> lead;  // the crossing the run starts on
  for (std::size_t i = 1; i <= moved.size(); ++i) {
    if (i < moved.size() && same(moved[i], moved[start])) continue;
    const TorusPoint& first = moved[start];
    SilhouetteChain c;
    if (lead) add(c, *lead, first.normal);
    for (std::size_t k = start; k < i; ++k) add(c, moved[k].at, moved[k].normal);
    lead.reset();
    if (i < moved.size()) {
      lead = crossing(moved[i - 1], moved[i]);
      if (lead) add(c, *lead, moved[i - 1].normal);
    }
    if (first.branch == TorusBranch::Meridian) {
      c.shape = EdgeShape::Circle;
      c.center = t.center + first.radial * t.major;
      c.radius = t.minor;
    } else {
      c.shape = EdgeShape::Line;
    }
    if (c.points.size() >= 2) out.push_back(std::move(c));
    start = i;
  }
  return out;
}

// Leaves out the points of an outline found on a free-form face's mesh
// that step back along it in the view, by up to `back`, from the last one
// kept, walking from its first point and then from its last (its two ends
// stay): beside a face's boundary its facets' normals lean by more than
// their own width and the crossings zigzag there, and the drawn line,
// taking a step back for covered by the step before it, broke into pieces
// ending a few micrometres apart. A longer way back (a cusp of the
// outline) is kept.
void drop_step_backs(std::vector<Point3>& points, std::vector<Point3>& probes, Vector3 d,
                     double back) {
  const auto across_sight = [&](const Vector3& v) { return v - d * dot(v, d); };
  const auto one_way = [&] {
    const std::size_t n = points.size();
    if (n < 3) return;
    std::vector<Point3> kept{points.front()}, kept_probes{probes.front()};
    for (std::size_t i = 1; i < n; ++i) {
      if (kept.size() >= 2 && i + 1 < n) {
        const Vector3 before =
            unit_or(across_sight(kept.back() - kept[kept.size() - 2]), Vector3::zero());
        const double step = dot(across_sight(points[i] - kept.back()), before);
        if (step < 0.0 && -step <= back) continue;
      }
      kept.push_back(points[i]);
      kept_probes.push_back(probes[i]);
    }
    points = std::move(kept);
    probes = std::move(kept_probes);
  };
  one_way();
  std::reverse(points.begin(), points.end());
  std::reverse(probes.begin(), probes.end());
  one_way();
  std::reverse(points.begin(), points.end());
  std::reverse(probes.begin(), probes.end());
}

SilhouetteChain shape_other(const std::vector<Point3>& q, const SmoothFace& face, Vector3 d,
                            double h, double back) {
  SilhouetteChain out;
  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point3& before = q[i == 0 ? 0 : i - 1];
    const Point3& after = q[std::min(i + 1, n - 1)];
    const Vector3 t = unit_or(after - before, {1.0, 0.0, 0.0});
    const Vector3 m = unit_or(cross(t, d), Vector3::zero());
    Vector3 normal = Vector3::zero();
    double best = kInf;
    for (std::size_t k = 0; k < face.vertices.size(); ++k) {
      const double dist2 = magnitude2(face.vertices[k] - q[i]);
      if (dist2 < best) {
        best = dist2;
        normal = base::checked_at(face.normals, k);
      }
    }
    out.points.push_back(q[i]);
    out.probes.push_back(dot(m, normal) >= 0.0 ? q[i] + m * h : q[i] - m * h);
  }
  drop_step_backs(out.points, out.probes, d, back);
  return out;
}

// The longest side of a face's triangles: an outline found on its mesh
// stops short of the face's boundary by less than that.
double longest_side(const SmoothFace& face) {
  double longest = 0.0;
  for (const auto& tri : face.triangles)
    for (int k = 0; k < 3; ++k)
      longest = std::max(longest, magnitude(base::checked_at(face.vertices, tri[k]) -
                                            base::checked_at(face.vertices, tri[(k + 1) % 3])));
  return longest;
}

// Drops the points of a curved outline that lie closer than `step` in the
// view to the last one kept (the first and last always stay): the drawn
// line takes a segment that short after another for covered by it, and a
// mesh's crossings often come that close, so the outline was cut there.
void thin_out(SilhouetteChain& c, Vector3 d, double step) {
  const std::size_t n = c.points.size();
  if (n < 3) return;
  const auto seen = [&](const Vector3& v) { return magnitude(v - d * dot(v, d)); };
  std::vector<Point3> points{c.points.front()}, probes{c.probes.front()};
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (seen(c.points[i] - points.back()) < step) continue;
    points.push_back(c.points[i]);
    probes.push_back(c.probes[i]);
  }
  if (points.size() > 1 && seen(c.points.back() - points.back()) < step) {
    points.pop_back();
    probes.pop_back();
  }
  points.push_back(c.points.back());
  probes.push_back(c.probes.back());
  c.points = std::move(points);
  c.probes = std::move(probes);
}

// Whether two faces lie on one ball or one ring, so that their outlines
// run on from one into the other.
bool same_surface(const FaceSurface& a, const FaceSurface& b) {
  const auto near = [](double x, double y, double size) {
    return std::abs(x - y) <= kSameSurfaceShare * size;
  };
  if (const auto* s = std::get_if<SphereSurface>(&a)) {
    const auto* o = std::get_if<SphereSurface>(&b);
    return o != nullptr && near(s->radius, o->radius, s->radius) &&
           magnitude(s->center - o->center) <= kSameSurfaceShare * s->radius;
  }
  if (const auto* t = std::get_if<TorusSurface>(&a)) {
    const auto* o = std::get_if<TorusSurface>(&b);
    const double size = t->major + t->minor;
    return o != nullptr && near(t->major, o->major, size) && near(t->minor, o->minor, size) &&
           magnitude(t->center - o->center) <= kSameSurfaceShare * size &&
           std::abs(dot(t->axis, o->axis)) >= 1.0 - kSameSurfaceShare;
  }
  return false;
}

// The point of a ball's or ring's outline nearest q, with the direction of
// its probe (away from the face).
std::pair<Point3, Vector3> outline_point(const FaceSurface& surface, const Point3& q, Vector3 d) {
  if (const auto* s = std::get_if<SphereSurface>(&surface)) {
    const Vector3 e = q - s->center;
    const Vector3 u = unit_or(e - d * dot(e, d), {1.0, 0.0, 0.0});
    return {s->center + u * s->radius, u};
  }
  const TorusSurface& t = std::get<TorusSurface>(surface);
  const TorusPoint p = torus_outline_point(q, t, d, std::abs(dot(t.axis, d)) < kTorusAcrossSight);
  return {p.at, p.normal * t.sense};
}

// The sides of a face's mesh that only one of its triangles uses: the
// chords of the edges bounding it.
std::vector<std::array<Point3, 2>> boundary_sides(const SmoothFace& face) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
  sides.reserve(face.triangles.size() * 3);
  for (const auto& t : face.triangles)
    for (int k = 0; k < 3; ++k) sides.push_back(std::minmax(t[k], t[(k + 1) % 3]));
  std::sort(sides.begin(), sides.end());
  std::vector<std::array<Point3, 2>> out;
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i;
    while (j < sides.size() && sides[j] == sides[i]) ++j;
    if (j - i == 1)
      out.push_back({base::checked_at(face.vertices, sides[i].first),
                     base::checked_at(face.vertices, sides[i].second)});
    i = j;
  }
  return out;
}

// The point of the chords nearest q and its distance (infinite without
// chords).
std::pair<Point3, double> nearest_on_sides(std::span<const std::array<Point3, 2>> sides,
                                           const Point3& q) {
  Point3 best = q;
  double best_dist = kInf;
  for (const auto& [a, b] : sides) {
    const Vector3 ab = b - a;
    const double len2 = magnitude2(ab);
    const double t = len2 > 0.0 ? std::clamp(dot(q - a, ab) / len2, 0.0, 1.0) : 0.0;
    const Point3 on = a + ab * t;
    const double dist = magnitude(q - on);
    if (dist < best_dist) best = on, best_dist = dist;
  }
  return {best, best_dist};
}

// A ball's or ring's outline runs on across the boundaries of its faces,
// but each face's outline ends at its mesh's last crossing, short of the
// boundary: where two outlines on one surface end within a triangle's side
// of each other (on neighbouring faces, or one face's two ends), both are
// carried to the point of the outline between them. A free-form face's
// outline ending so near a ball's or ring's left over is carried to it, and
// one left over still to a cylinder's or another free-form face's that it
// runs on into tangentially. A free-form face's outline runs on only into
// a face it borders there: the faces' boundaries meet within `border` of
// the point its end goes to (a cone's long facets put every end of the
// cup's other walls, and of the drain holes in its floor, within two of
// their sides).
void close_outline_gaps(std::vector<std::vector<ProbedEdge>>& found,
                        std::span<const SmoothFace> faces, Vector3 d, double h, double min_step,
                        double border) {
  struct End {
    std::size_t face, edge;
    bool last;
    double reach;
  };
  std::vector<End> ends;
  // Of a ball or a ring, whose outline points lie on its exact outline.
  const auto exact = [&](std::size_t f) {
    return std::holds_alternative<SphereSurface>(faces[f].surface) ||
           std::holds_alternative<TorusSurface>(faces[f].surface);
  };
  for (std::size_t f = 0; f < found.size(); ++f) {
    if (std::holds_alternative<CylinderSurface>(faces[f].surface)) continue;
    double reach = -1.0;
    for (std::size_t k = 0; k < found[f].size(); ++k) {
      const ProbedEdge& e = found[f][k];
      if (magnitude(e.points.front() - e.points.back()) <= kDegenerateLength) continue;  // closed
      if (reach < 0.0) reach = kGapSides * longest_side(faces[f]);
      ends.push_back({f, k, false, reach});
      ends.push_back({f, k, true, reach});
    }
  }
  const auto point_of = [&](const End& x) -> const Point3& {
    const ProbedEdge& e = found[x.face][x.edge];
    return x.last ? e.points.back() : e.points.front();
  };
  // Each face's boundary chords, found when first asked.
  std::vector<std::optional<std::vector<std::array<Point3, 2>>>> sides_of(faces.size());
  const auto sides = [&](std::size_t f) -> const std::vector<std::array<Point3, 2>>& {
    if (!sides_of[f]) sides_of[f] = boundary_sides(faces[f]);
    return *sides_of[f];
  };
  // Whether faces f and g border each other beside q: the point of f's
  // boundary nearest q lies on g's.
  const auto border_beside = [&](std::size_t f, std::size_t g, const Point3& q) {
    const auto [on, dist] = nearest_on_sides(sides(f), q);
    return dist < kInf && nearest_on_sides(sides(g), on).second <= border;
  };
  std::vector<char> done(ends.size(), 0);
  std::vector<std::pair<std::size_t, Point3>> moves;  // end, its new point
  for (std::size_t a = 0; a < ends.size(); ++a) {
    if (done[a]) continue;
    std::optional<std::size_t> best;
    double best_gap = kInf;
    for (std::size_t b = 0; b < ends.size(); ++b) {
      if (b == a || done[b] || (ends[b].edge == ends[a].edge && ends[b].face == ends[a].face))
        continue;
      if (!same_surface(faces[ends[a].face].surface, faces[ends[b].face].surface)) continue;
      const double gap = magnitude(point_of(ends[a]) - point_of(ends[b]));
      if (gap > 0.0 && gap <= std::min(ends[a].reach, ends[b].reach) && gap < best_gap)
        best = b, best_gap = gap;
    }
    if (!best) continue;
    done[a] = done[*best] = 1;
    const Point3 mid =
        Point3::from_vec((point_of(ends[a]).to_vec() + point_of(ends[*best]).to_vec()) / 2.0);
    Point3 on = outline_point(faces[ends[a].face].surface, mid, d).first;
    // A ring seen square to its axis: where the two ends lie on different
    // runs (a tube's circle and a straight line, or a line's two halves),
    // they meet where those runs do, as the runs of one face's outline do;
    // the outline point nearest their midpoint lies on one run only, off the
    // other's end (by up to a triangle's side along the line).
    if (const auto* t = std::get_if<TorusSurface>(&faces[ends[a].face].surface);
        t != nullptr && std::abs(dot(t->axis, d)) < kTorusAcrossSight) {
      // Each end on its own run's branch: a circle's end beside the line
      // may lie nearer the line.
      const auto on_branch = [&](const End& end) {
        const std::array<TorusPoint, 2> both = torus_branch_points(point_of(end), *t, d);
        const EdgeShape shape = found[end.face][end.edge].shape;
        return shape == EdgeShape::Circle ? both[0]
               : shape == EdgeShape::Line ? both[1]
                                          : torus_outline_point(point_of(end), *t, d, true);
      };
      const TorusPoint x = on_branch(ends[a]), y = on_branch(ends[*best]);
      if (!same_run(x, y))
        if (const std::optional<Point3> meet = runs_meet(x, y, *t, d)) on = *meet;
    }
    moves.push_back({a, on});
    moves.push_back({*best, on});
  }
  // A free-form face's outline (a cone's, say) ends at its mesh's last
  // crossing too: where it ends beside a ball's or ring's end left over
  // (a weld neck's taper running into the round at its foot), it runs on to
  // that exact end, which stays.
  for (std::size_t a = 0; a < ends.size(); ++a) {
    if (done[a] || exact(ends[a].face)) continue;
    std::optional<std::size_t> best;
    double best_gap = kInf;
    for (std::size_t b = 0; b < ends.size(); ++b) {
      if (done[b] || !exact(ends[b].face)) continue;
      const double gap = magnitude(point_of(ends[a]) - point_of(ends[b]));
      if (gap > 0.0 && gap <= std::min(ends[a].reach, ends[b].reach) && gap < best_gap &&
          border_beside(ends[a].face, ends[b].face, point_of(ends[b])))
        best = b, best_gap = gap;
    }
    if (!best) continue;
    done[a] = done[*best] = 1;
    moves.push_back({a, point_of(ends[*best])});
  }
  // A free-form face's outline left over ends short of its boundary too,
  // and off the outline's exact course there by the lean of its facets'
  // normals (a swept tube's bend between its straight runs): where it runs
  // on tangentially into a cylinder's outline, whose ends lie on its face's
  // boundary, it runs on to that exact end; where it runs on into another
  // free-form face's, both meet halfway. Tangentially: the faces' normals
  // at the two ends agree, as at no crease, whose edge is drawn anyway.
  const auto normal_near = [&](std::size_t f, const Point3& q) {
    const SmoothFace& face = faces[f];
    if (const auto* c = std::get_if<CylinderSurface>(&face.surface)) {
      const Vector3 w = q - c->center;
      return unit_or(w - c->axis * dot(w, c->axis), Vector3::zero());
    }
    Vector3 normal = Vector3::zero();
    double nearest = kInf;
    for (std::size_t k = 0; k < face.vertices.size(); ++k) {
      const double dist2 = magnitude2(face.vertices[k] - q);
      if (dist2 < nearest) {
        nearest = dist2;
        normal = base::checked_at(face.normals, k);
      }
    }
    return normal;
  };
  struct CylinderEnd {
    std::size_t face;
    Point3 at;
  };
  std::vector<CylinderEnd> cylinder_ends;
  for (std::size_t f = 0; f < found.size(); ++f) {
    if (!std::holds_alternative<CylinderSurface>(faces[f].surface)) continue;
    for (const ProbedEdge& e : found[f])
      if (e.points.size() >= 2)
        for (const Point3& end : {e.points.front(), e.points.back()})
          cylinder_ends.push_back({f, end});
  }
  const auto tangential = [&](std::size_t f, const Point3& p, std::size_t g, const Point3& q) {
    return dot(normal_near(f, p), normal_near(g, q)) >= kOutlineTangentAgreement;
  };
  for (std::size_t a = 0; a < ends.size(); ++a) {
    if (done[a] || exact(ends[a].face)) continue;
    const Point3& p = point_of(ends[a]);
    std::optional<Point3> best;
    double best_gap = kInf;
    for (const CylinderEnd& c : cylinder_ends) {
      const double gap = magnitude(p - c.at);
      if (gap > 0.0 && gap <= ends[a].reach && gap < best_gap &&
          tangential(ends[a].face, p, c.face, c.at) && border_beside(ends[a].face, c.face, c.at))
        best = c.at, best_gap = gap;
    }
    if (!best) continue;
    done[a] = 1;
    moves.push_back({a, *best});
  }
  for (std::size_t a = 0; a < ends.size(); ++a) {
    if (done[a] || exact(ends[a].face)) continue;
    const Point3& p = point_of(ends[a]);
    std::optional<std::size_t> best;
    double best_gap = kInf;
    for (std::size_t b = 0; b < ends.size(); ++b) {
      if (done[b] || ends[b].face == ends[a].face || exact(ends[b].face)) continue;
      const Point3& q = point_of(ends[b]);
      const double gap = magnitude(p - q);
      if (gap > 0.0 && gap <= std::min(ends[a].reach, ends[b].reach) && gap < best_gap &&
          tangential(ends[a].face, p, ends[b].face, q) &&
          border_beside(ends[a].face, ends[b].face, q))
        best = b, best_gap = gap;
    }
    if (!best) continue;
    done[a] = done[*best] = 1;
    const Point3 mid = Point3::from_vec((p.to_vec() + point_of(ends[*best]).to_vec()) / 2.0);
    moves.push_back({a, mid});
    moves.push_back({*best, mid});
  }
  for (const auto& [k, on] : moves) {
    ProbedEdge& e = found[ends[k].face][ends[k].edge];
    if (!exact(ends[k].face)) {
      // Probed the same way off the outline as its own end; the points are
      // taken end first.
      std::vector<Point3> points = e.points.items();
      if (!ends[k].last) {
        std::reverse(points.begin(), points.end());
        std::reverse(e.probes.begin(), e.probes.end());
      }
      const Vector3 off = e.probes.back() - points.back();
      const double side = ends[k].reach / kGapSides, back = std::min(side, min_step);
      const auto seen = [&](const Vector3& v) { return v - d * dot(v, d); };
      // The crossings beside the boundary stray along it. The last points
      // that lie farther from the new end than the point before them,
      // within a triangle's side of it, are left out (the outline comes to
      // its end, and a crossing off that way is a stray one), and so are
      // those ahead of the new end along the way the outline comes to it,
      // past where it meets the next face's outline: the way back from
      // them lay along that outline, covered by it.
      while (points.size() > 2) {
        const double last = magnitude(seen(points.back() - on));
        if (!(last < side) || !(last > magnitude(seen(points[points.size() - 2] - on)))) break;
        points.pop_back();
        e.probes.pop_back();
      }
      std::size_t m = points.size() - 1;
      while (m > 0 && magnitude(seen(on - points[m])) < side) --m;
      const Vector3 way = seen(on - points[m]);
      while (points.size() > 2 && dot(seen(points.back() - on), way) > 0.0) {
        points.pop_back();
        e.probes.pop_back();
      }
      // An end nearer than the point before it is moved there: a segment a
      // micrometre long added on is too short to draw, and the drawn
      // outline would stop where it stopped before.
      const std::size_t n = points.size();
      if (n >= 3 && magnitude(on - points[n - 1]) < magnitude(points[n - 1] - points[n - 2])) {
        points.back() = on;
        e.probes.back() = on + off;
      } else {
        points.push_back(on);
        e.probes.push_back(on + off);
      }
      // Moved, the end may lie ahead of the points beside it.
      drop_step_backs(points, e.probes, d, back);
      if (!ends[k].last) {
        std::reverse(points.begin(), points.end());
        std::reverse(e.probes.begin(), e.probes.end());
      }
      e.points = std::move(points);
      continue;
    }
    const Vector3 u = outline_point(faces[ends[k].face].surface, on, d).second;
    std::vector<Point3> points = e.points.items();
    if (ends[k].last) {
      points.push_back(on);
      e.probes.push_back(on + u * h);
    } else {
      points.insert(points.begin(), on);
      e.probes.insert(e.probes.begin(), on + u * h);
    }
    e.points = std::move(points);
  }
}

}  // namespace

std::vector<ProbedEdge> face_outlines(std::span<const SmoothFace> faces, const ViewFrame& frame,
                                      double tolerance, double min_step) {
  const Vector3 direction = frame.direction;
  const double h = kProbeOffsetTolerances * tolerance;
  // Each face's outlines are found on the pool (a face reads only its own
  // record) and listed in face order.
  std::vector<std::vector<ProbedEdge>> found = kernel::parallel_map(faces.size(), [&](std::size_t k) {
    std::vector<ProbedEdge> out;
    const SmoothFace& face = faces[k];
    const auto* cylinder = std::get_if<CylinderSurface>(&face.surface);
    if (cylinder != nullptr && std::abs(dot(cylinder->axis, direction)) > kCylinderEndOn) return out;

    std::vector<double> facing(face.normals.size());
    double largest = 0.0;
    bool usable = false;
    for (std::size_t i = 0; i < face.normals.size(); ++i) {
      double f = dot(face.normals[i], direction);
      if (std::abs(f) < kFacingFloor) f = kFacingFloor;
      facing[i] = f;
      largest = std::max(largest, std::abs(f));
      if (magnitude(face.normals[i]) >= kUsableNormal) usable = true;
    }
    if (largest < kEdgeOnFacing || !usable) return out;

    const Crossings crossings = find_crossings(face, facing);
    std::size_t ordinal = 0;
    double longest = -1.0;  // of the face's triangle sides, once asked
    for (const auto& indices : join_chains(crossings)) {
      std::vector<Point3> q;
      q.reserve(indices.size());
      for (std::size_t i : indices) q.push_back(crossings.points[i]);
      std::vector<SilhouetteChain> chains;
      if (cylinder != nullptr) {
        if (std::optional<SilhouetteChain> c = shape_cylinder(q, *cylinder, direction, h))
          chains.push_back(std::move(*c));
      } else if (const auto* sphere = std::get_if<SphereSurface>(&face.surface)) {
        chains.push_back(shape_sphere(q, *sphere, direction, h));
      } else if (const auto* torus = std::get_if<TorusSurface>(&face.surface)) {
        chains = shape_torus(q, *torus, direction, h);
      } else {
        if (longest < 0.0) longest = longest_side(face);
        chains.push_back(shape_other(q, face, direction, h, std::min(longest, min_step)));
      }
      for (SilhouetteChain& chain : chains) {
        // A ring's crossings moved onto its outline come closer together
        // than a free-form face's: on its curves, and on the straight lines
        // it shows square to its axis (there a segment shorter than the
        // coverage tolerance after another along the same line was taken as
        // covered by it, and broke the line into pieces a few tenths long).
        // A free-form face's crossings on two sides of one triangle near
        // their shared corner come as close (a swept tube's bend broke its
        // outline a micrometre apart that way).
        const bool thinned = std::holds_alternative<TorusSurface>(face.surface) ||
                             std::holds_alternative<OtherSurface>(face.surface);
        if (min_step > 0.0 && thinned && chain.shape != EdgeShape::Circle)
          thin_out(chain, direction, min_step);
        if (chain.points.size() < 2) continue;
        ProbedEdge e;
        e.shape = chain.shape;
        if (chain.shape == EdgeShape::Circle) {
          e.center = {dot(chain.center.to_vec(), frame.x_axis),
                      dot(chain.center.to_vec(), frame.y_axis)};
          e.radius = chain.radius;
        }
        e.id = face.key + "." + std::to_string(ordinal++);
        double depth_sum = 0.0;
        for (const Point3& p : chain.points) depth_sum += dot(p.to_vec(), direction);
        e.mean_depth = depth_sum / static_cast<double>(chain.points.size());
        e.points = std::move(chain.points);
        e.probes = std::move(chain.probes);
        e.edge_class = EdgeClass::Silhouette;
        out.push_back(std::move(e));
      }
    }
    return out;
  });
  close_outline_gaps(found, faces, direction, h, min_step, kBorderTolerances * tolerance);
  std::size_t count = 0;
  for (const std::vector<ProbedEdge>& own : found) count += own.size();
  std::vector<ProbedEdge> out;
  out.reserve(count);
  for (std::vector<ProbedEdge>& own : found)
    for (ProbedEdge& e : own) out.push_back(std::move(e));
  return out;
}

std::vector<ProbedEdge> face_outlines(std::span<const SmoothFace> faces, Vector3 direction,
                                      double tolerance) {
  const Vector3 x =
      unit_or(cross(std::abs(direction.z) < 0.9 ? Vector3{0, 0, 1} : Vector3{1, 0, 0}, direction),
              {1.0, 0.0, 0.0});
  return face_outlines(faces, ViewFrame{direction, x, cross(x, direction)}, tolerance, 0.0);
}

}  // namespace vantorel::core::drawing::projection
