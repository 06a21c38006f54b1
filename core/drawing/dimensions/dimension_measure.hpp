#pragma once
// Measuring a dimension afresh from the geometry its references resolve to
// in one view: two points or an edge (linear, horizontal, vertical), a
// circle (radius, diameter), two straight edges (angle) or an origin and a
// point (ordinate). Every failure is the sentence the sheet reports as the
// dimension's error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/dimensions/dimension_text.hpp"
#include "core/drawing/dimensions/references.hpp"
#include "core/drawing/records/dimension.hpp"

namespace vantorel::core::drawing {

enum class DimensionShape : std::uint8_t { kLinear, kRadial, kAngular, kOrdinate };

// Two cross products below this count as parallel: for the two edges of a
// linear dimension (unit vectors, so about 1e-6 rad) ...
inline constexpr double kParallelLinear = 1e-6;
// ... and for the two edges of an angle, which need a vertex.
inline constexpr double kParallelAngle = 1e-9;
// A measured length at most this (mm) is no length.
inline constexpr double kMinMeasuredLength = 1e-9;

// The measured form of one dimension, view coordinates.
struct ResolvedDimension {
  DimensionShape shape = DimensionShape::kLinear;
  PlanePoint a;    // first point; circle centre; vertex; origin
  PlanePoint b;    // second point; (radius, 0); first ray; measured point
  PlanePoint dir;  // measuring direction; second ray; ordinate axis
  double value = 0.0;
  DimensionText text;
  std::vector<std::string> notes;  // lines under a radial dimension's text
};

// The geometry measured, without the text.
base::Result<ResolvedDimension, std::string> measure_dimension(const Dimension& dimension,
                                                               const std::vector<RefGeometry>& refs);

// Resolution of every reference in order (the first failure wins), the
// measurement and the composed text.
template <class Edges>
base::Result<ResolvedDimension, std::string> resolve_dimension(const Dimension& dimension, const Edges& edges) {
  std::vector<RefGeometry> refs;
  refs.reserve(dimension.refs.size());
  for (const std::string& reference : dimension.refs) {
    auto geometry = resolve_ref_point(edges, reference);
    if (!geometry) return base::Err(geometry.error());
    refs.push_back(std::move(geometry).value());
  }
  auto measured = measure_dimension(dimension, refs);
  if (!measured) return measured;
  auto text = compose_dimension_text(dimension, measured.value().value);
  if (!text) return base::Err(text.error());
  measured.value().text = std::move(text).value();
  return measured;
}

// One dimension's entry in the sheet's results.
DimensionResult drawn_dimension_result(const Dimension& dimension, const ResolvedDimension& resolved);
DimensionResult failed_dimension_result(const Dimension& dimension, std::string error);

}  // namespace vantorel::core::drawing
