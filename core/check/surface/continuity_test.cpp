/*
 * Builds small synthetic edge samplings and checks what evaluate_edge_continuity makes of them:
 * the level reached, pass or fail, and the exact wording and severity of the issue. Edges come
 * from edge_of, are altered in place where a test needs an odd station, and go through judge,
 * which starts with fresh output vectors on each call so that no result leaks into the next. The
 * last test covers validate_spec and the parsing of level words instead.
 */
#include "core/check/surface/continuity.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::check {
namespace {

using kernel::api::EdgeSamples;
using kernel::api::EdgeSide;
using kernel::api::EdgeStation;

// An edge of faces 1 and 2 with `n` stations along x; each side set by `side`.
EdgeSamples edge_of(int n, Vector3 normal_a, Vector3 normal_b, double gap = 0.0, double ka = NAN, double kb = NAN) {
  // Needs n of at least 2, because the fraction divides by n - 1. The normals and curvatures are
  // the same at all stations, so a test that wants one odd station edits it afterwards.
  EdgeSamples e;
  e.edge_index = 7;
  e.faces = {1, 2};
  for (int k = 0; k < n; ++k) {
    EdgeStation st;
    st.point = {double(k), 0, 0};
    st.fraction = k / double(n - 1);
    st.sides.push_back(EdgeSide{{double(k), 0, 0}, normal_a, ka, 0.0, 1});
    // The gap goes in twice: as a y offset between the two side points and as this side's distance
    // from the curve. With 0.002 the faces are 0.002 mm apart and the curve lies on face 1 but
    // 0.002 mm off face 2.
    st.sides.push_back(EdgeSide{{double(k), gap, 0}, normal_b, kb, gap, 2});
    e.stations.push_back(st);
  }
  return e;
}

struct Result {
  std::vector<EdgeContinuity> records;
  std::vector<SurfaceIssue> issues;
};

Result judge(const EdgeSamples& e, AcceptanceSpec spec = {}, bool samples = false) {
  Result r;
  evaluate_edge_continuity(e, spec, "b", samples, r.records, r.issues);
  return r;
}

// Unit normal turned from +z towards +y, so its angle to {0, 0, 1} is exactly the argument.
Vector3 tilted(double deg) { return {0, std::sin(deg * M_PI / 180), std::cos(deg * M_PI / 180)}; }

TEST(EdgeContinuityTest, ScreeningGivesEvaluationIssuesOrNothing) {
  EdgeSamples free = edge_of(3, {0, 0, 1}, {0, 0, 1});
  // An edge with a single face has no join to judge, so neither a record nor an issue is expected.
  free.faces = {1};
  EXPECT_TRUE(judge(free).issues.empty());
  EXPECT_TRUE(judge(free).records.empty());
  EdgeSamples shared = free;
  shared.faces = {1, 2, 3};
  const Result three = judge(shared);
  ASSERT_EQ(three.issues.size(), 1u);
  EXPECT_EQ(three.issues[0].message, "edge 7 is shared by 3 faces (non-manifold); not checked");
  EXPECT_EQ(three.issues[0].severity, IssueSeverity::kInfo);
  EdgeSamples failed = edge_of(3, {0, 0, 1}, {0, 0, 1});
  failed.message = "no curve";
  EXPECT_EQ(judge(failed).issues[0].message, "edge 7: no curve; continuity not checked");
  EdgeSamples blank = edge_of(3, {0, 0, 1}, {0, 0, 1});
  // With one coordinate NaN at all stations no gap can be measured, which must give an issue and
  // no record. One such station among good ones is tolerated, as the samples test shows.
  for (auto& st : blank.stations) st.sides[1].point.x = NAN;
  const Result none = judge(blank);
  EXPECT_TRUE(none.records.empty());
  EXPECT_EQ(none.issues[0].message,
            "edge 7: the adjacent surfaces could not be evaluated; continuity not checked");
}

TEST(EdgeContinuityTest, LevelsAndMessages) {
  struct Case {
    EdgeSamples edge;
    std::optional<ContinuityLevel> required;
    ContinuityLevel achieved;
    std::string message;  // empty: passes
    IssueSeverity severity = IssueSeverity::kError;
  };
  // An unset requirement differs from kNone: a 0.002 mm gap fails when nothing is required but
  // passes when kNone is asked for explicitly. Likewise a 1.5° join warns when nothing is
  // required, is accepted under kG0, and a plain 90° corner passes silently. The 0.001 mm row sits
  // right on the G0 tolerance and must still pass. Rows without curvatures can reach G2, so a
  // missing value counts as no difference.
  const Case cases[] = {
      {edge_of(3, {0, 0, 1}, {0, 1, 0}), std::nullopt, ContinuityLevel::kG0, ""},
      {edge_of(3, {0, 0, 1}, {0, 1, 0}), ContinuityLevel::kG1, ContinuityLevel::kG0,
       "edge 7 reaches G0 but G1 is required (gap 0.00e0 mm, angle 90.000°, curvature difference 0.0 %)"},
      {edge_of(3, {0, 0, 1}, {0, 0, 1}, 0, 0.0, 0.5), ContinuityLevel::kG2, ContinuityLevel::kG1,
       "edge 7 reaches G1 but G2 is required (gap 0.00e0 mm, angle 0.000°, curvature difference 100.0 %)"},
      {edge_of(3, {0, 0, 1}, tilted(1.5)), std::nullopt, ContinuityLevel::kG0,
       "edge 7: near-tangent join, normals differ by 1.500° (G1 tolerance 0.1°)", IssueSeverity::kWarning},
      {edge_of(3, {0, 0, 1}, tilted(1.5)), ContinuityLevel::kG0, ContinuityLevel::kG0, ""},
      {edge_of(3, {0, 0, 1}, {0, 0, 1}, 0.002), std::nullopt, ContinuityLevel::kNone,
       "edge 7: the faces are 0.0020 mm apart (G0 tolerance 0.001 mm); the edge curve itself lies up to 0.0020 mm "
       "off face 2, so the faces do not meet within tolerance along this edge (an approximate edge in the geometry)"},
      {edge_of(3, {0, 0, 1}, {0, 0, 1}, 0.002), ContinuityLevel::kNone, ContinuityLevel::kNone, ""},
      {edge_of(3, {0, 0, 1}, {0, 0, 1}, 0.001), std::nullopt, ContinuityLevel::kG2, ""},
      {edge_of(3, {0, 0, 1}, {0, 0, 1}, 0, 0.01, 0.01004), ContinuityLevel::kG2, ContinuityLevel::kG2, ""},
  };
  for (const Case& c : cases) {
    AcceptanceSpec spec;
    spec.required = c.required;
    const Result r = judge(c.edge, spec);
    ASSERT_EQ(r.records.size(), 1u) << c.message;
    EXPECT_EQ(r.records[0].achieved, c.achieved) << c.message;
    EXPECT_EQ(r.records[0].passes, c.message.empty()) << c.message;
    if (c.message.empty()) {
      // The streamed message is evaluated only when the expectation fails, so indexing the empty
      // list does not happen on success.
      EXPECT_TRUE(r.issues.empty()) << r.issues[0].message;
      continue;
    }
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0].message, c.message);
    EXPECT_EQ(r.issues[0].severity, c.severity);
    EXPECT_EQ(r.issues[0].kind, SurfaceIssueKind::kContinuity);
    EXPECT_TRUE(r.issues[0].point);
  }
}

