// Units, layer rows, moves, welding and ids for DXF drawings.
//
// Welding is single-linkage clustering: two points are in one cluster when a
// chain of points each at most the tolerance from the next joins them. The
// clusters do not depend on the order pairs are compared in, so the grid may
// merge whole cells at once: points in a cell of side tol/√2 are all within
// tol of each other, and points within tol of each other lie at most two
// cells apart on each axis. A cluster's position is its first preferred
// member's, else the mean of its members in index order.
#include "core/exchange/dxf/dxf_routines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/disjoint_sets.hpp"
#include "base/saturating_cast.hpp"
#include "core/exchange/exchange_limits.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::exchange {
namespace {

using sketch::Curve2d;
using sketch::Point2;

std::optional<std::string> insunits_name(std::optional<std::int64_t> code) {
  if (!code) return std::nullopt;
  switch (*code) {
    case 1: return "in";
    case 2: return "ft";
    case 4: return "mm";
    case 5: return "cm";
    case 6: return "m";
    case 7: return "km";
    case 9: return "mil";
    case 10: return "yd";
    case 12: return "nm";
    case 13: return "um";
    case 14: return "dm";
    default: return std::nullopt;
  }
}

std::optional<double> unit_factor(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, double>, 12> kFactors{{
      {"mm", 1.0}, {"cm", 10.0}, {"m", 1000.0}, {"in", 25.4}, {"ft", 304.8}, {"um", 0.001}, {"µm", 0.001},
      {"mil", 0.0254}, {"dm", 100.0}, {"yd", 914.4}, {"km", 1000000.0}, {"nm", 0.000001}}};
  for (const auto& [name, factor] : kFactors) {
    if (name == unit) return factor;
  }
  return std::nullopt;
}

// Full Unicode lower case, as the unit names are compared after it.
std::string lower_case(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

struct CellKey {
  std::int64_t x = 0, y = 0;
  bool operator==(const CellKey&) const = default;
};
std::int64_t cell_of(double v, double cell) { return base::saturating_cast<std::int64_t>(std::floor(v / cell)); }

// Every root is its set's lowest index.
using Forest = base::DisjointSets<>;

// The cells of the finite points, sorted by (x, y); a cell's members are a
// run of `order`, in increasing index order.
struct Cell {
  CellKey key;
  std::size_t begin = 0, end = 0;
  bool uniform = true;  // every member joined to the first
};

void join_nearby(const std::vector<WeldPoint>& points, double tolerance, Forest& forest) {
  const double side = std::max(tolerance, kMinWeldCell) / std::sqrt(2.0);
  struct Filed {
    CellKey key;
    std::size_t index;
  };
  std::vector<Filed> order;
  order.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A point with a non-finite coordinate is never within a tolerance.
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) continue;
    order.push_back({{cell_of(points[i].x, side), cell_of(points[i].y, side)}, i});
  }
  std::sort(order.begin(), order.end(), [](const Filed& a, const Filed& b) {
    return std::tie(a.key.x, a.key.y, a.index) < std::tie(b.key.x, b.key.y, b.index);
  });
  std::vector<Cell> cells;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (cells.empty() || !(cells.back().key == order[k].key)) cells.push_back({order[k].key, k, k});
    cells.back().end = k + 1;
  }
  const auto close = [&](std::size_t i, std::size_t j) {
    return std::hypot(points[i].x - points[j].x, points[i].y - points[j].y) <= tolerance;
  };
  const auto member = [&](std::size_t k) { return order[k].index; };

  // Members of one cell are within the tolerance of each other; rounding at
  // the corners, or coordinates too large for a cell number, fall back to
  // comparing the member with every earlier one.
  for (Cell& c : cells) {
    for (std::size_t k = c.begin + 1; k < c.end; ++k) {
      if (close(member(c.begin), member(k))) {
        forest.unite(member(c.begin), member(k));
        continue;
      }
      c.uniform = false;
      for (std::size_t j = c.begin + 1; j < k; ++j) {
        if (close(member(j), member(k))) forest.unite(member(j), member(k));
      }
    }
  }

  // Neighbouring cells, each unordered pair once: from every cell to the
  // cells after it at most two columns and two rows away. In sorted order the
  // first candidate of each column offset only moves forward, so three
  // cursors sweep the cells once. Between two uniform cells one close pair
  // is enough.
  const auto less = [](std::int64_t ax, std::int64_t ay, const CellKey& b) {
    return std::pair(ax, ay) > std::pair(b.x, b.y);
  };
  std::array<std::size_t, 3> cursor{0, 0, 0};
  for (std::size_t ci = 0; ci < cells.size(); ++ci) {
    const Cell& c = cells[ci];
    for (std::int64_t dx = 0; dx <= 2; ++dx) {
      if (c.key.x > INT64_MAX - dx) break;
      const std::int64_t x = c.key.x + dx;
      const std::int64_t y_from = dx == 0 ? (c.key.y == INT64_MAX ? c.key.y : c.key.y + 1)
                                          : (c.key.y < INT64_MIN + 2 ? INT64_MIN : c.key.y - 2);
      if (dx == 0 && c.key.y == INT64_MAX) continue;
      const std::int64_t y_to = c.key.y > INT64_MAX - 2 ? INT64_MAX : c.key.y + 2;
      std::size_t& k = cursor[static_cast<std::size_t>(dx)];
      while (k < cells.size() && less(x, y_from, cells[k].key)) ++k;
      for (std::size_t o = k; o < cells.size() && cells[o].key.x == x && cells[o].key.y <= y_to; ++o) {
        const Cell& other = cells[o];
        const bool both_uniform = c.uniform && other.uniform;
        if (both_uniform && forest.find(member(c.begin)) == forest.find(member(other.begin))) continue;
        bool done = false;
        for (std::size_t i = c.begin; i < c.end && !done; ++i) {
          for (std::size_t j = other.begin; j < other.end && !done; ++j) {
            if (!close(member(i), member(j))) continue;
            forest.unite(member(i), member(j));
            done = both_uniform;
          }
        }
      }
    }
  }
}

}  // namespace

