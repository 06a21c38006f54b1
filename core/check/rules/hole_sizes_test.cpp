/*
 * Checks the table of standard hole sizes, the matching of measured diameters against it, the
 * label text built from a hole feature, and the finding for a diameter that matches nothing. The
 * expected strings are compared in full for most messages, so a change of wording in the rule
 * shows up here. Diameters are chosen close to the decision points, such as 6.2 against 6.25 mm,
 * to show which branch of the rule answers.
 */
#include "core/check/rules/hole_sizes.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::check {
namespace {

// The list has one entry more for printing than for machining, 46 against 45. The loop finds the
// insert and checks its neighbours, which proves that it is sorted in by diameter and not
// appended.
TEST(HoleSizesTest, SortedTableWithThePrintInsert) {
  const auto cnc = standard_hole_sizes(false);
  ASSERT_EQ(cnc.size(), 45u);
  EXPECT_EQ(cnc[0], (StandardSize{"M2 tap drill", 1.6}));
  EXPECT_EQ(cnc[1], (StandardSize{"M2.5 tap drill", 2.05}));
  EXPECT_EQ(cnc[2], (StandardSize{"M2 clearance (fine)", 2.2}));
  const auto fdm = standard_hole_sizes(true);
  ASSERT_EQ(fdm.size(), 46u);
  for (std::size_t k = 0; k < fdm.size(); ++k) {
    if (fdm[k].label != "M3 heat-set insert") continue;
    EXPECT_EQ(fdm[k - 1].label, "M3 clearance (coarse)");
    EXPECT_EQ(fdm[k + 1].label, "M5 tap drill");
  }
}

TEST(HoleSizesTest, Candidates) {
  struct Case {
    double d, n;
    ProcessKind process;
    std::vector<std::string> labels;
  };
  // The same 5.5 mm reads as a clearance hole when it is the narrowest diameter of its stack, but
  // as a counterbore above a 3.0 mm hole. The two 3.55 mm rows show that printing matches more
  // loosely than machining.
  const Case cases[] = {
      {5.5, 5.5, ProcessKind::kCnc, {"M5 clearance (medium)"}},
      {5.5, 3.0, ProcessKind::kCnc, {"M2.5 counterbore"}},
      {6.61, 6.61, ProcessKind::kCnc, {"M6 clearance (medium)"}},
      {3.55, 3.55, ProcessKind::kPrintFdm, {"M3 clearance (medium)"}},
      {3.55, 3.55, ProcessKind::kCnc, {}},
      {6.2, 6.2, ProcessKind::kCnc, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(diameter_candidates(c.d, c.n, c.process), c.labels) << c.d;
}

TEST(HoleSizesTest, FeatureLabels) {
  FeatureHole r;
  r.size = "M8x1.25";
  r.kind = "tapped";
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kDrill), "M8 tap drill");
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kCounterbore), "M8 counterbore");
  r.kind = "clearance";
  r.fit = "loose";
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kDrill), "M8 clearance (coarse)");
  // Without a fit the label falls back to the medium clearance.
  r.fit.reset();
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kDrill), "M8 clearance (medium)");
  r.fit = "close";
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kDrill), "M8 clearance (fine)");
  // A size that is not metric keeps its whole text, whereas "M8x1.25" above is cut down to "M8".
  r.size = "1/4-20 UNC";
  r.kind = "simple";
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kDrill), "1/4-20 UNC nominal diameter");
  EXPECT_EQ(feature_size_label(r, HoleMatchKind::kCounterdrill), "1/4-20 UNC counterdrill");
}

TEST(HoleSizesTest, StandardSizeRule) {
  CheckLimits params = default_limits(ProcessKind::kCnc);
  const auto fired = hole_standard_size_issue(6.2, ProcessKind::kCnc, params, "Ø6.2 mm hole", {});
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->message, "Ø6.2 mm hole is not a standard clearance, tap-drill or counterbore size");
  EXPECT_EQ(fired->suggestion,
            "If it is for a screw, use Ø6.4 (M6 clearance (fine)) or Ø6.5 (M3 counterbore). Change the hole "
            "diameter (or its parameter).");
  // The limit carries the nearest standard size: 6.4 is 0.2 mm away from 6.2, the second
  // suggestion 6.5 is 0.3 mm away.
  EXPECT_EQ(fired->limit, 6.4);
  EXPECT_EQ(fired->severity, IssueSeverity::kInfo);
  const auto odd = hole_standard_size_issue(6.25, ProcessKind::kCnc, params, "h", {});
  EXPECT_EQ(odd->message, "h is not a standard clearance, tap-drill or counterbore size and not a standard drill "
                          "size (needs a reamer or a milled bore)");
  // The remark about reamers belongs to machining; the same 6.25 mm in a molded part gets the
  // plain message.
  EXPECT_EQ(hole_standard_size_issue(6.25, ProcessKind::kInjection, params, "h", {})->message,
            "h is not a standard clearance, tap-drill or counterbore size");
  const auto printed = hole_standard_size_issue(7.5, ProcessKind::kPrintFdm, params, "h", {});
  EXPECT_NE(printed->suggestion->find("; printed holes come out ~0.2 mm undersize, so add 0.2 mm. Change"),
            std::string::npos);
  EXPECT_FALSE(hole_standard_size_issue(1.4, ProcessKind::kCnc, params, "h", {}));
  EXPECT_FALSE(hole_standard_size_issue(21, ProcessKind::kCnc, params, "h", {}));
  params.standard_holes = false;
  EXPECT_FALSE(hole_standard_size_issue(6.2, ProcessKind::kCnc, params, "h", {}));
  EXPECT_TRUE(is_standard_drill_size(6.2));
  EXPECT_FALSE(is_standard_drill_size(6.25));
  // 14.5 passes and 14.2 does not, while 6.2 does: the steps between drill sizes are coarser at
  // the larger diameters.
  EXPECT_TRUE(is_standard_drill_size(14.5));
  EXPECT_FALSE(is_standard_drill_size(14.2));
}

}  // namespace
}  // namespace vantorel::core::check
