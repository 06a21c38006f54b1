// Nesting by vertex containment. Only loops of smaller area are tested
// against larger ones (equal areas are never compared). A loop's depth is the
// number of loops containing it; its parent the smallest of them (the first
// found among equal areas). Even depth opens a profile, odd depth is a hole
// of its parent's profile. Tolerances are absolute sketch units.
#include "core/sketch/regions/profile_nesting.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <limits>
#include <memory>
#include <optional>

#include "core/sketch/curves/curve_tolerances.hpp"

namespace vantorel::core::sketch {

namespace {

using base::Err;



// A loop's polygon with its edges sorted into horizontal strips, so that a
// vertex meets only the edges near its height. The answers are those of a
// scan over every edge: an edge that flips the crossing parity spans the
// vertex's height, and only an edge reaching within kOnBoundary of that
// height can lie within kOnBoundary of the vertex. A vertex outside the box
// grown by kOnBoundary is outside (no edge is near it, and its crossing count
// is even). Polygons whose strips would grow too large, or that hold
// non-finite coordinates, are scanned whole.
//
// The box is measured from the polygon as it is first sampled; the polygon
// itself is kept (`keep`) only once a vertex test needs it: a loop whose box
// meets no other loop's is never tested, and holding every polygon at once
// (64 points for each small circle) cost more than the drawing's file.
class EdgeIndex {
 public:
  explicit EdgeIndex(const std::vector<Point2>& poly) {
    if (poly.empty()) return;
    boxed_ = true;
    for (const Point2& p : poly) boxed_ = boxed_ && std::isfinite(p.x) && std::isfinite(p.y);
    if (!boxed_) return;
    min_x_ = max_x_ = poly[0].x;
    min_y_ = max_y_ = poly[0].y;
    for (const Point2& p : poly) {
      min_x_ = std::min(min_x_, p.x), max_x_ = std::max(max_x_, p.x);
      min_y_ = std::min(min_y_, p.y), max_y_ = std::max(max_y_, p.y);
    }
  }

  // Whether every point of `other` lies outside the box grown by kOnBoundary
  // (so no vertex of it can be inside).
  bool box_misses(const EdgeIndex& other) const {
    return boxed_ && other.boxed_ &&
           (other.max_x_ < min_x_ - kOnBoundary || other.min_x_ > max_x_ + kOnBoundary ||
            other.max_y_ < min_y_ - kOnBoundary || other.min_y_ > max_y_ + kOnBoundary);
  }

  // The polygon the box was measured from, sampled again.
  bool kept() const { return kept_ != nullptr; }
  void keep(std::vector<Point2> poly) {
    kept_ = std::make_unique<Kept>();
    kept_->poly = std::move(poly);
  }
  const std::vector<Point2>& polygon() const { return kept_->poly; }

  // Whether the box is known (a polygon with vertices, all finite), and
  // the box itself.
  bool boxed() const { return boxed_; }
  double min_x() const { return min_x_; }
  double max_x() const { return max_x_; }
  double min_y() const { return min_y_; }
  double max_y() const { return max_y_; }

  // Some vertex inside and some outside (nothing else is asked).
  struct Verdict {
    bool inside = false;
    bool outside = false;
  };

  void classify(Point2 v, Verdict& verdict) const {
    if (!kept_->built) build_strips();
    if (boxed_ && (v.x < min_x_ - kOnBoundary || v.x > max_x_ + kOnBoundary ||
                   v.y < min_y_ - kOnBoundary || v.y > max_y_ + kOnBoundary)) {
      verdict.outside = true;
      return;
    }
    if (kept_->strips == 0) {
      bool near = false;
      bool inside = false;
      for (std::size_t i = 0; i < kept_->poly.size() && !near; ++i) near = edge_near(v, i);
      if (near) return;
      for (std::size_t i = 0; i < kept_->poly.size(); ++i) inside ^= edge_flips(v, i);
      (inside ? verdict.inside : verdict.outside) = true;
      return;
    }
    const std::size_t lo = strip(v.y - kOnBoundary);
    const std::size_t hi = strip(v.y + kOnBoundary);
    for (std::size_t k = kept_->first[lo]; k < kept_->first[hi + 1]; ++k) {
      if (edge_near(v, kept_->edges[k])) return;
    }
    bool inside = false;
    const std::size_t own = strip(v.y);
    for (std::size_t k = kept_->first[own]; k < kept_->first[own + 1]; ++k) {
      inside ^= edge_flips(v, kept_->edges[k]);
    }
    (inside ? verdict.inside : verdict.outside) = true;
  }

