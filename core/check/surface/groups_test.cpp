/*
 * Checks how issues are matched to edge and face records, grouped, ordered and worded. The helpers
 * put everything in body "b", so matching depends on the ids alone, and one large test feeds ten
 * issues through build_summary_groups and reads the resulting groups in order.
 */
#include "core/check/surface/groups.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::check {
namespace {

// An issue carries no measurement of its own; the ids given here lead to the record that holds it.
SurfaceIssue issue(SurfaceIssueKind kind, IssueSeverity severity, std::optional<std::uint32_t> face,
                   std::optional<std::uint32_t> edge, std::string message = "m") {
  SurfaceIssue i;
  i.kind = kind;
  i.severity = severity;
  i.body_id = "b";
  i.face_id = face;
  i.edge_id = edge;
  i.message = std::move(message);
  return i;
}

// Only the number of ripples matters for the group value, so all of them sit at the origin.
FaceQuality face(std::uint32_t id, double width, std::size_t ripples = 0) {
  FaceQuality f;
  f.body_id = "b";
  f.face_id = id;
  f.width_mm = width;
  f.ripples.assign(ripples, Point3{0, 0, 0});
  return f;
}

// All three measurements are set, but classify picks one of them by the achieved level and the
// issue's severity.
EdgeContinuity edge(std::uint32_t id, ContinuityLevel achieved, double gap, double angle, double rel) {
  EdgeContinuity e;
  e.body_id = "b";
  e.edge_id = id;
  e.achieved = achieved;
  e.max_gap_mm = gap;
  e.max_angle_deg = angle;
  e.max_curvature_rel = rel;
  return e;
}

TEST(SurfaceGroupsTest, FormatSummaryValue) {
  // One case or more for each format: zero with either sign, scientific below 0.001, four decimals
  // below 1 and two from there on. The value 3 shows that trailing zeros are kept.
  const std::pair<double, const char*> cases[] = {
      {0, "0"}, {-0.0, "0"}, {0.000512, "5.12e-4"}, {0.12345, "0.1235"}, {12.345, "12.35"}, {3, "3.00"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(format_summary_value(v), text);
}

TEST(SurfaceGroupsTest, GroupsRangesAndOrder) {
  using K = SurfaceIssueKind;
  using S = IssueSeverity;
  // The two widths become the ends of the sliver range, while the equal ripple counts must
  // collapse to a single number.
  const std::vector<FaceQuality> faces = {face(1, 0.012), face(2, 0.045), face(3, 1, 3), face(4, 1, 3)};
  const std::vector<EdgeContinuity> edges = {edge(10, ContinuityLevel::kNone, 0.0005, 0, 0),
                                             edge(11, ContinuityLevel::kG0, 0, 30, 0),
                                             edge(12, ContinuityLevel::kG1, 0, 0, 0.5),
                                             edge(13, ContinuityLevel::kG1, 0, 1, 0)};
  // The expected index lists refer to positions here: 0, 1 and 9 are the slivers, 5 and 6 the
  // edges below the required continuity. Edge 14 and face 99 have no record on purpose, so their
  // issues arrive without a value.
  const std::vector<SurfaceIssue> issues = {
      issue(K::kSliver, S::kWarning, 1, std::nullopt),
      issue(K::kSliver, S::kWarning, 2, std::nullopt),
      issue(K::kRipple, S::kWarning, 3, std::nullopt),
      issue(K::kRipple, S::kWarning, 4, std::nullopt),
      issue(K::kContinuity, S::kError, std::nullopt, 10),
      issue(K::kContinuity, S::kError, std::nullopt, 11),
      issue(K::kContinuity, S::kError, std::nullopt, 12),
      issue(K::kContinuity, S::kWarning, std::nullopt, 13),
      issue(K::kEvaluation, S::kInfo, std::nullopt, 14, "edge 14 is shared by 3 faces (non-manifold); not checked"),
      issue(K::kSliver, S::kWarning, 99, std::nullopt),
  };
  const auto groups = build_summary_groups(edges, faces, issues);
  // Ten issues give seven groups: three slivers share one, two ripples share another, and the
  // other five stand alone.
  ASSERT_EQ(groups.size(), 7u);
  // Errors first, the larger count first, ties in the order of their first
  // issue. Edges below the required continuity form one group per unit:
  // the angle of those that reach G0, the curvature percentage of those
  // that reach G1, never one range over both.
  EXPECT_EQ(groups[0].rule, "gap");
  EXPECT_EQ(groups[0].message, "1 × edges whose faces do not meet (gap) (5.00e-4 mm)");
  EXPECT_EQ(groups[1].rule, "belowRequired");
  EXPECT_EQ(groups[1].unit, "°");
  EXPECT_EQ(groups[1].issues, (std::vector<std::size_t>{5}));
  EXPECT_EQ(groups[1].message, "1 × edges below the required continuity (30.00 °)");
  EXPECT_EQ(groups[2].rule, "belowRequired");
  EXPECT_EQ(groups[2].unit, "%");
  EXPECT_EQ(groups[2].issues, (std::vector<std::size_t>{6}));
  EXPECT_EQ(groups[2].message, "1 × edges below the required continuity (50.00 %)");
  EXPECT_EQ(groups[3].rule, "sliver");
  // The sliver on face 99 raises the count to 3, but the range comes from the two known widths.
  EXPECT_EQ(groups[3].count, 3u);
  EXPECT_EQ(groups[3].issues, (std::vector<std::size_t>{0, 1, 9}));
  EXPECT_EQ(groups[3].message, "3 × sliver faces (0.0120–0.0450 mm)");
  EXPECT_EQ(groups[4].message, "2 × faces with curvature ripples (3.00 places)");
  EXPECT_EQ(groups[5].rule, "nearMiss");
  // Edge 13 is a warning at G1, so its angle of 1° is the value.
  EXPECT_EQ(groups[5].min_value, 1.0);
  // The rule comes from the word in the issue's message, since the issue kind is plain evaluation.
  EXPECT_EQ(groups[6].rule, "nonManifold");
  EXPECT_EQ(groups[6].message, "1 × non-manifold edges (not checked)");
  EXPECT_TRUE(groups[6].unit.empty());
  EXPECT_FALSE(groups[6].min_value);
  // No issues give no groups, not an empty group with a count of 0.
  EXPECT_TRUE(build_summary_groups({}, {}, {}).empty());
}

}  // namespace
}  // namespace vantorel::core::check
