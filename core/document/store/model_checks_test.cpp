/*
 * Runs check_design, analyze_surfaces and surface_analysis_context against real stores, each test
 * with its own ModelStore over a freshly made kernel. Models enter a store in three ways: a part
 * parsed from JSON text, imported bodies whose source is a STEP file in a temporary folder, and
 * bare drawing or assembly entries that are there only to be refused. The expectations pin message
 * and hint texts word for word, so a change of wording in the checks has to be made here too.
 */
#include "core/document/store/model_checks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/json/json.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/document/store/testing/analysis_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;

std::string open_plate(ModelStore& store, double thickness) {
  // std::to_string writes six decimals, so a thickness of 0.5 goes into the box size as 0.500000.
  const std::string text = R"({"schema":"vantorel.part/1","name":"plate","features":[{"id":"b1","type":"box","size":[50,50,)" +
                           std::to_string(thickness) + R"(]}]})";
  auto doc = part::read_part_document(base::json::parse(text).value()).value();
  return open_part_file(store, std::move(doc), std::nullopt, false, {}, std::nullopt).value();
}

TEST(ModelChecks, DesignCheckOfAnOpenPart) {
  ModelStore store(kernel::adapter::make_kernel());
  // At 0.5 mm the plate lies under the 0.8 mm that CNC machining needs, so the wall rule has
  // something to report.
  const std::string id = open_plate(store, 0.5);
  check::CheckRequest request;
  request.model_id = id;
  request.process = check::ProcessKind::kCnc;
  const auto report = check_design(store, id, request);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report.value().revision, 1u);
  // The flag makes the test fail when no min_wall issue is reported; the loop alone would pass on
  // an empty list.
  bool wall = false;
  for (const check::CheckIssue& issue : report.value().issues)
    if (issue.rule == "min_wall") {
      wall = true;
      EXPECT_EQ(issue.message, "Wall is 0.5 mm thick here; CNC machining needs at least 0.8 mm");
    }
  EXPECT_TRUE(wall);

  const auto analysis = analyze_surfaces(store, id, check::AnalyzeOptions{});
  ASSERT_TRUE(analysis.has_value()) << analysis.error().message;
  EXPECT_EQ(analysis.value().revision, 1u);
}

TEST(ModelChecks, SurfacesOfAnImportedModelAreAnalysedOnItsSourceFile) {
  ModelStore store(kernel::adapter::make_kernel());
  // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable array
  // and not a pointer to a literal.
  char pattern[] = "/tmp/vantorel-surfaces-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const auto& ops = *store.kernel()->operations();
  const auto box = ops.box({0, 0, 0}, {10, 10, 10}).value();
  const std::string text = ops.step_export(std::span(&box, 1), "block").value();
  // The stream is a temporary, closed at the end of this statement, so the whole text is written
  // out before an analysis looks for the file.
  std::ofstream(folder / "block.step", std::ios::binary) << text;
  const auto imported = ops.direct_edit()->import_step(std::vector<std::uint8_t>(text.begin(), text.end())).value();
  ImportedBody shell = testing::box_display_body(store, "s1", imported.bodies.at(0).name, {0, 0, 0}, {10, 10, 10});
  const std::string exact = testing::add_import(store, {shell}, folder / "block.step");
  // Nothing is ever written under this name, so this import has the same display mesh as the other
  // one but no source file to read.
  const std::string gone = testing::add_import(store, {shell}, folder / "gone.step");
  // Both imports must be analysed without an error; the lambda only tells whether the report's
  // JSON mentions a mesh-only body.
  const auto mesh_only = [&](const std::string& id) {
    const auto report = analyze_surfaces(store, id, check::AnalyzeOptions{});
    EXPECT_TRUE(report.has_value()) << report.error().message;
    return check::surface_report_json(report.value()).find("is mesh-only") != std::string::npos;
  };
  EXPECT_FALSE(mesh_only(exact));
  EXPECT_TRUE(mesh_only(gone));
  std::filesystem::remove_all(folder);
}

TEST(ModelChecks, KindsAndOrderOfRefusals) {
  ModelStore store(kernel::adapter::make_kernel());
  const std::string drawing = store.next_model_id();
  // Lookups compare the id of the store's entry, so the drawing behind it can stay default-made.
  store.add_model({drawing, std::make_shared<OpenDrawing>()});
  const std::string assembly = store.next_model_id();
  store.add_model({assembly, std::make_shared<OpenAssembly>()});
  check::CheckRequest request;
  // The two entries above took m1 and m2, so m99 is sure to be unknown.
  EXPECT_EQ(check_design(store, "m99", request).error().message, "no open model with id 'm99'");
  EXPECT_EQ(check_design(store, drawing, request).error().message,
            "model '" + drawing + "' is a drawing; check its source part instead");
  const auto refused = check_design(store, assembly, request);
  EXPECT_EQ(refused.error().code, ErrorCode::kUnsupported);
  EXPECT_EQ(refused.error().hint, "open the component part and check it, or use check_interference for the assembly");
  EXPECT_EQ(analyze_surfaces(store, drawing, {}).error().code, ErrorCode::kBadRequest);
  // The analysis speaks of analysing, in its own words, also for the
  // curvature displays that share its lookup.
  EXPECT_EQ(analyze_surfaces(store, drawing, {}).error().message,
            "model '" + drawing + "' is a drawing; analyse its source part instead");
  const auto analysed = surface_analysis_context(store, assembly, std::nullopt);
  EXPECT_EQ(analysed.error().code, ErrorCode::kUnsupported);
  EXPECT_EQ(analysed.error().message, "surface analysis works on parts and imported models, not assemblies");
  EXPECT_EQ(analysed.error().hint, "open the component part and analyse it");
  // A parameter refusal comes before the lookup.
  request.params.min_wall = std::optional<double>(-1.0);
  // Here both the parameter and the id are wrong, so the error that comes back shows which of them
  // was judged first.
  const auto bad = check_design(store, "m99", request);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code, ErrorCode::kBadRequest);
  EXPECT_NE(bad.error().message, "no open model with id 'm99'");
}

}  // namespace
}  // namespace vantorel::core::document
