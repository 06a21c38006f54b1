#pragma once
// The dimensions a view gets without the user picking edges: overall sizes
// where the outline ends in straight edges or arc ends, one diameter per
// group of equal holes seen along their axis (with its count and THRU or
// DEPTH), the locations of up to four holes from the view's left and
// bottom reference points, and one radius per group of equal visible arcs.
//
// Coordinates are view millimetres at scale 1. A rounded value is v × 1000
// to the nearest integer (halves away from zero, NaN 0, saturated), so
// lengths compare to the micrometre. One run shares its covered model axes
// (X, Y, Z), hole keys (depth letter, rounded radius) and radius keys over
// all its views, so a size or hole group is dimensioned in the first view
// that shows it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/projection/records.hpp"
#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

using Projections = std::map<std::string, std::shared_ptr<const projection::ProjectedView>>;

// New dimension ids: "d" and a counter that only grows, skipping the ids
// the document held before the run.
struct DimensionIdSource {
  std::uint64_t counter = 0;
  std::vector<std::string> existing;
  std::string next();
};

struct SelectedView {
  const View* view = nullptr;
  const projection::ProjectedView* projection = nullptr;
};

// Standard views, in document order, in the filter when one is given, not
// exploded, with a projection of their own.
std::vector<SelectedView> dimensionable_views(const DrawingDocument& document, const Projections& projections,
                                              const std::optional<std::vector<std::string>>& filter);

// A measured value as the drawing writes it with a number of decimals
// (the dimension texts' own number writer).
using ValueText = std::function<std::string(double value, std::uint8_t decimals)>;

std::vector<Dimension> generate_auto_dimensions(const DrawingDocument& document,
                                                const std::vector<SelectedView>& views, DimensionIdSource& ids,
                                                const ValueText& value_text);

// v × 1000 rounded half away from zero, NaN 0, saturated to 64 bits.
std::int64_t rounded_thousandths(double v);

}  // namespace vantorel::core::drawing