TEST(EdgeContinuityTest, ShortGapMessageAndSeams) {
  EdgeSamples e = edge_of(3, {0, 0, 1}, {0, 0, 1}, 0.002);
  // The side points stay 0.002 mm apart while the distance becomes zero, so the sentence about the
  // edge curve must come from the distance and not from the gap.
  for (auto& st : e.stations) st.sides[1].distance = 0.0;
  EXPECT_EQ(judge(e).issues[0].message, "edge 7: the faces are 0.0020 mm apart (G0 tolerance 0.001 mm)");
  EdgeSamples seam = edge_of(3, {0, 0, 1}, {0, 0, 1}, 0.0005);
  // The same face on both sides makes a seam. Its second side still carries a distance of 0.0005,
  // yet the expected curve offset is 0.
  seam.faces = {4, 4};
  const Result r = judge(seam);
  EXPECT_TRUE(r.records[0].seam);
  EXPECT_EQ(r.records[0].max_curve_offset_mm, 0.0);
  EXPECT_FALSE(r.records[0].samples);
}

TEST(EdgeContinuityTest, SamplesOnlyWhenAskedAndBadStationsSkipped) {
  EdgeSamples e = edge_of(4, {0, 0, 1}, {0, 0, 1}, 0, 0.2, NAN);
  e.stations[1].sides.pop_back();     // one side only: skipped
  e.stations[2].sides[1].point.y = NAN;  // a non-finite gap spoils nothing
  const Result r = judge(e, {}, true);
  ASSERT_TRUE(r.records[0].samples);
  // Four stations less the one-sided one leave three samples, so sample 1 below is station 2, the
  // one with the NaN gap.
  ASSERT_EQ(r.records[0].samples->size(), 3u);
  EXPECT_EQ((*r.records[0].samples)[0].k_a, 0.2);
  EXPECT_FALSE((*r.records[0].samples)[0].k_b);
  EXPECT_TRUE(std::isnan((*r.records[0].samples)[1].gap_mm));
  EXPECT_EQ(r.records[0].achieved, ContinuityLevel::kG2);
  EXPECT_EQ(r.records[0].max_curvature_rel, 0.0);
}

TEST(AcceptanceSpecTest, FirstBadToleranceInKeyOrder) {
  AcceptanceSpec s;
  EXPECT_FALSE(validate_spec(s));
  // Negative zero compares equal to zero and must be accepted, so a check on the sign bit would be
  // too strict.
  s.g0_gap_mm = -0.0;
  EXPECT_FALSE(validate_spec(s));
  s.near_miss_angle_deg = INFINITY;
  EXPECT_EQ(validate_spec(s), "spec.nearMissAngleDeg must be a non-negative number");
  s.g1_angle_deg = -1;
  s.g0_gap_mm = NAN;
  // Three tolerances are bad by now, and g0GapMm is named although it was spoilt last: the order
  // of the keys decides.
  EXPECT_EQ(validate_spec(s), "spec.g0GapMm must be a non-negative number");
  EXPECT_EQ(continuity_from_word("G1"), ContinuityLevel::kG1);
  EXPECT_FALSE(continuity_from_word("g1"));
}

}  // namespace
}  // namespace vantorel::core::check
