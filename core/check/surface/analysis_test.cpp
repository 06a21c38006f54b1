/*
 * Runs analyze_surfaces on small boxes built by the test kernel and checks the edge and face
 * counts, the issues, the error texts and the opening of the JSON report. The helper functions
 * make the bodies, and each test wraps them in an AnalysisSource, varies the options and reads the
 * result back. The later part swaps in a kernel whose sampling throws, to show that an exception
 * comes back as an error value. The cases share no state of their own, but they do lean on the
 * common test kernel and on a box having 12 edges and 6 faces.
 */
#include "core/check/surface/analysis.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/check/design/testing/check_test_support.hpp"

namespace vantorel::core::check {
namespace {

using testing::box;
using testing::ops;
using testing::test_kernel;

// Gives a body both of its forms from one solid: the encoded mesh and the exact handle. Tests then
// damage or drop one form to reach a particular path, so the two must start out consistent.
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
  // The edge to round is looked up by geometry, so the test does not depend on the order in which
  // the kernel numbers edges.
  const auto edges = *ops().edge_listing(b);
  std::optional<std::uint32_t> vertical;
  // The absolute value accepts an edge running up or down. Of the four vertical edges, at x and y
  // of 0 or 20, the one at (20, 20) alone passes both limits of 19. The direction is optional and
  // has to be tested before it is read.
  for (const auto& e : edges)
    if (e.direction && std::abs(e.direction->z) > 0.99 && e.start.x > 19 && e.start.y > 19) vertical = e.index;
  EXPECT_TRUE(vertical);
  const std::uint32_t ids[] = {*vertical};
  auto rounded = ops().fillet(b, ids, 3.0, kernel::api::EdgeBlend::Fillet);
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(rounded) << rounded.error().message;
  return std::move(rounded).value();
}

// With G1 required, sharp edges must fail and the fillet's tangent rails must pass. The rounded
// solid has 11 + 2 + 2 = 15 edges, so 13 are expected at G0 and 2 at G1 or better.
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
    // The normals of a box's neighbouring faces, and of an end face and the fillet, stand at right
    // angles. That gives 90 degrees with no gap, hence G0 and not a missing join.
    if (e.achieved == ContinuityLevel::kG0) {
      ++g0;
      EXPECT_FALSE(e.passes);
      EXPECT_NEAR(e.max_angle_deg, 90, 1e-6);
    }
    // The comparison relies on the levels being declared from weakest to strongest. A rail joins a
    // flat face of curvature 0 to a cylinder of curvature 1/3, so it is tangent but its curvature
    // jumps.
    if (e.achieved >= ContinuityLevel::kG1) {
      ++g1;
      EXPECT_TRUE(e.passes);
    }
  }
  EXPECT_EQ(g1, 2u);
  // Together with the count of two above, this also proves that no edge came out with no
  // continuity at all, because the two groups add up to the whole list.
  EXPECT_EQ(g0, report->edges.size() - 2);
  EXPECT_EQ(report->summary.failing, g0);
  EXPECT_EQ(report->summary.g0, g0);
  // Must be an assertion that stops the test, since the next lines index the first group.
  ASSERT_FALSE(report->summary.groups.empty());
  // A 90 degree corner is reported as falling short of the requirement and not as a near-tangent
  // join, so all the sharp edges gather in one group.
  EXPECT_EQ(report->summary.groups[0].rule, "belowRequired");
  EXPECT_EQ(report->summary.groups[0].count, g0);
  EXPECT_EQ(report->revision, 4u);
  EXPECT_GT(report->elapsed_ms, 0);
  const std::string json = surface_report_json(*report);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. It pins the order of the leading keys as well as their values.
  EXPECT_EQ(json.rfind(R"({"schemaVersion":1,"modelId":"m1","revision":4,"spec":{"g0GapMm":0.001,)", 0), 0u);
  // The closing brace in the pattern fixes the required level as the last key of its object.
  EXPECT_NE(json.find(R"("required":"G1"})"), std::string::npos);
}