 private:
  static constexpr std::size_t kMinIndexed = 32;
  static constexpr std::size_t kEdgesPerStrip = 4;
  static constexpr std::size_t kMaxStrips = 4096;
  static constexpr std::size_t kEntriesPerEdge = 8;

  // Built on the first vertex that lands in the box: most loops contain
  // nothing and never need their strips.
  void build_strips() const {
    kept_->built = true;
    const std::vector<Point2>& poly = kept_->poly;
    if (!boxed_ || poly.size() < kMinIndexed || poly.size() > UINT32_MAX) return;
    const std::size_t count = std::min(poly.size() / kEdgesPerStrip + 1, kMaxStrips);
    kept_->height = (max_y_ - min_y_) / static_cast<double>(count);
    if (!(kept_->height > 0.0)) return;
    kept_->strips = count;
    // Edges by strip in one array: first[s] … first[s + 1] are strip s's.
    std::vector<std::pair<std::size_t, std::size_t>> spans(poly.size());
    kept_->first.assign(count + 1, 0);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      spans[i] = edge_strips(i);
      entries += spans[i].second - spans[i].first + 1;
      if (entries > kEntriesPerEdge * poly.size()) {
        kept_->strips = 0;
        return;
      }
      for (std::size_t s = spans[i].first; s <= spans[i].second; ++s) ++kept_->first[s + 1];
    }
    for (std::size_t s = 0; s < count; ++s) kept_->first[s + 1] += kept_->first[s];
    kept_->edges.resize(entries);
    std::vector<std::size_t> fill(kept_->first.begin(), kept_->first.end() - 1);
    for (std::size_t i = 0; i < poly.size(); ++i) {
      for (std::size_t s = spans[i].first; s <= spans[i].second; ++s) {
        kept_->edges[fill[s]++] = static_cast<std::uint32_t>(i);
      }
    }
  }

  std::size_t strip(double y) const {
    const double s = std::floor((y - min_y_) / kept_->height);
    if (!(s > 0.0)) return 0;
    return std::min(static_cast<std::size_t>(std::fmin(s, 1e9)), kept_->strips - 1);
  }

  std::pair<std::size_t, std::size_t> edge_strips(std::size_t i) const {
    const Point2 a = kept_->poly[i];
    const Point2 b = kept_->poly[(i + 1) % kept_->poly.size()];
    return {strip(std::fmin(a.y, b.y)), strip(std::fmax(a.y, b.y))};
  }

  // Squared, to spare the root: overflow reads as far and underflow as near,
  // both right for a bound of 1e-6.
  bool edge_near(Point2 v, std::size_t i) const {
    const Point2 a = kept_->poly[i];
    const Point2 b = kept_->poly[(i + 1) % kept_->poly.size()];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0.0) {
      t = ((v.x - a.x) * dx + (v.y - a.y) * dy) / len2;
      t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    }
    const double ex = v.x - (a.x + t * dx);
    const double ey = v.y - (a.y + t * dy);
    return ex * ex + ey * ey <= kOnBoundary * kOnBoundary;
  }

  bool edge_flips(Point2 v, std::size_t i) const {
    const Point2 a = kept_->poly[i];
    const Point2 b = kept_->poly[(i + 1) % kept_->poly.size()];
    return (a.y > v.y) != (b.y > v.y) && v.x < a.x + (v.y - a.y) * (b.x - a.x) / (b.y - a.y);
  }

  // The polygon and its strips, once kept.
  struct Kept {
    std::vector<Point2> poly;
    bool built = false;
    double height = 0.0;
    std::size_t strips = 0;  // 0: scan every edge
    std::vector<std::size_t> first;
    std::vector<std::uint32_t> edges;
  };

