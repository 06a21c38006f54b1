#pragma once
// The orders in which the sheet layout places ordinate labels and the
// dimension-set operation links baseline and chain dimensions. Each is a
// total order over IEEE totalOrder keys, used with a stable ascending sort,
// so entries with equal keys keep their listed order.
#include <array>
#include <compare>
#include <optional>
#include <string>

namespace vantorel::core::drawing::projection {

using SheetPoint = std::array<double, 2>;  // (x, y)

struct OrdinateLabel {
  std::optional<std::string> source;  // absent for the origin entry
  SheetPoint position{};
  std::string text;
};

struct DimensionSetPoint {
  std::string ref;
  SheetPoint position{};
};

// Along the group's axis a (0 x, 1 y).
std::weak_ordering ordinate_label_order(const OrdinateLabel& p, const OrdinateLabel& q, int axis);
// By the distance from the origin o along axis a.
std::weak_ordering baseline_point_order(const DimensionSetPoint& p, const DimensionSetPoint& q, int axis,
                                        const SheetPoint& origin);
// The negative side outward from the origin, then the positive side outward.
std::weak_ordering chain_point_order(const DimensionSetPoint& p, const DimensionSetPoint& q, int axis,
                                     const SheetPoint& origin);

}  // namespace vantorel::core::drawing::projection
