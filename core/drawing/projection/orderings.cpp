/*
 * Compares two entries by one coordinate of their sheet positions, taken as it is or as an offset
 * from an origin. Both entries are reduced to doubles and passed to one shared total-order
 * comparison, so NaN and signed zeros get a place too.
 */
#include "core/drawing/projection/orderings.hpp"

#include <cmath>

#include "base/total_order.hpp"

namespace vantorel::core::drawing::projection {

namespace {

double coordinate(const SheetPoint& p, int axis) { return axis == 0 ? p[0] : p[1]; }

// 0: sign bit set, 1: a number without it, 2: not a number.
int side(double d) {
  // Tested before the sign bit: a NaN can carry one and would otherwise join the negative side.
  if (d != d) return 2;
  return std::signbit(d) ? 0 : 1;
}

}  // namespace

std::weak_ordering ordinate_label_order(const OrdinateLabel& p, const OrdinateLabel& q, int axis) {
  return base::total_order_compare(coordinate(p.position, axis), coordinate(q.position, axis));
}

std::weak_ordering baseline_point_order(const DimensionSetPoint& p, const DimensionSetPoint& q, int axis,
                                        const SheetPoint& origin) {
  const double o = coordinate(origin, axis);
  return base::total_order_compare(std::abs(coordinate(p.position, axis) - o),
                                   std::abs(coordinate(q.position, axis) - o));
}

std::weak_ordering chain_point_order(const DimensionSetPoint& p, const DimensionSetPoint& q, int axis,
                                     const SheetPoint& origin) {
  const double o = coordinate(origin, axis);
  const double dp = coordinate(p.position, axis) - o, dq = coordinate(q.position, axis) - o;
  // Distance counts only within one side: -1 comes before -5, yet both come before 2.
  if (side(dp) != side(dq)) return side(dp) <=> side(dq);
  return base::total_order_compare(std::abs(dp), std::abs(dq));
}

}  // namespace vantorel::core::drawing::projection