  double min_x_ = 0.0, max_x_ = 0.0, min_y_ = 0.0, max_y_ = 0.0;
  bool boxed_ = false;
  std::unique_ptr<Kept> kept_;
};

// The loops worth testing against a loop: a grid of about one cell per
// loop laid over the boxes, each loop filed under the cells its box grown
// by kOnBoundary covers, so that a loop meets only the loops filed under the
// cells of its own box. That is every loop box_misses lets through (boxes
// that meet share a cell, the cell of a point is monotone in it), plus
// loops without a box and loops covering too many cells to file, which
// meet every loop. Candidates come in index order, so the nesting's answers
// are those of testing every pair; only the pairs that cannot meet are
// left out, which for many small loops is nearly all of them.
class BoxGrid {
 public:
  explicit BoxGrid(const std::vector<EdgeIndex>& index) : index_(index), seen_(index.size(), 0) {
    bool any = false;
    for (const EdgeIndex& loop : index) {
      if (!loop.boxed()) continue;
      lo_x_ = any ? std::min(lo_x_, loop.min_x() - kOnBoundary) : loop.min_x() - kOnBoundary;
      hi_x_ = any ? std::max(hi_x_, loop.max_x() + kOnBoundary) : loop.max_x() + kOnBoundary;
      lo_y_ = any ? std::min(lo_y_, loop.min_y() - kOnBoundary) : loop.min_y() - kOnBoundary;
      hi_y_ = any ? std::max(hi_y_, loop.max_y() + kOnBoundary) : loop.max_y() + kOnBoundary;
      any = true;
    }
    side_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(index.size())))));
    cells_.resize(side_ * side_);
    const std::size_t most = std::max<std::size_t>(kMostFiledCells, cells_.size() / 8);
    for (std::size_t k = 0; k < index.size(); ++k) {
      const EdgeIndex& loop = index[k];
      if (!loop.boxed()) {
        everywhere_.push_back(k);
        continue;
      }
      const Range r = range(loop.min_x() - kOnBoundary, loop.max_x() + kOnBoundary, loop.min_y() - kOnBoundary,
                            loop.max_y() + kOnBoundary);
      if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > most) {
        everywhere_.push_back(k);
        continue;
      }
      for (std::size_t y = r.y0; y <= r.y1; ++y)
        for (std::size_t x = r.x0; x <= r.x1; ++x) cells_[y * side_ + x].push_back(k);
    }
  }

  // The loops to test against loop e, ascending, into `out`.
  void candidates(std::size_t e, std::vector<std::size_t>& out) {
    out.clear();
    const EdgeIndex& loop = index_[e];
    if (!loop.boxed()) {
      for (std::size_t k = 0; k < index_.size(); ++k) out.push_back(k);
      return;
    }
    ++stamp_;
    const auto take = [&](std::size_t k) {
      if (seen_[k] == stamp_) return;
      seen_[k] = stamp_;
      out.push_back(k);
    };
    for (const std::size_t k : everywhere_) take(k);
    const Range r = range(loop.min_x(), loop.max_x(), loop.min_y(), loop.max_y());
    for (std::size_t y = r.y0; y <= r.y1; ++y)
      for (std::size_t x = r.x0; x <= r.x1; ++x)
        for (const std::size_t k : cells_[y * side_ + x]) take(k);
    std::sort(out.begin(), out.end());
  }

 private:
  // A loop covering more cells than this (or an eighth of the grid) meets
  // every loop instead of being filed.
  static constexpr std::size_t kMostFiledCells = 64;

  struct Range {
    std::size_t x0, x1, y0, y1;
  };
  static std::size_t cell(double v, double lo, double hi, std::size_t side) {
    const double at = hi > lo ? (v - lo) / (hi - lo) * static_cast<double>(side) : 0.0;
    if (!(at > 0.0)) return 0;
    return std::min(side - 1, static_cast<std::size_t>(at));
  }
  Range range(double x0, double x1, double y0, double y1) const {
    return {cell(x0, lo_x_, hi_x_, side_), cell(x1, lo_x_, hi_x_, side_), cell(y0, lo_y_, hi_y_, side_),
            cell(y1, lo_y_, hi_y_, side_)};
  }

  const std::vector<EdgeIndex>& index_;
  double lo_x_ = 0.0, hi_x_ = 0.0, lo_y_ = 0.0, hi_y_ = 0.0;
  std::size_t side_ = 1;
  std::vector<std::vector<std::size_t>> cells_;
  std::vector<std::size_t> everywhere_;
  std::vector<std::size_t> seen_;
  std::size_t stamp_ = 0;
};

