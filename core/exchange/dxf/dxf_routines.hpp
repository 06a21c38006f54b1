#pragma once
// What the DXF import and the DXF inspection do with a read drawing: settle
// its unit, summarise its layers, move shapes, weld nearby end points and
// number new sketch entities.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"

namespace vantorel::core::exchange {

struct DxfUnits {
  std::string unit;                      // the unit in force
  double mm_per_unit = 1.0;
  std::optional<std::string> file_unit;  // what $INSUNITS says, when it names a known unit

  bool operator==(const DxfUnits&) const = default;
};

// The override (trimmed, lower-cased) wins over the file's unit, which wins
// over millimetres.
base::Result<DxfUnits, std::string> dxf_units(std::optional<std::int64_t> insunits,
                                              std::optional<std::string_view> unit_override);

struct DxfLayerSummary {
  std::string name;
  std::uint64_t entities = 0;
  std::optional<std::int64_t> color;
  bool frozen = false;
  bool off = false;

  bool operator==(const DxfLayerSummary&) const = default;
};

// Declared layers in table order, then undeclared ones in byte order.
std::vector<DxfLayerSummary> summarize_layers(const DxfDrawing& drawing);

// Moves every shape by (dx, dy) in place; an arc's start angle is re-derived
// from its moved start point.
void translate_shapes(std::vector<std::pair<DxfShape, bool>>& shapes, double dx, double dy);

struct WeldPoint {
  double x = 0.0;
  double y = 0.0;
  bool preferred = false;
};

// One position per input point: points joined by chains of steps of at most
// `tolerance` share the first preferred member's position, or their mean.
std::vector<sketch::Point2> weld_points(const std::vector<WeldPoint>& points, double tolerance);

using SketchIdCounters = std::map<std::string, std::uint64_t, std::less<>>;

// "l1", "l2", … per prefix.
std::string next_sketch_id(SketchIdCounters& counters, std::string_view prefix);

}  // namespace vantorel::core::exchange
