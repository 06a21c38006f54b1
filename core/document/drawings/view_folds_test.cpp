// Views of bodies whose rounded corners face the eye: a corner's arc, seen
// with its middle toward the viewer, folds back onto itself in the view,
// and the outline drawn along it must still reach the fold's tip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/document/drawings/testing/sheet_outlines.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using drawing::PlanePoint;

// A prism 20 high on a regular polygon (`sides`, circumradius `radius`,
// turned `turn` degrees), its vertical edges rounded `corner`, its top's
// outline chamfered `chamfer`.
std::string chamfered_prism(int sides, double radius, double turn, double corner, double chamfer) {
  return R"({"schema":"vantorel.part/1","name":"prism","features":[)"
         R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"polygon","center":[0,0],"sides":)" +
         std::to_string(sides) + R"(,"radius":)" + num(radius) + R"(,"rotation":)" + num(turn) +
         R"(}]},)"
         R"({"id":"e1","type":"extrude","sketch":"s1","distance":20},)"
         R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":)" +
         num(corner) +
         "},"
         R"({"id":"c1","type":"chamfer","edges":{"plane":"max_z"},"distance":)" +
         num(chamfer) + "}]}";
}

std::string chamfered_block(double w, double d, double h, double corner, double chamfer) {
  return R"({"schema":"vantorel.part/1","name":"block","features":[)"
         R"({"id":"b","type":"box","size":[)" +
         num(w) + "," + num(d) + "," + num(h) + R"(],"center":[0,0,)" + num(h / 2) +
         R"(]},)"
         R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":)" +
         num(corner) +
         "},"
         R"({"id":"c1","type":"chamfer","edges":{"plane":"max_z"},"distance":)" +
         num(chamfer) + "}]}";
}

// Each line end and how far it lies from every other visible line of the
// view (sheet mm): 0 where the outline is closed there.
std::vector<std::pair<PlanePoint, double>> end_gaps(const drawing::RenderedSheet& sheet,
                                                    const std::string& view) {
  std::vector<std::pair<PlanePoint, double>> gaps;
  for (const End& e : open_ends(sheet, view)) {
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < sheet.items.size(); ++k) {
      const drawing::SheetItem& item = sheet.items[k];
      if (k != e.item && item.view == view && item.layer == drawing::SheetLayer::kVisible &&
          item.ref)
        gap = std::min(gap, distance_to(item, e.at));
    }
    gaps.emplace_back(e.at, gap);
  }
  return gaps;
}

TEST(ViewFolds, ACornerSeenEdgeOnIsDrawnToItsTip) {
  struct Case {
    std::string name, part;
  };
  // A polygon's first corner lies on +x: at no turn the square stands on
  // a corner toward the front and side views, at 15° it is turned 30°
  // from that; the hexagon turned 30° has a corner toward the side view.
  const std::vector<Case> cases = {
      {"hexagon R4 C1", chamfered_prism(6, 20, 0, 4, 1)},
      {"hexagon turned 30° R4 C1", chamfered_prism(6, 20, 30, 4, 1)},
      {"hexagon r25 turned 30° R4 C2", chamfered_prism(6, 25, 30, 4, 2)},
      {"hexagon r30 turned 30° R4 C1", chamfered_prism(6, 30, 30, 4, 1)},
      {"hexagon r40 turned 30° R4 C1", chamfered_prism(6, 40, 30, 4, 1)},
      {"square on a corner R5 C1", chamfered_prism(4, 20, 0, 5, 1)},
      {"square r25 on a corner R5 C1", chamfered_prism(4, 25, 0, 5, 1)},
      {"square r30 on a corner R5 C1", chamfered_prism(4, 30, 0, 5, 1)},
      {"square r40 on a corner R5 C1", chamfered_prism(4, 40, 0, 5, 1)},
      {"square r30 on a corner R5 C2", chamfered_prism(4, 30, 0, 5, 2)},
      {"square r25 on a corner R3 C1", chamfered_prism(4, 25, 0, 3, 1)},
      {"square turned 30° R5 C1", chamfered_prism(4, 20, 15, 5, 1)},
      {"square r30 turned 30° R5 C2", chamfered_prism(4, 30, 15, 5, 2)},
      // Seen square on, its corners fold at their ends: closed before.
      {"block 60×40×20 R5 C1", chamfered_block(60, 40, 20, 5, 1)},
  };
  const double tol = 5e-3;  // sheet mm: 5 µm
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = drawing_of(c.part);
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    for (const std::string view : {"v1", "v2", "v3"}) {
      SCOPED_TRACE(view);
      std::size_t open = 0;
      double worst = 0;
      PlanePoint at{};
      for (const auto& [p, gap] : end_gaps(sheet, view)) {
        if (!(gap <= tol)) ++open;
        if (!(gap <= worst)) worst = gap, at = p;
      }
      EXPECT_EQ(open, 0u) << "widest gap " << worst << " at (" << at.x << ", " << at.y << ")";
    }
  }
}

// A spring: a circle swept along a helix, seen from above. Its seams run
// along the tube's outer and inner sides, on the view's outline, and end
// at the wire's end, where the end's lines begin.
TEST(ViewFolds, ASpringsTopViewSeamsReachTheWiresEnd) {
  for (const auto& [coil, wire, pitch, turns] : {std::tuple{20.0, 3.0, 8.0, 5.0},
                                                 {15.0, 2.0, 12.0, 3.0},
                                                 {25.0, 4.0, 10.0, 4.0},
                                                 {20.0, 3.0, 8.0, 2.5}}) {
    SCOPED_TRACE("spring r " + base::plain_number(coil) + " wire " + base::plain_number(wire) +
                 " turns " + base::plain_number(turns));
    const std::string spring = spring_part(coil, wire, pitch, turns);
    auto made = drawing_of(spring);
    ASSERT_TRUE(made) << made.error();
    const drawing::RenderedSheet& sheet = made.value().sheets.at(0);
    // The drawing's tolerance on the sheet: the seams are the sweep's own
    // approximate curves.
    const double tol = 5e-3;
    std::size_t open = 0;
    double worst = 0;
    for (const auto& [p, gap] : end_gaps(sheet, "v2")) {
      if (!(gap <= tol)) ++open;
      worst = std::max(worst, gap);
    }
    EXPECT_EQ(open, 0u) << "widest gap " << worst;
    // Nothing of the top view is hidden: the seams lie on its outline.
    for (const drawing::SheetItem& item : sheet.items) {
      if (item.view != "v2" || !item.ref) continue;
      EXPECT_NE(item.layer, drawing::SheetLayer::kHidden) << *item.ref;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::document