// Separates the two ways of failing: a bad specification, an undecodable mesh or an unknown body
// id refuses the whole request, while trouble with one exact body becomes an issue and the other
// bodies are still analysed.
TEST(AnalyzeSurfacesTest, RefusalsAndBodyIssues) {
  using operation::ErrorCode;
  const AnalysisCandidate good = candidate(box({0, 0, 0}, {10, 10, 10}), "b1");
  AnalysisCandidate mesh_only = good;
  mesh_only.id = "b2";
  // Keeps a valid mesh but no exact body, which leads to the skipped notice and not to an error.
  mesh_only.exact.reset();
  AnalysisCandidate unreadable = good;
  unreadable.id = "b3";
  // A handle that wraps a plain int instead of a kernel solid, so the mesh decodes but the exact
  // body cannot be sampled.
  unreadable.exact = kernel::api::ShapeHandle::make<int>(1);
  AnalysisCandidate broken = good;
  // Two bytes are too few for the mesh header, so decoding fails at once.
  broken.mesh_buffer = {0, 1};

  AnalyzeOptions bad;
  // NaN has to be refused up front because each comparison with it is false: no gap would ever
  // count as greater than the tolerance, and open joins would go unnoticed.
  bad.spec.g0_gap_mm = NAN;
  bad.spec.g1_angle_deg = -1;
  // The body is broken too, yet the error concerns the specification, so the options are checked
  // before a mesh is decoded. Of the two bad tolerances, the gap is the one reported.
  const auto spec = analyze_surfaces(test_kernel(), {"m", 1, false, {broken}, std::nullopt}, bad);
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error().message, "spec.g0GapMm must be a non-negative number");
  EXPECT_EQ(spec.error().code, ErrorCode::kBadRequest);

  // The same body with default options now gets as far as decoding, and the mesh error ends the
  // request.
  const auto mesh = analyze_surfaces(test_kernel(), {"m", 1, false, {broken}, std::nullopt}, {});
  ASSERT_FALSE(mesh);
  EXPECT_EQ(mesh.error().message, "mesh: buffer too small for KDM header");

  AnalyzeOptions missing;
  // Two of the ids are unknown; the message names the first of them in the order requested.
  missing.body_ids = std::vector<std::string>{"b1", "bX", "bY"};
  const auto absent = analyze_surfaces(test_kernel(), {"m", 1, false, {good}, std::nullopt}, missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, "no body 'bX' in model 'm'");
  EXPECT_EQ(absent.error().code, ErrorCode::kNotFound);

  AnalyzeOptions none;
  // A present but empty list selects no bodies and still succeeds. That differs from leaving the
  // filter unset, which takes all bodies, as the other calls here do.
  none.body_ids = std::vector<std::string>{};
  const auto empty = analyze_surfaces(test_kernel(), {"m", 1, false, {good}, std::nullopt}, none);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->edges.empty() && empty->faces.empty() && empty->issues.empty());

  // The two problem bodies come before the good one, so a loop that stopped at the first failure
  // would miss the box.
  const auto mixed = analyze_surfaces(test_kernel(), {"m", 1, false, {unreadable, mesh_only, good}, std::nullopt}, {});
  ASSERT_TRUE(mixed);
  ASSERT_GE(mixed->issues.size(), 2u);
  EXPECT_EQ(mixed->issues[0].message.rfind("body 'b3' could not be analysed: ", 0), 0u);
  EXPECT_EQ(mixed->issues[0].severity, IssueSeverity::kError);
  EXPECT_EQ(mixed->issues[1].message, "body 'b2' is mesh-only (no exact surfaces); surface analysis skipped");
  EXPECT_EQ(mixed->issues[1].severity, IssueSeverity::kInfo);
  // These totals come from the good box alone; the bodies that could not be sampled add nothing to
  // them.
  EXPECT_EQ(mixed->summary.edges_checked, 12u);
  EXPECT_EQ(mixed->summary.faces, 6u);
}

