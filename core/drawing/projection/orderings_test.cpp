/*
 * Sorts small hand-made lists by each of the three orders and checks the names that come out. A
 * lambda turns the three-way result into the less-than that sorted_names needs, which sorts and
 * then picks out one string member per entry. Some lists hold equal keys, so the expected
 * sequences also rely on a stable sort.
 */
#include "core/drawing/projection/orderings.hpp"

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

namespace vantorel::core::drawing::projection {
namespace {

template <class T, class Less>
std::vector<std::string> sorted_names(std::vector<T> items, Less less, std::string T::*name) {
  // Sorts its own copy, so a list can be reused for another axis; std::sort might swap entries
  // with equal keys.
  std::stable_sort(items.begin(), items.end(), less);
  std::vector<std::string> out;
  for (const T& item : items) out.push_back(item.*name);
  return out;
}

TEST(OrdinateLabelOrder, LabelsRunAlongTheAxisWithTheOriginFirstAtItsCoordinate) {
  const std::vector<OrdinateLabel> labels = {{std::nullopt, {0, 5}, "0"},
                                             {"b0:e1", {30, 0}, "30"},
                                             {"b0:e2", {10, 0}, "10"},
                                             {"b0:e3", {20, 0}, "20"},
                                             {"b0:e4", {0, 9}, "0.0"}};
  const auto less = [](const OrdinateLabel& p, const OrdinateLabel& q) { return ordinate_label_order(p, q, 0) < 0; };
  // Two entries share x = 0, and "0" stays ahead of "0.0" because it is listed first.
  EXPECT_EQ(sorted_names(labels, less, &OrdinateLabel::text),
            (std::vector<std::string>{"0", "0.0", "10", "20", "30"}));
  const auto along_y = [](const OrdinateLabel& p, const OrdinateLabel& q) { return ordinate_label_order(p, q, 1) < 0; };
  // Along y the keys are 5, 0, 0, 0, 9, so the entry at 9 ends last.
  EXPECT_EQ(sorted_names(labels, along_y, &OrdinateLabel::text).back(), "0.0");
}

TEST(DimensionSetOrders, BaselinesByDistanceAndChainsBySideThenDistance) {
  const SheetPoint origin{100, 50};
  // Each name holds the listed index, so the sorted names show where every point came from.
  const auto points = [&](std::vector<double> offsets) {
    std::vector<DimensionSetPoint> out;
    for (std::size_t k = 0; k < offsets.size(); ++k)
      out.push_back({"p" + std::to_string(k), {origin[0] + offsets[k], 0}});
    return out;
  };
  const auto baseline = [&](const DimensionSetPoint& p, const DimensionSetPoint& q) {
    return baseline_point_order(p, q, 0, origin) < 0;
  };
  // Distances 12, 4, 12, 7 → 4, 7, 12, 12 with the equal ones in their order.
  EXPECT_EQ(sorted_names(points({12, -4, -12, 7}), baseline, &DimensionSetPoint::ref),
            (std::vector<std::string>{"p1", "p3", "p0", "p2"}));

  const auto chain = [&](const DimensionSetPoint& p, const DimensionSetPoint& q) {
    return chain_point_order(p, q, 0, origin) < 0;
  };
  // d = −5, 3, −1, 2, +0 → −1, −5, +0, 2, 3.
  EXPECT_EQ(sorted_names(points({-5, 3, -1, 2, 0}), chain, &DimensionSetPoint::ref),
            (std::vector<std::string>{"p2", "p0", "p4", "p3", "p1"}));
  // −0 sits on the negative side; NaN after every number.
  std::vector<DimensionSetPoint> odd = {{"nan", {std::numeric_limits<double>::quiet_NaN(), 0}},
                                        {"pos", {1, 0}},
                                        {"neg0", {-0.0, 0}}};
  // -0.0 minus +0.0 is still -0.0, so the sign bit survives the subtraction. NaN is listed first,
  // so stability alone cannot put it last.
  EXPECT_EQ(sorted_names(odd, [](const DimensionSetPoint& p, const DimensionSetPoint& q) {
              return chain_point_order(p, q, 0, {0.0, 0}) < 0;
            }, &DimensionSetPoint::ref),
            (std::vector<std::string>{"neg0", "pos", "nan"}));
  // Along y the other coordinate decides.
  std::vector<DimensionSetPoint> ys = {{"a", {0, 9}}, {"b", {99, 2}}};
  // The y distances are 9 and 2; by x they would be 0 and 99, giving the opposite order.
  EXPECT_EQ(sorted_names(ys, [](const DimensionSetPoint& p, const DimensionSetPoint& q) {
              return baseline_point_order(p, q, 1, {0, 0}) < 0;
            }, &DimensionSetPoint::ref),
            (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
