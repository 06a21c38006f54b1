#pragma once
// Ordinate dimensions drawn as sets: the dimensions of one view that share
// an axis and an origin reference, with one "0" at the origin and one label
// per member on a common baseline outside the view, leaders jogged where
// labels would collide.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drawing/dimensions/dimension_measure.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/layout/view_mapping.hpp"

namespace vantorel::core::drawing {

struct OrdinateMember {
  std::string id;
  PlanePoint point;  // sheet mm
  std::string text;
};

struct OrdinateSet {
  bool baseline_set = false;
  double baseline = 0.0;  // across coordinate, sheet mm
  std::string view;
  std::string origin_ref;
  std::vector<OrdinateMember> members;
  PlanePoint origin;
  DimensionAxis axis = DimensionAxis::kX;
};

struct OrdinateLabel {
  std::optional<std::string> id;  // none for the origin label
  PlanePoint point;
  std::string text;
};

// Labels closer than this along the axis are pushed apart, mm.
inline constexpr double kOrdinateLabelPitch = 4.5;

void join_ordinate_set(std::vector<OrdinateSet>& sets, const Dimension& dimension, const ResolvedDimension& resolved,
                       const ViewMapping& mapping);

void sort_ordinate_labels(std::vector<OrdinateLabel>& labels, DimensionAxis axis);

void draw_ordinate_set(SheetBuilder& builder, const OrdinateSet& set, const ViewBox& box);

}  // namespace vantorel::core::drawing
