#include "core/check/surface/analysis.hpp"

#include <gtest/gtest.h>

#include "core/check/design/check_test_support.hpp"

namespace vantorel::core::check {
namespace {

using testing::box;
using testing::ops;
using testing::test_kernel;

AnalysisCandidate candidate(const kernel::api::ShapeHandle& solid, const std::string& id) {
  AnalysisCandidate c;
  c.id = id;
  c.mesh_buffer = *kernel::api::encode_kdm_buffer(*ops().tessellation(solid, 0.05));
  c.exact = solid;
  return c;
}

// A 20 × 20 × 10 box with one vertical edge rounded at r = 3.
kernel::api::ShapeHandle filleted_box() {
  const auto b = box({0, 0, 0}, {20, 20, 10});
  const auto edges = *ops().edge_listing(b);
  std::optional<std::uint32_t> vertical;
  for (const auto& e : edges)
    if (e.direction && std::abs(e.direction->z) > 0.99 && e.start.x > 19 && e.start.y > 19) vertical = e.index;
  EXPECT_TRUE(vertical);
  const std::uint32_t ids[] = {*vertical};
  auto rounded = ops().fillet(b, ids, 3.0, kernel::api::EdgeBlend::Fillet);
  EXPECT_TRUE(rounded) << rounded.error().message;
  return std::move(rounded).value();
}

TEST(AnalyzeSurfacesTest, FilletedBoxAgainstG1) {
  const AnalysisSource source{"m1", 4, false, {candidate(filleted_box(), "b1")}, std::nullopt};
  AnalyzeOptions options;
  options.spec.required = ContinuityLevel::kG1;
  const auto report = analyze_surfaces(test_kernel(), source, options);
  ASSERT_TRUE(report) << report.error().message;
  // 12 box edges: 11 sharp ones stay (one of them split in none), the rounded
  // one gives way to the two rails and the fillet's two end arcs.
  std::size_t g0 = 0, g1 = 0;
  for (const EdgeContinuity& e : report->edges) {
    if (e.achieved == ContinuityLevel::kG0) {
      ++g0;
      EXPECT_FALSE(e.passes);
      EXPECT_NEAR(e.max_angle_deg, 90, 1e-6);
    }
    if (e.achieved >= ContinuityLevel::kG1) {
      ++g1;
      EXPECT_TRUE(e.passes);
    }
  }
  EXPECT_EQ(g1, 2u);
  EXPECT_EQ(g0, report->edges.size() - 2);
  EXPECT_EQ(report->summary.failing, g0);
  EXPECT_EQ(report->summary.g0, g0);
  ASSERT_FALSE(report->summary.groups.empty());
  EXPECT_EQ(report->summary.groups[0].rule, "belowRequired");
  EXPECT_EQ(report->summary.groups[0].count, g0);
  EXPECT_EQ(report->revision, 4u);
  EXPECT_GT(report->elapsed_ms, 0);
  const std::string json = surface_report_json(*report);
  EXPECT_EQ(json.rfind(R"({"schemaVersion":1,"modelId":"m1","revision":4,"spec":{"g0GapMm":0.001,)", 0), 0u);
  EXPECT_NE(json.find(R"("required":"G1"})"), std::string::npos);
}

TEST(AnalyzeSurfacesTest, RefusalsAndBodyIssues) {
  using operation::ErrorCode;
  const AnalysisCandidate good = candidate(box({0, 0, 0}, {10, 10, 10}), "b1");
  AnalysisCandidate mesh_only = good;
  mesh_only.id = "b2";
  mesh_only.exact.reset();
  AnalysisCandidate unreadable = good;
  unreadable.id = "b3";
  unreadable.exact = kernel::api::ShapeHandle::make<int>(1);
  AnalysisCandidate broken = good;
  broken.mesh_buffer = {0, 1};

  AnalyzeOptions bad;
  bad.spec.g0_gap_mm = NAN;
  bad.spec.g1_angle_deg = -1;
  const auto spec = analyze_surfaces(test_kernel(), {"m", 1, false, {broken}, std::nullopt}, bad);
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error().message, "spec.g0GapMm must be a non-negative number");
  EXPECT_EQ(spec.error().code, ErrorCode::kBadRequest);

  const auto mesh = analyze_surfaces(test_kernel(), {"m", 1, false, {broken}, std::nullopt}, {});
  ASSERT_FALSE(mesh);
  EXPECT_EQ(mesh.error().message, "mesh: buffer too small for KDM header");

  AnalyzeOptions missing;
  missing.body_ids = std::vector<std::string>{"b1", "bX", "bY"};
  const auto absent = analyze_surfaces(test_kernel(), {"m", 1, false, {good}, std::nullopt}, missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, "no body 'bX' in model 'm'");
  EXPECT_EQ(absent.error().code, ErrorCode::kNotFound);

  AnalyzeOptions none;
  none.body_ids = std::vector<std::string>{};
  const auto empty = analyze_surfaces(test_kernel(), {"m", 1, false, {good}, std::nullopt}, none);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->edges.empty() && empty->faces.empty() && empty->issues.empty());

  const auto mixed = analyze_surfaces(test_kernel(), {"m", 1, false, {unreadable, mesh_only, good}, std::nullopt}, {});
  ASSERT_TRUE(mixed);
  ASSERT_GE(mixed->issues.size(), 2u);
  EXPECT_EQ(mixed->issues[0].message.rfind("body 'b3' could not be analysed: ", 0), 0u);
  EXPECT_EQ(mixed->issues[0].severity, IssueSeverity::kError);
  EXPECT_EQ(mixed->issues[1].message, "body 'b2' is mesh-only (no exact surfaces); surface analysis skipped");
  EXPECT_EQ(mixed->issues[1].severity, IssueSeverity::kInfo);
  EXPECT_EQ(mixed->summary.edges_checked, 12u);
  EXPECT_EQ(mixed->summary.faces, 6u);
}

TEST(AnalyzeSurfacesTest, SelectionAndImportedBodies) {
  const auto solid = box({0, 0, 0}, {10, 10, 10});
  AnalyzeOptions edges_only;
  edges_only.edge_ids = std::vector<std::uint32_t>{0, 1, 999};
  const auto e = analyze_surfaces(test_kernel(), {"m", 1, false, {candidate(solid, "b")}, std::nullopt}, edges_only);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->faces.empty());
  EXPECT_EQ(e->edges.size(), 2u);
  AnalyzeOptions faces_only;
  faces_only.face_ids = std::vector<std::uint32_t>{0};
  const auto f = analyze_surfaces(test_kernel(), {"m", 1, false, {candidate(solid, "b")}, std::nullopt}, faces_only);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->faces.size(), 1u);
  EXPECT_EQ(f->edges.size(), 4u);  // the edges around the face
  AnalysisCandidate imported = candidate(solid, "b");
  imported.exact.reset();
  const auto i = analyze_surfaces(test_kernel(), {"m", 9, true, {imported}, std::vector{std::pair{std::string("b"), solid}}}, {});
  ASSERT_TRUE(i);
  EXPECT_FALSE(i->revision);
  EXPECT_EQ(i->summary.faces, 6u);
  EXPECT_EQ(clamp_samples_per_edge(0), 2u);
  EXPECT_EQ(clamp_samples_per_edge(10000), 512u);
}

}  // namespace
}  // namespace vantorel::core::check
