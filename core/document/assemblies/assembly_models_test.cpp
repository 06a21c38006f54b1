/*
 * Builds assemblies from JSON text in a real-kernel store and checks the stored document, the
 * regeneration report and the refusals. Each test makes its own store, so id counts and revision 1
 * refer only to what that test registered. Most cases go through new_assembly, which opens without
 * a path and therefore uses embedded parts; the file-folder case writes real files and enters
 * through open_file. Later reads of a registered model go through assembly_snapshot or
 * describe_model, so they see what the store kept rather than what the caller passed in.
 */
#include "core/document/assemblies/assembly_models.hpp"

#include <gtest/gtest.h>

#include "core/assembly/report/build_report.hpp"
#include "core/document/assemblies/testing/assemblies_test_support.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/store/model_summary.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using operation::ErrorCode;

TEST(NewAssembly, EmptyAndNamedAssemblies) {
  auto store = assembly_store();
  struct Case {
    std::optional<std::string> name;
    std::string expected;
  };
  // With no document given, the empty assembly supplies the default name. Three spaces count as
  // blank and leave that default in place, while the spaces around Frame survive because a name
  // that is not blank is not trimmed.
  for (const Case& c : {Case{std::nullopt, "Assembly"}, Case{"  Frame  ", "  Frame  "}, Case{"   ", "Assembly"}}) {
    auto made = new_assembly(*store, c.name, std::nullopt);
    ASSERT_TRUE(made) << made.error().message;
    const AssemblySnapshot& s = made.value().snapshot;
    EXPECT_EQ(s.document.name, c.expected);
    EXPECT_EQ(s.document.schema, "vantorel.assembly/1");
    EXPECT_EQ(s.document.units, "mm");
    EXPECT_TRUE(s.document.components.empty());
    // Registration stores the first regeneration along with the document, so a new model is
    // already at revision 1, even with no components to build.
    EXPECT_EQ(s.report.revision, 1u);
    EXPECT_TRUE(s.report.components.empty());
    EXPECT_TRUE(s.report.bodies.empty());
    EXPECT_EQ(assembly::assembly_error_count(s.report), 0u);
  }
  // 1025 is the first length over the limit of 1024, so this pins the boundary.
  const auto refused = new_assembly(*store, std::string(1025, 'n'), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "the assembly name is 1025 bytes long; names are limited to 1024 bytes");
  // Ids come from one counter, one apart when nothing else registers.
  const auto ids = store->model_ids();
  // Three names were accepted and one refused, so a fourth id here would mean the refusal had
  // registered a model.
  ASSERT_EQ(ids.size(), 3u);
  // Dropping the first character leaves the number: ids such as m4 and m5 compare as 5 == 4 + 1.
  EXPECT_EQ(std::stoi(ids[1].substr(1)), std::stoi(ids[0].substr(1)) + 1);
}

TEST(NewAssembly, RefusalsLeaveTheStoreAlone) {
  auto store = assembly_store();
  struct Case {
    const char* document;
    const char* message_start;
  };
  // The two cases fail at different stages. A bare string cannot be read as a document and gets
  // the reader's prefix; the second is readable, fails validation on its schema and shows that
  // sentence without a prefix.
  const Case cases[] = {
      {R"("text")", "invalid assembly document: invalid type: string"},
      {R"({"schema":"other/2","name":"A"})", "unsupported schema 'other/2'"},
  };
  for (const Case& c : cases) {
    // Both texts are valid JSON, so parsing succeeds and the refusal has to come from
    // new_assembly.
    auto made = new_assembly(*store, std::nullopt, base::json::parse(c.document).value());
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, ErrorCode::kBadRequest);
    EXPECT_TRUE(made.error().message.starts_with(c.message_start)) << made.error().message;
  }
  EXPECT_TRUE(store->model_ids().empty());
}

