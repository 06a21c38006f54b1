// Seed grids: 25 × 25 samples (u_i, v_j, S(u_i, v_j)) with
// u_i = u0 + i·(u1 − u0)/24 and v_j likewise, i outer, j inner. The cache of
// a thread is a list of (surface address, optional grid); an entry gets its
// grid the first time a seed is asked for while its range is finite. Grids
// are shared pointers so that a search keeps a grid the cache drops.
//
// Revolved lines: a RevolutedCurve whose curve is the Line P0 → P1 about
// (origin, axis a). In the surface's own frame a point p has the line
// parameter s = ((p − origin)·a − (P0 − origin)·a) / L, L = (P1 − P0)·a, so
// s = 0 at P0 and s = 1 at P1. [F, G] = [min(0, s…), max(1, s…)] is the span
// the line must cover.
#include "kernel/adapter/edits/face_surface_routines.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::ParameterBound;
using geometry::ParameterBounds;
using geometry::Surface;

constexpr std::size_t kGridSide = 25;
constexpr double kGridSteps = 24.0;

struct SeedGrid {
  struct Sample {
    double u;
    double v;
    Point3 point;
  };
  std::array<Sample, kGridSide * kGridSide> samples;
};

struct CacheEntry {
  const Surface* surface;
  std::shared_ptr<const SeedGrid> grid;
};

struct SeedGridCache {
  std::vector<CacheEntry> entries;
  bool in_use = false;
};

thread_local SeedGridCache seed_grid_cache;

// Marks the cache as taken while one lookup runs; a nested lookup finds it
// taken and treats the surface as unlisted.
class CacheUse {
 public:
  CacheUse() : taken_(!seed_grid_cache.in_use) {
    if (taken_) seed_grid_cache.in_use = true;
  }
  ~CacheUse() {
    if (taken_) seed_grid_cache.in_use = false;
  }
  CacheUse(const CacheUse&) = delete;
  CacheUse& operator=(const CacheUse&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_;
};

bool is_spline(const Surface& surface) {
  return std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind) ||
         std::holds_alternative<geometry::NurbsSurface>(surface.kind);
}

struct Interval {
  double lo;
  double hi;
};

std::optional<Interval> bounded_interval(const ParameterBounds& bounds) {
  if (!bounds.first.is_bounded() || !bounds.second.is_bounded()) return std::nullopt;
  return Interval{bounds.first.value, bounds.second.value};
}

double grid_value(const Interval& range, std::size_t i) {
  return range.lo + static_cast<double>(i) * (range.hi - range.lo) / kGridSteps;
}

// Calls fn(u, v) over the grid in u-outer, v-inner order.
template <class Fn>
void for_each_grid_node(const Interval& u, const Interval& v, Fn&& fn) {
  for (std::size_t i = 0; i < kGridSide; ++i)
    for (std::size_t j = 0; j < kGridSide; ++j) fn(grid_value(u, i), grid_value(v, j));
}

// Keeps the strictly nearest of the offered samples.
class NearestSample {
 public:
  explicit NearestSample(const Point3& target) : target_(target) {}
  void offer(double u, double v, const Point3& p) {
    const double d = core::distance2(p, target_);
    if (d < best_) {
      best_ = d;
      found_ = Point2(u, v);
    }
  }
  std::optional<Point2> result() const { return found_; }

 private:
  Point3 target_;
  double best_ = std::numeric_limits<double>::infinity();
  std::optional<Point2> found_;
};

std::shared_ptr<const SeedGrid> build_grid(const Surface& surface, const Interval& u,
                                           const Interval& v) {
  auto grid = std::make_shared<SeedGrid>();
  std::size_t k = 0;
  for_each_grid_node(u, v, [&](double gu, double gv) {
    grid->samples[k++] = {gu, gv, surface.evaluate(gu, gv)};
  });
  return grid;
}

