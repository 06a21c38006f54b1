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
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/unistr.h>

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
struct CellHash {
  std::size_t operator()(const CellKey& k) const noexcept {
    const auto a = static_cast<std::uint64_t>(k.x), b = static_cast<std::uint64_t>(k.y);
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2)));
  }
};

std::int64_t cell_of(double v, double cell) { return base::saturating_cast<std::int64_t>(std::floor(v / cell)); }

std::int64_t shifted(std::int64_t v, std::int64_t by) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(by));
}

struct Forest {
  std::vector<std::size_t> parent;
  explicit Forest(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  }
  std::size_t find(std::size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b) parent[b] = a; else parent[a] = b;
  }
};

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
  if (tolerance > 0.0) {
    const double cell = std::max(tolerance, kMinWeldCell) / std::sqrt(2.0);
    struct Cell {
      std::vector<std::size_t> members;
      bool uniform = true;  // every member joined to the first
    };
    std::unordered_map<CellKey, Cell, CellHash> cells;
    for (std::size_t i = 0; i < n; ++i) {
      // A point with a non-finite coordinate is never within a tolerance.
      if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) continue;
      cells[CellKey{cell_of(points[i].x, cell), cell_of(points[i].y, cell)}].members.push_back(i);
    }
    const auto close = [&](std::size_t i, std::size_t j) {
      return std::hypot(points[i].x - points[j].x, points[i].y - points[j].y) <= tolerance;
    };
    // Members of one cell are within the tolerance of each other; rounding at
    // the corners, or coordinates too large for a cell number, fall back to
    // comparing the member with every earlier one.
    for (auto& [key, c] : cells) {
      const std::vector<std::size_t>& m = c.members;
      for (std::size_t k = 1; k < m.size(); ++k) {
        if (close(m[0], m[k])) {
          forest.join(m[0], m[k]);
          continue;
        }
        c.uniform = false;
        for (std::size_t j = 1; j < k; ++j) {
          if (close(m[j], m[k])) forest.join(m[j], m[k]);
        }
      }
    }
    // Neighbouring cells, each unordered pair once (from the one that sorts
    // first): between two uniform cells one close pair is enough.
    for (auto& [key, c] : cells) {
      for (std::int64_t ox = -2; ox <= 2; ++ox) {
        for (std::int64_t oy = -2; oy <= 2; ++oy) {
          if (ox == 0 && oy == 0) continue;
          const CellKey other_key{shifted(key.x, ox), shifted(key.y, oy)};
          if (std::pair(other_key.x, other_key.y) <= std::pair(key.x, key.y)) continue;
          const auto it = cells.find(other_key);
          if (it == cells.end()) continue;
          const Cell& other = it->second;
          const bool both_uniform = c.uniform && other.uniform;
          if (both_uniform && forest.find(c.members[0]) == forest.find(other.members[0])) continue;
          bool done = false;
          for (std::size_t i = 0; i < c.members.size() && !done; ++i) {
            for (std::size_t j = 0; j < other.members.size() && !done; ++j) {
              if (!close(c.members[i], other.members[j])) continue;
              forest.join(c.members[i], other.members[j]);
              done = both_uniform;
            }
          }
        }
      }
    }
  }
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
