/*
 * Checks the orders for severities, faces and failing edges by the positions they produce, not by
 * the sorted records. Each order also gets records with missing, misspelt or wrongly typed
 * members, which must still land in a fixed place. The sort is stable, so records that tie come
 * out in arrival order, and the expected lists pin down which records count as equal.
 */
#include "apps/mcp/tools/quality/surface_orders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// The positions (in arrival order) of `records` after a stable sort.
template <class Before>
std::vector<std::size_t> sorted_positions(std::string_view records, Before before) {
  const json::Value list = json::parse(records).value();
  std::vector<std::size_t> order(list.as_array().size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(list.as_array()[a], list.as_array()[b]); });
  return order;
}

// Spelling is exact: "Error" ties with info, a number and an empty object, so 1, 3, 4, 5 and 6
// keep their order.
TEST(SurfaceOrders, ErrorsThenWarningsThenTheRestInArrivalOrder) {
  EXPECT_EQ(sorted_positions(R"([{"severity": "warning"}, {"severity": "info"}, {"severity": "error"}, {},
                                 {"severity": "Error"}, 7, {"severity": 0}])",
                             severity_before),
            (std::vector<std::size_t>{2, 0, 1, 3, 4, 5, 6}));
}

// Position 2 leads as a sliver that is also weak inside (G1). Five ripples (7) and three (6)
// follow, then 1 and 8 with none, since a ripples member that is a number counts for nothing. The
// others have no defect and stay in arrival order.
TEST(SurfaceOrders, DefectiveFacesFirstWeakOnesFirstThenMostRipples) {
  EXPECT_EQ(sorted_positions(R"([{"knotJumps": [1]}, {"sliver": true}, {"sliver": true, "internalContinuity": "G1"},
                                 {"internalContinuity": "G2"}, {"internalContinuity": "g1"}, {"internalContinuity": 1},
                                 {"ripples": [1, 2, 3]}, {"ripples": [1, 2, 3, 4, 5]}, {"ripples": 9, "singularities": [1]},
                                 "face", {"sliver": "true"}])",
                             face_before),
            (std::vector<std::size_t>{2, 7, 6, 1, 8, 0, 3, 4, 5, 9, 10}));
  // Knot jumps alone are no issue; weak inner continuity is one without any other member.
  EXPECT_FALSE(face_has_issue(json::parse(R"({"knotJumps": [[0, 0, 0]]})").value()));
  EXPECT_TRUE(face_has_issue(json::parse(R"({"internalContinuity": "none"})").value()));
}

// Unknown and missing levels rank with "none", so 8, 9, 7 and 10 lead, ordered by gap. G0 edges go
// by angle, so the 9 mm gap at 3 does not beat the 3 degrees at 4. 0.0 precedes -0.0 although it
// arrived later, so the order has to tell the two zeros apart.
TEST(SurfaceOrders, LowestContinuityFirstThenTheLargerMissOfTheNextLevel) {
  EXPECT_EQ(sorted_positions(R"([{"achieved": "G2", "maxCurvatureRel": 1},
                                 {"achieved": "G1", "maxCurvatureRel": 4.5}, {"achieved": "G1", "maxCurvatureRel": 5},
                                 {"achieved": "G0", "maxGapMm": 9}, {"achieved": "G0", "maxAngleDeg": 3},
                                 {"achieved": "G0", "maxAngleDeg": -0.0}, {"achieved": "G0", "maxAngleDeg": 0.0},
                                 {"achieved": "none", "maxGapMm": 0.1}, {"achieved": "g1", "maxGapMm": 0.5},
                                 {"maxGapMm": 0.2}, [1]])",
                             failing_edge_before),
            (std::vector<std::size_t>{8, 9, 7, 10, 4, 3, 6, 5, 2, 1, 0}));
}

TEST(SurfaceOrders, EmptyAndSingleListsStayAsTheyAre) {
  EXPECT_TRUE(sorted_positions("[]", failing_edge_before).empty());
  EXPECT_EQ(sorted_positions("[5]", face_before), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
