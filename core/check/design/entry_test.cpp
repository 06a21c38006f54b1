/*
 * Runs the design check end to end on small solids made by the test kernel and looks at issues,
 * notes, coverage and the JSON value. The bodies start as valid part bodies, and each test then
 * alters one aspect: the thickness, the solid handle, the volume or the encoded mesh. The refusal
 * table and a kernel without modeling operations cover the error paths. Messages are compared in
 * full in most cases, so a change of wording has to be made here too.
 */
#include "core/check/design/entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/panic.hpp"
#include "core/check/design/report_value.hpp"
#include "core/check/design/testing/check_test_support.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;
using testing::box;
using testing::kernel_measurement;
using testing::part_body;
using testing::test_kernel;

// Gives the first issue of the rule, or null. The pointer refers into the report, which must
// outlive it.
const CheckIssue* find_rule(const CheckReport& r, std::string_view rule) {
  for (const CheckIssue& i : r.issues)
    if (i.rule == rule) return &i;
  return nullptr;
}

bool not_performed(const CheckReport& r, std::string_view rule) {
  return std::any_of(r.checks.not_performed.begin(), r.checks.not_performed.end(),
                     [&](const SkippedCheck& s) { return s.rule == rule; });
}

// Both notes are compared as whole strings, so they must match the report builder's text to the
// letter.
const std::string kWallNote =
    "Wall thickness is measured by casting a ray inward from each surface point (ray method); thin regions between "
    "curved faces may be slightly underestimated.";
const std::string kImportedNote =
    "Imported model: faces and edges are classified from the tessellation, so radii and corner detection are "
    "approximate.";

// A 50 by 50 plate with its thickness along z, as model m1 at revision 3 with the single body b1.
CheckedModel plate_part(double thickness) {
  return {"m1", 3, {part_body(box({0, 0, 0}, {50, 50, thickness}), "b1")}};
}

TEST(CheckDesignTest, ThinPlateOnCncReportsItsWall) {
  CheckRequest request;
  request.model_id = "m1";
  request.process = ProcessKind::kCnc;
  const auto report = check_design_bodies(test_kernel(), plate_part(0.5), request, kernel_measurement(), 1);
  ASSERT_TRUE(report) << report.error().message;
  const CheckIssue* wall = find_rule(*report, "min_wall");
  ASSERT_NE(wall, nullptr);
  // The ray crosses between two flat, parallel faces, so the thickness can be compared exactly.
  EXPECT_EQ(wall->value, 0.5);
  EXPECT_EQ(wall->limit, 0.8);
  EXPECT_EQ(wall->severity, IssueSeverity::kError);
  EXPECT_EQ(wall->message, "Wall is 0.5 mm thick here; CNC machining needs at least 0.8 mm");
  // Only the first letter of the id is pinned; the rest may change freely.
  EXPECT_EQ(wall->id.substr(0, 1), "i");
  EXPECT_EQ(report->stats.min_wall, 0.5);
  EXPECT_EQ(report->revision, 3u);
  EXPECT_TRUE(report->exact);
  // A single note also shows that no kernel query failed and that the body was not treated as
  // imported.
  EXPECT_EQ(report->notes, std::vector<std::string>{kWallNote});
  EXPECT_EQ(find_rule(*report, "invalid_solid"), nullptr);
  EXPECT_EQ(report->stats.size, (std::array<double, 3>{50, 50, 0.5}));
  const base::json::Value json = check_report_value(*report);
  EXPECT_EQ(json.find("modelId")->as_string(), "m1");
  EXPECT_EQ(json.find("revision")->as_number().u64(), 3u);
  EXPECT_EQ(json.find("process")->as_string(), "cnc");
  EXPECT_EQ(json.find("processLabel")->as_string(), "CNC machining");

  // Assigns an empty inner value, the counterpart of null in a request, which disables the rule.
  // Leaving the parameter untouched keeps the process default of 0.8, as in the first run.
  request.params.min_wall = std::optional<double>{};
  const auto unset = check_design_bodies(test_kernel(), plate_part(0.5), request, kernel_measurement(), 1);
  ASSERT_TRUE(unset);
  EXPECT_EQ(find_rule(*unset, "min_wall"), nullptr);
  // A disabled rule has to appear as not performed, so that the missing issue is not read as a
  // pass.
  EXPECT_TRUE(not_performed(*unset, "min_wall"));
}

TEST(CheckDesignTest, TwoMillimetrePlatePassesTheWallRule) {
  CheckRequest request;
  request.process = ProcessKind::kCnc;
  const auto report = check_design_bodies(test_kernel(), plate_part(2), request, kernel_measurement(), 1);
  ASSERT_TRUE(report);
  EXPECT_EQ(find_rule(*report, "min_wall"), nullptr);
  EXPECT_EQ(report->stats.min_wall, 2.0);
  ASSERT_FALSE(report->checks.performed.empty());
  // The three rows ahead of min_wall apply to every process, hence index 3.
  EXPECT_EQ(report->checks.performed[3].rule, "min_wall");
  EXPECT_EQ(report->checks.performed[3].findings, 0u);
}