std::string overlap(std::size_t larger, std::size_t smaller) {
  return "profiles " + std::to_string(larger) + " and " + std::to_string(smaller) +
         " overlap; profiles must be disjoint or fully nested";
}

}  // namespace

base::Result<std::vector<SketchProfile>, std::string> nest_sketch_loops(
    std::vector<RegionLoop> loops) {
  const std::size_t n = loops.size();
  std::vector<double> area(n, 0.0);
  std::vector<bool> has_vertices(n, false);
  std::vector<EdgeIndex> index;
  index.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::vector<Point2> p = loops[i].polygon();
    double sum = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
      const Point2 a = p[k];
      const Point2 b = p[(k + 1) % p.size()];
      sum += a.x * b.y - b.x * a.y;
    }
    area[i] = std::fabs(0.5 * sum);
    has_vertices[i] = !p.empty();
    index.emplace_back(p);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (area[i] < kEmptyArea) return Err("profile " + std::to_string(i) + " encloses no area");
  }
  const auto polygon_of = [&](std::size_t i) -> const std::vector<Point2>& {
    if (!index[i].kept()) index[i].keep(loops[i].polygon());
    return index[i].polygon();
  };
  std::vector<std::size_t> depth(n, 0);
  std::vector<std::optional<std::size_t>> parent(n);
  std::vector<std::vector<std::size_t>> containers(n);
  BoxGrid grid(index);
  std::vector<std::size_t> near;
  for (std::size_t e = 0; e < n; ++e) {
    grid.candidates(e, near);
    for (const std::size_t k : near) {
      if (k == e || !(area[e] < area[k]) || !has_vertices[e] || !has_vertices[k]) continue;
      if (index[k].box_misses(index[e])) continue;
      polygon_of(k);  // sampled again for its strips
      EdgeIndex::Verdict verdict;
      for (const Point2& v : polygon_of(e)) {
        index[k].classify(v, verdict);
        if (verdict.inside && verdict.outside) break;
      }
      const bool any_inside = verdict.inside;
      const bool any_outside = verdict.outside;
      if (any_inside && any_outside) return Err(overlap(k, e));
      if (!any_inside) continue;
      ++depth[e];
      containers[e].push_back(k);
      if (!parent[e] || area[*parent[e]] > area[k]) parent[e] = k;
    }
  }
  std::vector<std::optional<std::size_t>> profile_of(n);
  std::vector<SketchProfile> profiles;
  profiles.reserve(static_cast<std::size_t>(
      std::count_if(depth.begin(), depth.end(), [](std::size_t d) { return d % 2 == 0; })));
  // Each loop is one outer loop or one hole: moved there, not copied.
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 != 0) continue;
    profile_of[i] = profiles.size();
    profiles.push_back({std::move(loops[i]), {}});
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 == 0) continue;
    const std::size_t p = *parent[i];
    if (!profile_of[p]) {
      // The parent is itself a hole: two containers of this loop were never
      // compared (equal areas, such as a loop duplicated). Name the parent
      // and the other container that does not hold it.
      for (std::size_t k : containers[i]) {
        if (k == p) continue;
        const auto& held = containers[p];
        if (std::find(held.begin(), held.end(), k) != held.end()) continue;
        return Err(area[k] > area[p] ? overlap(k, p) : overlap(std::min(k, p), std::max(k, p)));
      }
      return Err(overlap(p, i));
    }
    profiles[*profile_of[p]].holes.push_back(std::move(loops[i]));
  }
  return profiles;
}

}  // namespace vantorel::core::sketch