// The grid of a listed surface, built on first use when its range is finite.
std::shared_ptr<const SeedGrid> listed_grid(const Surface& surface) {
  const CacheUse use;
  if (!use.taken()) return nullptr;
  for (CacheEntry& entry : seed_grid_cache.entries) {
    if (entry.surface != &surface) continue;
    if (entry.grid) return entry.grid;
    const auto [u_bounds, v_bounds] = edit_parameter_range(surface);
    const std::optional<Interval> u = bounded_interval(u_bounds);
    const std::optional<Interval> v = bounded_interval(v_bounds);
    if (!u || !v || !std::isfinite(u->lo) || !std::isfinite(u->hi) || !std::isfinite(v->lo) ||
        !std::isfinite(v->hi))
      return nullptr;
    entry.grid = build_grid(surface, *u, *v);
    return entry.grid;
  }
  return nullptr;
}

}  // namespace

geometry::SurfaceParameterBounds edit_parameter_range(const Surface& surface) {
  if (std::holds_alternative<geometry::Plane>(surface.kind)) {
    const ParameterBounds open{ParameterBound::unbounded(), ParameterBound::unbounded()};
    return {open, open};
  }
  return surface.parameter_range();
}

std::optional<Point2> nearest_grid_seed(const Surface& surface, const Point3& point) {
  NearestSample nearest(point);
  if (const std::shared_ptr<const SeedGrid> grid = listed_grid(surface)) {
    for (const SeedGrid::Sample& s : grid->samples) nearest.offer(s.u, s.v, s.point);
    return nearest.result();
  }
  const auto [u_bounds, v_bounds] = edit_parameter_range(surface);
  const std::optional<Interval> u = bounded_interval(u_bounds);
  if (!u) return std::nullopt;
  std::optional<Interval> v = bounded_interval(v_bounds);
  if (!v) {
    if (!std::holds_alternative<geometry::RevolutedCurve>(surface.kind)) return std::nullopt;
    v = Interval{0.0, 2.0 * std::numbers::pi};
  }
  for_each_grid_node(*u, *v, [&](double gu, double gv) {
    nearest.offer(gu, gv, surface.evaluate(gu, gv));
  });
  return nearest.result();
}

struct SeedGridScope::Saved {
  std::vector<CacheEntry> previous;
};

SeedGridScope::SeedGridScope(std::span<const Surface* const> surfaces)
    : saved_(std::make_unique<Saved>()) {
  std::vector<CacheEntry> entries;
  for (const Surface* surface : surfaces)
    if (surface != nullptr && is_spline(*surface)) entries.push_back({surface, nullptr});
  saved_->previous = std::exchange(seed_grid_cache.entries, std::move(entries));
}

SeedGridScope::~SeedGridScope() { seed_grid_cache.entries = std::move(saved_->previous); }

std::size_t SeedGridScope::grids_built() const {
  std::size_t n = 0;
  for (const CacheEntry& entry : seed_grid_cache.entries)
    if (entry.grid) ++n;
  return n;
}

namespace {

// Running minimum and maximum of one parameter direction; NaN never joins.
struct Span {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double x) {
    if (std::isnan(x)) return;
    lo = std::fmin(lo, x);
    hi = std::fmax(hi, x);
  }
  bool is_proper() const { return lo < hi; }
};

std::optional<Point2> place_on_surface(const Surface& surface, const Point3& p,
                                       const std::optional<Point2>& previous) {
  if (previous)
    if (std::optional<Point2> uv = geometry::nearest_parameter(surface, p, previous, 50)) return uv;
  if (std::optional<Point2> uv = geometry::nearest_parameter(surface, p, std::nullopt, 100))
    return uv;
  if (std::optional<Point2> seed = nearest_grid_seed(surface, p))
    return geometry::nearest_parameter(surface, p, seed, 100);
  return std::nullopt;
}

// The box of one direction: the span widened by 3 % on each side and kept
// inside the range (a NaN range end does not clamp).
std::pair<double, double> widened(const Span& span, const ParameterBounds& range) {
  const double d = 0.03 * (span.hi - span.lo);
  return {std::fmax(span.lo - d, range.first.value), std::fmin(span.hi + d, range.second.value)};
}

}  // namespace