// Covers how edge and face selections narrow the report, where an imported model's exact bodies
// come from, and the limits on stations per edge.
TEST(AnalyzeSurfacesTest, SelectionAndImportedBodies) {
  const auto solid = box({0, 0, 0}, {10, 10, 10});
  AnalyzeOptions edges_only;
  // A box has no edge 999. An unknown edge id is dropped without an error, unlike an unknown body
  // id, which leaves two records; naming edges alone also leaves the faces out.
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
  // With its own handle removed, the body can be analysed only through the pair passed in the
  // source, matched by the id "b".
  imported.exact.reset();
  const auto i = analyze_surfaces(test_kernel(), {"m", 9, true, {imported}, std::vector{std::pair{std::string("b"), solid}}}, {});
  ASSERT_TRUE(i);
  // Revision 9 went in but is not reported, because the source is marked as imported.
  EXPECT_FALSE(i->revision);
  EXPECT_EQ(i->summary.faces, 6u);
  EXPECT_EQ(clamp_samples_per_edge(0), 2u);
  EXPECT_EQ(clamp_samples_per_edge(10000), 512u);
}

// A modeling interface whose surface sampling crashes; every other
// operation declines.
class CrashingOperations : public kernel::api::KernelOperations {
 public:
  using ShapeHandle = kernel::api::ShapeHandle;
  // These aliases shorten the signatures below. An alias is the same type and not a new one, so
  // the overrides still match the interface.
  template <class T>
  using KernelResult = kernel::api::KernelResult<T>;
  using PlanarProfile = kernel::api::PlanarProfile;
  using Vector3 = kernel::core::Vector3;
  using Point3 = kernel::core::Point3;
  using Matrix4 = kernel::core::Matrix4;
  using BooleanKind = kernel::api::BooleanKind;
  using EdgeIds = kernel::api::EdgeIds;
  using FaceIds = kernel::api::FaceIds;
  using ShapeList = kernel::api::ShapeList;
  using EdgeBlend = kernel::api::EdgeBlend;
  using CurvatureContinuousFillet = kernel::api::CurvatureContinuousFillet;
  using ListedEdge = kernel::api::ListedEdge;
  using ListedFace = kernel::api::ListedFace;
  using DisplayMesh = kernel::api::DisplayMesh;
  using MassProperties = kernel::api::MassProperties;
  using ValidityReport = kernel::api::ValidityReport;
  using PieceInfo = kernel::api::PieceInfo;
  using BoundingBox = kernel::api::BoundingBox;
  using Measurement = kernel::api::Measurement;
  using BodyGroups = kernel::api::BodyGroups;
  using NeutralPlane = kernel::api::NeutralPlane;
  using SurfaceAnalysis = kernel::api::SurfaceAnalysis;
  using SurfaceAnalysisRequest = kernel::api::SurfaceAnalysisRequest;
  using PrincipalCurvatures = kernel::api::PrincipalCurvatures;
  using CurvatureComb = kernel::api::CurvatureComb;
  using DirectEditOperations = kernel::api::DirectEditOperations;
  using string_view = std::string_view;
  // Declining with an error value, not an exception, leaves the sampling call as the one operation
  // here that throws. The override keyword makes the compiler reject a signature that no longer
  // matches the interface.
  KernelResult<ShapeHandle> sketch_profile(const PlanarProfile&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> extrude(const ShapeHandle&, const Vector3&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> revolve(const ShapeHandle&, const Point3&, const Vector3&, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> box(const Point3&, const Point3&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> cylinder(const Point3&, const Vector3&, double, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> sphere(const Point3&, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> boolean(const ShapeHandle&, const ShapeHandle&, BooleanKind) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> transform(const ShapeHandle&, const Matrix4&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> fillet(const ShapeHandle&, EdgeIds, double, EdgeBlend) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<CurvatureContinuousFillet> curvature_continuous_fillet(const ShapeHandle&, EdgeIds, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::vector<ListedEdge>> edge_listing(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::vector<ListedFace>> face_listing(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  std::optional<std::string> mesh_only_reason(const ShapeHandle&) const override { return std::nullopt; }
  KernelResult<DisplayMesh> tessellation(const ShapeHandle&, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<MassProperties> mass_properties(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ValidityReport> validity_check(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::vector<PieceInfo>> piece_count(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<BoundingBox> bounding_box(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::string> step_export(ShapeList, std::string_view) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::vector<std::uint8_t>> stl_export(ShapeList, std::string_view) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<Measurement> measurement(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> loft_sweep(const kernel::api::skin::SkinPlan&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> loft_sections(const std::vector<PlanarProfile>&, bool) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> loft(const std::vector<PlanarProfile>&, bool, double, std::uint8_t, double, std::uint8_t, ShapeList) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::optional<ShapeHandle>> glue(const ShapeHandle&, const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<BodyGroups> batch(ShapeList) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> merge_bodies(ShapeList) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> boundary(const std::vector<PlanarProfile>&, const std::vector<kernel::api::skin::Loop>&, double, std::uint8_t, double, std::uint8_t, const std::optional<ShapeHandle>&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> sweep_along_path(const PlanarProfile&, const kernel::api::skin::SweepCurve&, kernel::api::skin::SweepOrientation) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> extrude_profile(const PlanarProfile&, double, double, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> shell(const ShapeHandle&, double, FaceIds) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> draft(const ShapeHandle&, FaceIds, const Vector3&, const NeutralPlane&, double) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  // Throws where a kernel would normally return an error, which is the difference between this
  // case and the unreadable body above. The text must turn up again in the final error message.
  KernelResult<SurfaceAnalysis> surface_analysis(const ShapeHandle&, const SurfaceAnalysisRequest&) const override { throw std::runtime_error("sampling exploded"); }
  KernelResult<std::vector<PrincipalCurvatures>> surface_curvature(const ShapeHandle&, const DisplayMesh&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<std::vector<CurvatureComb>> curvature_combs(const ShapeHandle&, EdgeIds, std::uint64_t) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  const DirectEditOperations* direct_edit() const override { return nullptr; }
  KernelResult<std::string> serialize_body(const ShapeHandle&) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
  KernelResult<ShapeHandle> deserialize_body(std::string_view) const override { return base::Err(kernel::api::KernelError::invalid("not here")); }
};

// Wraps the throwing operations as a complete kernel that can be passed to analyze_surfaces.
class CrashingKernel : public kernel::api::Kernel {
 public:
  std::string_view name() const override { return "crashy"; }
  kernel::api::KernelResult<kernel::api::ModelImport> import_model_file(std::span<const std::uint8_t>,
                                                                        double) const override {
    return base::Err(kernel::api::KernelError::invalid("no"));
  }
  // The pointer refers to a member, so it is valid only as long as this kernel object lives.
  const kernel::api::KernelOperations* operations() const override { return &ops_; }
  void release() const override {}
  void release_at_rest() const override {}

 private:
  CrashingOperations ops_;
};

// An exception during sampling must not escape to the caller or shrink to an issue on one body:
// the request as a whole fails with the panic code.
TEST(AnalyzeSurfacesTest, KernelCrashFailsTheWholeRequest) {
  const CrashingKernel kernel;
  // The box and its mesh come from the ordinary test kernel, so preparing the body succeeds and
  // the first failure is the sampling itself.
  const auto r = analyze_surfaces(kernel, {"m", 1, false, {candidate(box({0, 0, 0}, {1, 1, 1}), "b")}, std::nullopt}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, operation::ErrorCode::kPanic);
  // The fixed prefix is followed by the exception's own text, so the cause is not lost.
  EXPECT_EQ(r.error().message, "surface analysis crashed: sampling exploded");
}

}  // namespace
}  // namespace vantorel::core::check
