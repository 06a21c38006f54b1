/*
 * Exercises export_sketch_dxf against one open part built from a JSON feature list. It first
 * exports sketches that have something to draw and checks the completed path and byte count, then
 * asks for refusals and checks that no file appears.
 */
#include "core/document/exchange/sketch_dxf_export.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/store/testing/analysis_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using operation::ErrorCode;

// Four features, one per situation. The line l1 runs from (0,0) to (10,0) and is asked to be
// horizontal and vertical at once, so s1 does not solve. s2 has only a circle profile whose radius
// is the parameter r, s3 has nothing to draw, and e1 is no sketch.
constexpr const char* kFeatures =
    R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[)"
    R"({"type":"line","id":"l1","start":[0,0],"end":[10,0]},{"type":"line","id":"l2","start":[10,0],"end":[10,5]}],)"
    R"("constraints":[{"type":"horizontal","refs":["l1"]},{"type":"vertical","refs":["l1"]}]},)"
    R"({"id":"s2","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"circle","center":[0,0],"radius":"r"}]},)"
    R"({"id":"s3","type":"sketch","plane":{"base":"XY"}},)"
    R"({"id":"e1","type":"extrude","sketch":"s2","distance":5})";

TEST(ExportSketchDxf, EntitiesOrProfilesWrittenToTheCompletedPath) {
  testing::TempFolder temp;
  ModelStore store(testing::analysis_kernel());
  const std::string id = testing::open_features(store, kFeatures, R"("parameters":[{"name":"r","value":4}],)");
  struct Case {
    const char* sketch;
    const char* name;
    const char* written;
  };
  // A bare ".dxf" counts as a file name without an extension in std::filesystem, so it becomes
  // ".dxf.dxf".
  const Case cases[] = {
      {"s1", "outline", "outline.dxf"},  // conflicting constraints: written as stored
      {"s2", "outline.DXF", "outline.DXF"},
      {"s1", "outline.txt", "outline.txt.dxf"},
      {"s1", ".dxf", ".dxf.dxf"},
  };
  for (const Case& c : cases) {
    const auto r = export_sketch_dxf(store, id, c.sketch, (temp.path() / c.name).string());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->path, (temp.path() / c.written).string());
    EXPECT_EQ(r->bytes, fs::file_size(temp.path() / c.written));
    EXPECT_TRUE(r->warnings.empty() && r->files.empty());
  }
  struct Refusal {
    std::string model, sketch, message;
    ErrorCode code;
  };
  // The last row names a sketch that exists, so only the model lookup can refuse it.
  const Refusal refusals[] = {
      {id, "zz", "no feature with id 'zz'", ErrorCode::kBadRequest},
      {id, "e1", "feature 'e1' is not a sketch", ErrorCode::kBadRequest},
      {id, "s3", "the sketch has no geometry to export", ErrorCode::kBadRequest},
      {"m99", "s1", "no open model with id 'm99'", ErrorCode::kNotFound},
  };
  // The refusals share this one target, so a single check after the loop covers them.
  const fs::path target = temp.path() / "refused.dxf";
  for (const Refusal& r : refusals) {
    const auto out = export_sketch_dxf(store, r.model, r.sketch, target.string());
    ASSERT_FALSE(out) << r.message;
    EXPECT_EQ(out.error().message, r.message);
    EXPECT_EQ(out.error().code, r.code);
  }
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace vantorel::core::document