TEST(NewAssembly, RegeneratesAndReportsPlacedBodies) {
  auto store = assembly_store();
  // Each box is 10 on a side with its corner at its own origin. Moving the lid by 10 along x makes
  // it span 10 to 20, touching the base that spans 0 to 10.
  auto value = assembly_value(embedded_box("base", 10) + "," +
                              embedded_box("lid", 10, R"(,"transform":{"position":[10,0,0]})"));
  auto made = new_assembly(*store, std::nullopt, value);
  ASSERT_TRUE(made) << made.error().message;
  const assembly::AssemblyReport& r = made.value().snapshot.report;
  ASSERT_EQ(r.components.size(), 2u);
  // The matrix is row-major, so the translation sits at indices 3, 7 and 11 and the last row is 0,
  // 0, 0, 1. The x offset of 10 is therefore entry 3.
  const std::array<double, 16> moved{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(r.components[1].matrix, moved);
  ASSERT_TRUE(r.components[1].volume);
  // 10 * 10 * 10 = 1000; a placement moves the body but leaves its volume unchanged.
  EXPECT_NEAR(*r.components[1].volume, 1000.0, 1e-6);
  ASSERT_EQ(r.bodies.size(), 2u);
  const operation::BodyReport& lid = r.bodies[1];
  EXPECT_EQ(lid.name, "lid");
  EXPECT_EQ(lid.component_id, "lid");
  // The body id is the component id, a slash and the body's id within the part. The prefix is four
  // characters long, which is why the mesh path below uses substr(4).
  EXPECT_EQ(lid.body_id.substr(0, 4), "lid/");
  EXPECT_EQ(lid.mesh_path, "mesh/" + made.value().model_id + "/" +
                               assembly::component_mesh_token(*r.components[1].definition) + "/" +
                               lid.body_id.substr(4));
  EXPECT_NEAR(lid.bbox.min[0], 10.0, 1e-4);
  EXPECT_NEAR(lid.bbox.max[0], 20.0, 1e-4);
  EXPECT_GT(lid.triangle_count, 0u);
  // Two components of one embedded document share the source.
  EXPECT_EQ(r.components[0].definition, r.components[1].definition);
}

TEST(OpenAssembly, FailedComponentsShowInTheReport) {
  auto store = assembly_store();
  // A source that cannot be loaded does not refuse the whole document: the assembly still opens
  // and the failure is recorded on its component.
  auto value = assembly_value(R"({"id":"gone","source":{"path":"/nonexistent/x.vtpt"}},)" +
                              embedded_box("ok", 5, R"(,"suppressed":true)"));
  auto made = new_assembly(*store, std::nullopt, value);
  ASSERT_TRUE(made) << made.error().message;
  const assembly::AssemblyReport& r = made.value().snapshot.report;
  EXPECT_EQ(assembly::component_status_word(r.components[0].status), "error");
  EXPECT_TRUE(r.components[0].message);
  EXPECT_EQ(assembly::component_status_word(r.components[1].status), "suppressed");
  EXPECT_TRUE(r.bodies.empty());
  // Only the missing file counts as an error; a suppressed component adds no body and no error.
  EXPECT_EQ(assembly::assembly_error_count(r), 1u);
}

TEST(OpenAssembly, FilePathsResolveAgainstTheFileFolderAndRecoveryIsModified) {
  LoadingFolder folder;
  folder.write("parts/box.vtpt", box_part("box"));
  // The component path is relative, so it loads only if it is resolved against the folder that
  // holds a.vtasm.
  const auto file = folder.write("a.vtasm", assembly_of("A", path_component("c1", "parts/box.vtpt")));
  auto store = assembly_store();
  auto opened = open_file(*store, file, 0.1);
  ASSERT_TRUE(opened) << opened.error().message;
  // The fallback of true makes an absent flag fail the check, just as the fallback of false does
  // for the recovered model below.
  EXPECT_FALSE(opened.value().dirty.value_or(true));
  auto snapshot = assembly_snapshot(*store, opened.value().model_id);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(assembly::component_status_word(snapshot.value().report.components[0].status), "ok");
  EXPECT_EQ(snapshot.value().report.bodies.size(), 1u);

  // The part is embedded, so this document needs no folder and can be opened without a path.
  auto doc = assembly::AssemblyDocument::from_value(assembly_value(embedded_box("c1", 2))).value();
  auto recovered = open_assembly(*store, std::move(doc), std::nullopt, true);
  ASSERT_TRUE(recovered);
  EXPECT_TRUE(describe_model(*store, recovered.value()).value().dirty.value_or(false));
}

TEST(AssemblySummary, ShowsTheStoredRegeneration) {
  auto store = assembly_store();
  auto value = assembly_value(embedded_box("base", 10) + "," +
                              embedded_box("lid", 10, R"(,"transform":{"position":[10,0,0]})") + "," +
                              R"({"id":"gone","source":{"path":"/nonexistent/x.vtpt"}})");
  const std::string id = new_assembly(*store, std::nullopt, value).value().model_id;
  const regen::ModelInfo info = describe_model(*store, id).value();
  // The failed component adds no body, so the box around the whole model covers base and lid only,
  // from x = 0 to x = 20.
  EXPECT_EQ(info.bodies.size(), 2u);
  EXPECT_NEAR(info.bbox.min[0], 0.0, 1e-4);
  EXPECT_NEAR(info.bbox.max[0], 20.0, 1e-4);
  // In the model summary a failed component appears as a warning that starts with its id.
  ASSERT_EQ(info.warnings.size(), 1u);
  EXPECT_TRUE(info.warnings[0].starts_with("component gone: ")) << info.warnings[0];
}

TEST(AssemblySnapshot, LookupErrors) {
  auto store = assembly_store();
  const std::string part = open_small_part(*store);
  // An unknown id and a known id of the wrong kind are told apart: the part is in the store, but
  // it is not an assembly.
  EXPECT_EQ(assembly_snapshot(*store, "m999").error().code, ErrorCode::kNotFound);
  EXPECT_EQ(assembly_snapshot(*store, part).error().code, ErrorCode::kBadRequest);
}

}  // namespace
}  // namespace vantorel::core::document