std::optional<ParameterBox> face_parameter_box(const topology::Face& face) {
  const Surface surface = face.surface();
  const auto [u_range, v_range] = edit_parameter_range(surface);
  if (!u_range.first.is_bounded() || !u_range.second.is_bounded() ||
      !v_range.first.is_bounded() || !v_range.second.is_bounded())
    return std::nullopt;

  Span u_span;
  Span v_span;
  std::optional<Point2> previous;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    const geometry::Curve curve = edge.curve();
    const auto [t0, t1] = curve.parameter_range();
    for (int i = 0; i <= 16; ++i) {
      const Point3 p = curve.evaluate(t0 + static_cast<double>(i) * (t1 - t0) * 0.0625);
      const std::optional<Point2> uv = place_on_surface(surface, p, previous);
      if (!uv) continue;
      previous = uv;
      const double su = core::magnitude(surface.u_derivative(uv->x, uv->y));
      const double sv = core::magnitude(surface.v_derivative(uv->x, uv->y));
      const double m = kRelativeLength * std::fmax(su, sv);
      if (su > m) u_span.add(uv->x);
      if (sv > m) v_span.add(uv->y);
    }
  });
  if (!u_span.is_proper() || !v_span.is_proper()) return std::nullopt;
  const auto [u_lo, u_hi] = widened(u_span, u_range);
  const auto [v_lo, v_hi] = widened(v_span, v_range);
  return ParameterBox{u_lo, u_hi, v_lo, v_hi};
}

namespace {

const geometry::RevolutedCurve* as_revolution(const Surface& surface) {
  return std::get_if<geometry::RevolutedCurve>(&surface.kind);
}

Surface revolution_with(const geometry::RevolutedCurve& revolution, const Point3& p0,
                        const Point3& p1) {
  geometry::RevolutedCurve result{
      geometry::RevolutionSurface{
          geometry::Curve(geometry::Line<Point3>{p0, p1}),
          geometry::Revolution{revolution.entity.revolution.origin,
                               core::normalize(revolution.entity.revolution.axis)}},
      revolution.transform, revolution.orientation};
  return Surface(std::move(result));
}

double distance_from_axis(const Point3& p, const Point3& origin, const Vector3& a) {
  const Vector3 d = p - origin;
  return core::magnitude(d - a * core::dot(d, a));
}

}  // namespace

Surface extend_revolved_line(const Surface& surface, std::span<const Point3> points) {
  const geometry::RevolutedCurve* revolution = as_revolution(surface);
  if (revolution == nullptr) return surface;
  const auto* line = std::get_if<geometry::Line<Point3>>(&revolution->entity.curve.kind);
  if (line == nullptr) return surface;
  const std::optional<core::Matrix4> inverse = revolution->transform.inverse();
  const Vector3 axis = revolution->entity.revolution.axis;
  const double axis_length = core::magnitude(axis);
  if (!inverse || !(axis_length > kVanishingLength)) return surface;
  const Vector3 a = axis / axis_length;
  const Point3 origin = revolution->entity.revolution.origin;
  const double length = core::dot(line->p1 - line->p0, a);
  if (!(std::abs(length) >= kVanishingLength)) return surface;

  const double start = core::dot(line->p0 - origin, a);
  double f = 0.0;
  double g = 1.0;
  for (const Point3& p : points) {
    const Point3 local = core::transform_point(*inverse, p);
    const double s = (core::dot(local - origin, a) - start) / length;
    f = std::fmin(f, s);
    g = std::fmax(g, s);
  }
  if (f >= 0.0 && g <= 1.0) return surface;

  const double margin = 0.001 * (g - f);
  double hi = g > 1.0 ? g + margin : 1.0;
  double lo = f < 0.0 ? f - margin : 0.0;
  // Past the apex the line would sweep a second, mirrored cone.
  const double r0 = distance_from_axis(line->p0, origin, a);
  const double r1 = distance_from_axis(line->p1, origin, a);
  if (std::abs(r1 - r0) > (std::fmax(r0, r1) + 1.0) * kRoundingShare) {
    const double apex = -r0 / (r1 - r0);
    if (lo < apex && apex <= 0.0) lo = apex;
    if (1.0 <= apex && apex < hi) hi = apex;
  }
  const Vector3 direction = line->p1 - line->p0;
  return revolution_with(*revolution, line->p0 + direction * lo, line->p0 + direction * hi);
}

Surface revolution_with_line(const Surface& surface, const Point3& p0, const Point3& p1) {
  if (const geometry::RevolutedCurve* revolution = as_revolution(surface))
    return revolution_with(*revolution, p0, p1);
  return surface;
}

}  // namespace vantorel::kernel::adapter