base::Result<DxfUnits, std::string> dxf_units(std::optional<std::int64_t> insunits,
                                              std::optional<std::string_view> unit_override) {
  DxfUnits out;
  out.file_unit = insunits_name(insunits);
  if (unit_override) {
    out.unit = lower_case(part::trim_white_space(*unit_override));
  } else {
    out.unit = out.file_unit.value_or("mm");
  }
  const auto factor = unit_factor(out.unit);
  if (!factor) return base::Err("unknown units '" + out.unit + "' (use mm, cm, m, in, ft or um)");
  out.mm_per_unit = *factor;
  return out;
}

std::vector<DxfLayerSummary> summarize_layers(const DxfDrawing& drawing) {
  std::map<std::string, std::uint64_t> tally;
  for (const DxfEntity& e : drawing.entities) tally[e.layer] += 1;
  std::vector<DxfLayerSummary> rows;
  rows.reserve(drawing.layers.size() + tally.size());
  for (const DxfLayer& layer : drawing.layers) {
    std::uint64_t count = 0;
    if (const auto it = tally.find(layer.name); it != tally.end()) {
      count = it->second;
      tally.erase(it);
    }
    rows.push_back(DxfLayerSummary{layer.name, count, layer.color, layer.frozen, layer.off});
  }
  for (auto& [name, count] : tally) rows.push_back(DxfLayerSummary{name, count, std::nullopt, false, false});
  return rows;
}

void translate_shapes(std::vector<std::pair<DxfShape, bool>>& shapes, double dx, double dy) {
  const auto move = [dx, dy](Point2 p) { return Point2{p.x + dx, p.y + dy}; };
  for (auto& [shape, flag] : shapes) {
    if (auto* curve = std::get_if<Curve2d>(&shape)) {
      if (auto* line = std::get_if<Curve2d::Line>(&curve->kind)) {
        line->start = move(line->start);
        line->end = move(line->end);
      } else if (auto* arc = std::get_if<Curve2d::Arc>(&curve->kind)) {
        const Point2 start{arc->center.x + arc->radius * std::cos(arc->start_angle),
                           arc->center.y + arc->radius * std::sin(arc->start_angle)};
        arc->center = move(arc->center);
        const Point2 moved = move(start);
        arc->start_angle = std::atan2(moved.y - arc->center.y, moved.x - arc->center.x);
      } else if (auto* ellipse = std::get_if<Curve2d::Ellipse>(&curve->kind)) {
        ellipse->center = move(ellipse->center);
      } else if (auto* chain = std::get_if<Curve2d::Bezier>(&curve->kind)) {
        for (auto& seg : chain->segments) {
          for (auto& hp : seg) hp = {(hp.wx / hp.w + dx) * hp.w, (hp.wy / hp.w + dy) * hp.w, hp.w};
        }
      }
    } else if (auto* point = std::get_if<DxfPoint>(&shape)) {
      point->x += dx;
      point->y += dy;
    } else if (auto* text = std::get_if<DxfText>(&shape)) {
      text->x += dx;
      text->y += dy;
    }
  }
}

std::vector<Point2> weld_points(const std::vector<WeldPoint>& points, double tolerance) {
  const std::size_t n = points.size();
  Forest forest(n);
  if (tolerance > 0.0) join_nearby(points, tolerance, forest);
  // Group positions by root, members in increasing index order.
  std::vector<Point2> sum(n);
  std::vector<std::size_t> count(n, 0);
  std::vector<std::optional<Point2>> preferred(n);
  std::vector<std::size_t> root(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = root[i] = forest.find(i);
    sum[r].x += points[i].x;
    sum[r].y += points[i].y;
    count[r] += 1;
    if (points[i].preferred && !preferred[r]) preferred[r] = Point2{points[i].x, points[i].y};
  }
  std::vector<Point2> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = root[i];
    if (count[r] == 1) {
      out[i] = {points[i].x, points[i].y};
    } else if (preferred[r]) {
      out[i] = *preferred[r];
    } else {
      const auto c = static_cast<double>(count[r]);
      out[i] = {sum[r].x / c, sum[r].y / c};
    }
  }
  return out;
}

std::string next_sketch_id(SketchIdCounters& counters, std::string_view prefix) {
  auto it = counters.find(prefix);
  if (it == counters.end()) it = counters.emplace(std::string(prefix), 0).first;
  it->second += 1;
  return std::string(prefix) + std::to_string(it->second);
}

}  // namespace vantorel::core::exchange