TEST(CheckDesignTest, ClearanceHoleFeatureNamesItsHoleInTheReport) {
  // The cylinder runs from z = -1 to z = 3 and so passes both faces of the 2 mm plate, which
  // avoids coincident faces in the cut.
  auto tool = testing::ops().cylinder({25, 25, -1}, {0, 0, 1}, 2.75, 4);
  ASSERT_TRUE(tool);
  auto plate = testing::ops().boolean(box({0, 0, 0}, {50, 50, 2}), *tool, kernel::api::BooleanKind::Cut);
  ASSERT_TRUE(plate);
  CandidateBody body = part_body(*plate, "b1");
  FeatureHole hole;
  hole.feature = "hole1";
  hole.kind = "clearance";
  hole.size = "M5x0.8";
  hole.fit = "normal";
  // The feature data repeats the cut: the same centre, on the top face with the axis pointing down
  // into the plate, and a diameter of 2 × 2.75 = 5.5.
  hole.origin = {25, 25, 2};
  hole.axis = {0, 0, -1};
  hole.diameter = 5.5;
  hole.through = true;
  hole.wizard = true;
  body.feature_holes = {hole};
  CheckRequest request;
  request.process = ProcessKind::kCnc;
  const auto report = check_design_bodies(test_kernel(), {"m1", 3, {body}}, request, kernel_measurement(), 1);
  ASSERT_TRUE(report) << report.error().message;
  // One entry, so the feature and the hole in the geometry were matched and not listed separately.
  ASSERT_EQ(report->holes.size(), 1u);
  EXPECT_EQ(report->holes[0].feature, "hole1");
  // The report derives this label from the feature: M5x0.8 with a normal fit reads as M5, medium.
  EXPECT_EQ(report->holes[0].standard, "M5 clearance (medium)");
  const base::json::Value json = check_report_value(*report);
  const base::json::Value& hole_json = json.find("holes")->as_array().at(0);
  EXPECT_EQ(hole_json.find("feature")->as_string(), "hole1");
  EXPECT_EQ(hole_json.find("standard")->as_string(), "M5 clearance (medium)");
  EXPECT_EQ(hole_json.find("identity")->as_string(), "feature");
}

TEST(CheckDesignTest, ImportedBodyIsApproximateAndHasNoRevision) {
  CandidateBody body = part_body(box({0, 0, 0}, {50, 50, 2}), "b1");
  // Without a solid the kernel queries are skipped, which is how an imported body arrives. The
  // volume is still set.
  body.solid.reset();
  body.mesh_path = "imported/b1";
  CheckRequest request;
  request.process = ProcessKind::kGeneral;
  // The empty measurement function is allowed and leaves the body unmeasured.
  const auto report = check_design_bodies(test_kernel(), {"imp", std::nullopt, {body}}, request, {}, 1);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->revision);
  EXPECT_FALSE(report->exact);
  EXPECT_EQ(report->notes, (std::vector<std::string>{kImportedNote, kWallNote}));
  // The key is left out altogether, not written as null.
  EXPECT_EQ(check_report_value(*report).find("revision"), nullptr);
  // A volume and no validity report: no invalid_solid finding.
  EXPECT_EQ(find_rule(*report, "invalid_solid"), nullptr);
  // The missing volume is the only change from the run above, so it alone must bring up the
  // invalid_solid issue.
  body.volume.reset();
  const auto open = check_design_bodies(test_kernel(), {"imp", std::nullopt, {body}}, request, {}, 1);
  ASSERT_TRUE(open);
  const CheckIssue* invalid = find_rule(*open, "invalid_solid");
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->message, "Body b1 is not a closed solid (no volume); results may be incomplete");
  // The centre of the 50 by 50 by 2 box.
  EXPECT_EQ(invalid->point, (Point3{25, 25, 1}));
}

