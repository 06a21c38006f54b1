#pragma once
// The auto_dimension operation around the generator: checks the requested
// views, optionally clears their dimensions, projects the drawing, runs the
// generation and edits the result to read like a hand-made drawing (hole
// callouts in place of diameters of recognised holes, one location per
// hole coordinate and reference edge, only overall sizes on assemblies).
//
// What lives above this library comes in as callables: the parallel
// projection of the drawing, the view frames, the reference grammar's
// point-suffix split and the search of the source's recognised holes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/drawing/ops/auto_dimensions.hpp"

namespace vantorel::core::drawing {

// A recognised hole of the source as the callouts read it.
struct RecognisedHole {
  std::string feature;               // id of the feature that made it
  std::vector<std::string> callout;  // ready-made lines, top first
};

struct HoleMatch {
  std::string view;
  std::string feature;
  std::vector<std::string> callout;
  friend bool operator==(const HoleMatch&, const HoleMatch&) = default;
};

struct DrawingSourceServices {
  // Every view's projection, or the projection's error text.
  std::function<base::Result<Projections, std::string>(const DrawingDocument&)> project_views;
  std::function<std::optional<projection::ViewFrame>(const DrawingDocument&, const View&)> view_frame;
  // A reference without its point suffix ("b0:e3.center" gives "b0:e3").
  std::function<std::string(std::string_view reference)> split_point_suffix;
  // The recognised hole behind a circle of centre and radius (view mm) in
  // a frame; unset when the source has no recognised holes.
  std::function<std::optional<RecognisedHole>(const projection::ViewFrame&, const projection::Point2& center,
                                              double radius)>
      find_hole_at_circle;
  ValueText value_text;
};

std::optional<HoleMatch> resolve_hole_match(const DrawingDocument& document, const Projections& projections,
                                            const DrawingSourceServices& source, std::string_view view_id,
                                            std::string_view reference);

// The number of dimensions and hole callouts added, or the sentence that
// refused the operation (the caller discards its working copy then).
base::Result<std::uint64_t, std::string> run_auto_dimension(DrawingDocument& document,
                                                            const DrawingSourceServices& source,
                                                            const std::optional<std::vector<std::string>>& views,
                                                            bool replace, bool assembly);

}  // namespace vantorel::core::drawing