TEST(CheckDesignTest, FailedKernelQueriesAreNotedNotPassedSilently) {
  // A solid handle the kernel cannot read: every query answers an error.
  CandidateBody body = part_body(box({0, 0, 0}, {50, 50, 2}), "b1");
  // The handle wraps an int in place of a shape, so the body has a solid but no query can use it.
  body.solid = kernel::api::ShapeHandle::make<int>(7);
  CheckRequest request;
  request.process = ProcessKind::kGeneral;
  const auto report = check_design_bodies(test_kernel(), {"m1", 1, {body}}, request, kernel_measurement(), 1);
  ASSERT_TRUE(report) << report.error().message;
  // One note each for the piece count and the validity check, then the two general notes. The
  // failed edge listing adds none.
  ASSERT_EQ(report->notes.size(), 4u);
  // rfind with position 0 tests for a prefix, and the find below checks the ending. The kernel's
  // own error text between them is left open.
  EXPECT_EQ(report->notes[0].rfind("Body b1: the kernel could not count its pieces (", 0), 0u) << report->notes[0];
  EXPECT_NE(report->notes[0].find("); disconnected_pieces was not checked for this body."), std::string::npos);
  EXPECT_EQ(report->notes[1].rfind("Body b1: the validity check could not run (", 0), 0u) << report->notes[1];
  EXPECT_NE(report->notes[1].find("); invalid_solid was not checked for this body."), std::string::npos);
  // The body has a solid, yet with its queries failing it gets the same note as an imported one.
  EXPECT_EQ(report->notes[2], kImportedNote);
  EXPECT_EQ(report->notes[3], kWallNote);
  // Coverage is as specified: the rule still counts as performed.
  EXPECT_EQ(report->checks.performed[0].rule, "invalid_solid");
}

// A kernel whose operations() is null. Any body with a solid must then be refused, and the message
// quotes the name "bare".
class NoModelingKernel : public kernel::api::Kernel {
 public:
  std::string_view name() const override { return "bare"; }
  kernel::api::KernelResult<kernel::api::ModelImport> import_model_file(std::span<const std::uint8_t>,
                                                                        double) const override {
    return base::Err(kernel::api::KernelError::invalid("no"));
  }
  const kernel::api::KernelOperations* operations() const override { return nullptr; }
  void release() const override {}
  void release_at_rest() const override {}
};

TEST(CheckDesignTest, RefusalsInStepOrder) {
  using operation::ErrorCode;
  const CandidateBody good = part_body(box({0, 0, 0}, {10, 10, 10}), "b1");
  CandidateBody empty = good;
  empty.body_id = "b2";
  // This buffer decodes without error but holds no triangles, so the body is dropped later than a
  // broken one would be.
  empty.mesh_buffer = *kernel::api::encode_kdm_buffer({});
  CandidateBody broken = good;
  // Three bytes are shorter than the header, so decoding fails.
  broken.mesh_buffer = {1, 2, 3};
  struct Case {
    std::vector<CandidateBody> bodies;
    std::function<void(CheckRequest&)> edit;
    const kernel::api::Kernel* kernel;
    ErrorCode code;
    std::string message;
    std::optional<std::string> hint;
  };
  const NoModelingKernel bare;
  // The first case has both a bad parameter and a broken mesh and must report the parameter; the
  // second keeps the mesh and corrects the parameter. With {good, empty} and b2 the id is found,
  // so the refusal is about having no bodies and not about an unknown one.
  const Case cases[] = {
      {{broken}, [](CheckRequest& r) { r.params.min_wall = 0.0; }, &test_kernel(), ErrorCode::kBadRequest,
       "params.minWall must be a positive number (or null to disable)", std::nullopt},
      {{broken}, {}, &test_kernel(), ErrorCode::kInternal, "mesh: buffer too small for KDM header", std::nullopt},
      {{good}, [](CheckRequest& r) { r.body_id = "nope"; }, &test_kernel(), ErrorCode::kNotFound,
       "no body 'nope' in model 'm1'", std::nullopt},
      {{good, empty}, [](CheckRequest& r) { r.body_id = "b2"; }, &test_kernel(), ErrorCode::kBadRequest,
       "the model has no bodies to check", "add a feature that creates a solid first"},
      {{empty}, {}, &test_kernel(), ErrorCode::kBadRequest, "the model has no bodies to check",
       "add a feature that creates a solid first"},
      {{good}, {}, &bare, ErrorCode::kUnsupported, "kernel 'bare' does not support parametric modeling",
       std::nullopt},
  };
  for (const Case& c : cases) {
    CheckRequest request;
    request.process = ProcessKind::kCnc;
    // Cases without an edit hold an empty function, which would throw if called.
    if (c.edit) c.edit(request);
    const auto r = check_design_bodies(*c.kernel, {"m1", 1, c.bodies}, request, {}, 1);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().hint, c.hint);
  }
}

TEST(CheckDesignTest, CrashErrorCarriesThePanicText) {
  const auto text = design_check_crash_error(std::make_exception_ptr(base::KernelPanic("boom")));
  EXPECT_EQ(text.code, operation::ErrorCode::kPanic);
  EXPECT_EQ(text.message, "design check crashed: boom");
  EXPECT_FALSE(text.hint);
  // An int is not an exception with a message, so the fixed text takes its place.
  EXPECT_EQ(design_check_crash_error(std::make_exception_ptr(42)).message, "design check crashed: unknown panic");
}

}  // namespace
}  // namespace vantorel::core::check
