/*
 * Exercises import_step from the kernel's answer to the registered model. Most tests script that
 * answer: a callback hands back hand-made meshes, issues or a throw, and the returned summary is
 * compared with what the store holds afterwards. The two ball tests instead export a sphere as
 * STEP with the real kernel and import it again, so that exact volume and box can be held against
 * known figures. Model numbers are part of what is checked, so tests that expect a certain number
 * start from a store of their own.
 */
#include "core/document/opening/import_step.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/document/opening/testing/opening_test_support.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using testing::display_body;
using testing::ScriptedKernel;
using testing::triangle_mesh;
namespace api = kernel::api;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A new store starts its numbering at m1, which the id checks rely on. The kernel is declared
// before the store because members are initialised in that order and the store is built from it.
// Both share the one kernel object, so a script set after construction still reaches the store.
struct Fixture {
  std::shared_ptr<ScriptedKernel> kernel = std::make_shared<ScriptedKernel>();
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(kernel);

  void answer(std::vector<api::ImportedDisplayBody> bodies,
              std::vector<api::ImportIssue> issues = {}, bool with_part = false) {
    // The lists are captured by value: the callback runs later, inside import_step, when the
    // arguments of answer are gone. It ignores the bytes, so a test may pass an empty span.
    kernel->import = [=](std::span<const std::uint8_t>) -> api::KernelResult<api::ModelImport> {
      api::ModelImport m;
      m.bodies = bodies;
      m.issues = issues;
      if (with_part) m.part = api::PartImport{};
      return m;
    };
  }
};

TEST(ImportStepTest, ABodyWithAnInconsistentMeshIsLeftOutAndReported) {
  Fixture f;
  api::DisplayMesh broken = triangle_mesh();
  // The mesh has a single triangle, so one index less leaves it incomplete. That cannot be mended
  // by dropping a point, and the whole body is skipped.
  broken.indices.pop_back();
  f.answer({display_body("Shell #1", triangle_mesh(0)), display_body("Shell #2", broken),
            display_body("Shell #3", triangle_mesh(10), std::nullopt)},
           {}, true);
  // The scripted kernel never looks at this text. It matters only as the input of the content key
  // the import cache is asked for below.
  const std::string_view file = "ISO-10303-21;";
  auto info = import_step(*f.store, "dir/Bracket.final.step", testing::bytes_of(file), 0.05);
  ASSERT_TRUE(info) << info.error().message;
  const regen::ModelInfo& m = info.value();
  EXPECT_EQ(m.model_id, "m1");
  EXPECT_EQ(m.kind, regen::ModelKind::kImported);
  // Only the last extension is cut off, so a dot inside the name survives.
  EXPECT_EQ(m.name, "Bracket.final");
  EXPECT_EQ(m.source_path, "dir/Bracket.final.step");
  ASSERT_EQ(m.bodies.size(), 2u);
  EXPECT_EQ(m.bodies[0].body_id, "b0");
  // Ids follow the place in the kernel's list, not the place among the kept bodies: the skipped
  // body leaves a gap at b1, and the third is still b2.
  EXPECT_EQ(m.bodies[1].body_id, "b2");
  EXPECT_EQ(m.bodies[1].mesh_path, "mesh/m1/b2");
  EXPECT_EQ(m.bodies[1].triangle_count, 1u);
  EXPECT_EQ(m.bodies[1].face_count, 1u);
  EXPECT_EQ(m.bodies[1].edge_count, 1u);
  EXPECT_FALSE(m.bodies[1].volume);
  EXPECT_FALSE(m.bodies[0].exact);
  EXPECT_EQ(m.bbox.min, (std::array<double, 3>{0, 0, 0}));
  // The box spans the kept bodies: b0 begins at x 0, and b2, shifted by 10, ends at 10 + 1 = 11.
  EXPECT_EQ(m.bbox.max, (std::array<double, 3>{11, 2, 0}));
  ASSERT_EQ(m.warnings.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the mesh checker's own reason in the
  // brackets open.
  EXPECT_EQ(m.warnings[0].rfind("body 1 skipped: invalid mesh (", 0), 0u) << m.warnings[0];
  ASSERT_EQ(m.notices.size(), 1u);
  EXPECT_EQ(m.notices[0].code, "mesh_invalid");
  EXPECT_EQ(m.notices[0].subjects, std::vector<std::string>{"Shell #2"});
  EXPECT_FALSE(m.revision);
  // The reusable shapes wait in the import cache under the bytes' key.
  EXPECT_TRUE(f.store->imports()->get(regen::step_content_key(testing::bytes_of(file))));
  // The store holds a copy of the summary and one buffer per kept body.
  auto stored = describe_model(*f.store, "m1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored.value().bodies, m.bodies);
  auto entry = std::get<std::shared_ptr<OpenImport>>(f.store->find_model("m1")->model);
  ASSERT_EQ(entry->bodies.size(), 2u);
  EXPECT_EQ(entry->bodies[1].id, "b2");
  EXPECT_TRUE(entry->bodies[1].mesh && !entry->bodies[1].mesh->empty());
}

TEST(ImportStepTest, NonFiniteCoordinatesAreRepairedAndLeftOutOfTheBoxes) {
  Fixture f;
  api::DisplayMesh partly = triangle_mesh(5);
  // Coordinates lie flat in threes: index 0 is the x of vertex 0, and index 4 is the y of edge
  // point 1. One bad coordinate discards its whole point.
  partly.positions[0] = kNaN;
  partly.edge_points[4] = kNaN;
  api::DisplayMesh wholly = triangle_mesh(100);
  // With no finite point left the body is still kept, unlike one with an inconsistent mesh, but
  // its box is empty.
  for (float& c : wholly.positions) c = kNaN;
  for (float& c : wholly.edge_points) c = kNaN;
  f.answer({display_body("A", partly), display_body("B", wholly)});
  auto info = import_step(*f.store, "x.stp", {}, 0.05);
  ASSERT_TRUE(info) << info.error().message;
  const regen::ModelInfo& m = info.value();
  ASSERT_EQ(m.bodies.size(), 2u);
  // The first vertex and the second edge point are gone: x from 5 (edge
  // point 0) to 6 (vertex 1), y up to 2.
  EXPECT_EQ(m.bodies[0].bbox.min, (std::array<double, 3>{5, 0, 0}));
  EXPECT_EQ(m.bodies[0].bbox.max, (std::array<double, 3>{6, 2, 0}));
  EXPECT_GT(m.bodies[1].bbox.min[0], m.bodies[1].bbox.max[0]);  // empty
  // An empty box must add nothing to the model's, or its inverted limits would spoil the overall
  // bounds.
  EXPECT_EQ(m.bbox, m.bodies[0].bbox);
  ASSERT_EQ(m.notices.size(), 1u);
  EXPECT_EQ(m.notices[0].code, "mesh_repaired");
  // Both repaired bodies are gathered into one notice, which counts bodies and not dropped points.
  EXPECT_EQ(m.notices[0].count, 2u);
  ASSERT_FALSE(m.warnings.empty());
  auto entry = std::get<std::shared_ptr<OpenImport>>(f.store->find_model("m1")->model);
  EXPECT_EQ(entry->info.notices, m.notices);
}

TEST(ImportStepTest, TheRepairSentenceCountsWhatWasDropped) {
  Fixture f;
  api::DisplayMesh mesh = triangle_mesh();
  // Index 3 is the x of vertex 1. The only triangle uses that vertex, hence the one triangle not
  // drawn in the sentence below.
  mesh.positions[3] = kNaN;
  mesh.edge_points[0] = kNaN;
  f.answer({display_body("Shell #4", mesh)});
  auto info = import_step(*f.store, "x.step", {}, 0.05);
  ASSERT_TRUE(info);
  ASSERT_EQ(info.value().warnings.size(), 1u);
  EXPECT_EQ(info.value().warnings[0],
            "body b0 (Shell #4): 1 vertices and 1 edge points with non-finite (NaN/infinite) "
            "coordinates were dropped "
            "from the display mesh (1 triangles not drawn); bounds and volume ignore them");
}

TEST(ImportStepTest, FailuresOfTheKernelChangeNothing) {
  struct Row {
    const char* name;
    std::function<api::KernelResult<api::ModelImport>(std::span<const std::uint8_t>)> import;
    ErrorCode code;
    std::string message;
    std::optional<std::string> hint;
  };
  const std::string crash_hint = "The file may contain geometry the kernel cannot handle yet";
  const Row rows[] = {
      {"error",
       [](auto) -> api::KernelResult<api::ModelImport> {
         return base::Err(api::KernelError{"not a STEP file", std::string("check it"),
                                           api::KernelErrorKind::Parse});
       },
       ErrorCode::kParse, "not a STEP file", std::string("check it")},
      {"cancel", [](auto) -> api::KernelResult<api::ModelImport> { throw kernel::Cancelled{}; },
       ErrorCode::kCancelled,
       "the operation was cancelled before it committed; nothing was changed", std::nullopt},
      {"panic",
       [](auto) -> api::KernelResult<api::ModelImport> {
         throw base::KernelPanic("index 7 out of range");
       },
       ErrorCode::kPanic, "kernel crashed while importing: index 7 out of range", crash_hint},
      {"other", [](auto) -> api::KernelResult<api::ModelImport> { throw 42; }, ErrorCode::kPanic,
       "kernel crashed while importing: unknown panic", crash_hint},
  };
  // A new fixture for each row keeps the expected next number at m1, whichever rows ran before.
  for (const Row& row : rows) {
    Fixture f;
    f.kernel->import = row.import;
    auto info = import_step(*f.store, "x.step", {}, 0.05);
    ASSERT_FALSE(info) << row.name;
    EXPECT_EQ(info.error().code, row.code) << row.name;
    EXPECT_EQ(info.error().message, row.message) << row.name;
    // The kernel's own hint is passed on, a cancellation has none, and both kinds of crash share
    // one fixed hint.
    EXPECT_EQ(info.error().hint, row.hint) << row.name;
    EXPECT_TRUE(f.store->model_ids().empty()) << row.name;
    EXPECT_EQ(f.store->next_model_id(), "m1") << row.name;  // no number was used
  }
}

TEST(ImportStepTest, AFileWithoutADisplayableBodyUsesUpItsNumber) {
  Fixture f;
  api::DisplayMesh broken = triangle_mesh();
  // The triangle is left without a face id, another inconsistency that costs the body its place.
  broken.face_ids.clear();
  f.answer(
      {display_body("Shell #1", broken), display_body("Shell #2", broken)},
      {api::make_import_issue("lost_entities", true, std::nullopt, "2 entities were not read")});
  auto info = import_step(*f.store, "x.step", {}, 0.05);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().code, ErrorCode::kGeometry);
  EXPECT_EQ(info.error().message, "the file contains no displayable bodies");
  ASSERT_TRUE(info.error().hint);
  // The kernel's issue comes first. The separator in the prefix shows that more follows it, here
  // the warnings for the skipped bodies.
  EXPECT_EQ(info.error().hint->rfind("2 entities were not read; ", 0), 0u) << *info.error().hint;
  EXPECT_TRUE(f.store->model_ids().empty());
  // The failed import had already taken m1 when its bodies turned out unusable, whereas a failure
  // inside the kernel takes no number.
  EXPECT_EQ(f.store->next_model_id(), "m2");
}

TEST(ImportStepTest, ABodyImportedAsAnExactSolidHasItsExactVolume) {
  // A ball's display mesh falls short of the sphere; the record carries the
  // solid's own figure, as mass_properties does, and says it is exact.
  ModelStore store(testing::real_kernel());
  const auto& ops = *store.kernel()->operations();
  const auto ball = ops.sphere({0, 0, 0}, 10).value();
  const std::string step = ops.step_export(std::span(&ball, 1), "ball").value();
  auto info = import_step(store, "ball.step", testing::bytes_of(step), 0.05);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info.value().bodies.size(), 1u);
  const operation::BodyReport& body = info.value().bodies[0];
  // For radius 10 this is about 4188.79.
  const double sphere = 4.0 / 3.0 * std::numbers::pi * 1000;
  EXPECT_TRUE(body.exact);
  ASSERT_TRUE(body.volume);
  EXPECT_NEAR(*body.volume, sphere, sphere * 1e-5);
  auto entry = std::get<std::shared_ptr<OpenImport>>(store.find_model(info.value().model_id)->model);
  const auto mesh = api::decode_kdm_buffer(*entry->bodies[0].mesh).value();
  // The mesh must fall short by more than 1e-4 of the volume, about 0.42, while the reported
  // figure may be off by 1e-5, about 0.04. The two ranges do not meet, so a volume measured on the
  // mesh could not pass the check above.
  EXPECT_LT(api::mesh_mass_properties(std::span(&mesh, 1)).volume, sphere * (1 - 1e-4));
}

// Its box is the solid's, which holds it, not its display mesh's, whose
// vertices lie up to a chord inside (a ball r 50 read back at 99.93 × 99.93
// × 99.97).
TEST(ImportStepTest, ABodyImportedAsAnExactSolidHasTheBoxThatHoldsIt) {
  ModelStore store(testing::real_kernel());
  const auto& ops = *store.kernel()->operations();
  for (const double r : {10.0, 50.0}) {
    // A centre off the origin, different on each axis, shows up swapped axes or signs: radius 10
    // gives x from -9 to 11, y from -12 to 8 and z from -7 to 13.
    const auto ball = ops.sphere({1, -2, 3}, r).value();
    const std::string step = ops.step_export(std::span(&ball, 1), "ball").value();
    auto info = import_step(store, "ball.step", testing::bytes_of(step), 0.05);
    ASSERT_TRUE(info) << info.error().message;
    ASSERT_EQ(info.value().bodies.size(), 1u);
    const std::array<double, 3> centre{1, -2, 3};
    for (std::size_t k = 0; k < 3; ++k) {
      // The allowance grows with the radius, 1e-8 for 10 and 5e-8 for 50, far below the shortfall
      // of a display mesh.
      EXPECT_NEAR(info.value().bodies[0].bbox.min[k], centre[k] - r, 1e-9 * r) << r << " " << k;
      EXPECT_NEAR(info.value().bodies[0].bbox.max[k], centre[k] + r, 1e-9 * r) << r << " " << k;
      EXPECT_NEAR(info.value().bbox.max[k], centre[k] + r, 1e-9 * r) << r << " " << k;
    }
  }
}

TEST(ImportStepTest, ANameThatIsNotTextBecomesModel) {
  Fixture f;
  f.answer({display_body("A", triangle_mesh())});
  // The bytes ff and fe never occur in UTF-8, so no part of this stem can be shown as text.
  EXPECT_EQ(import_step(*f.store, "dir/\xff\xfe.step", {}, 0.05).value().name, "model");
  // A path ending in two dots names no file to take a name from, so it gets the same fallback. The
  // store accepts a second model called the same.
  EXPECT_EQ(import_step(*f.store, "dir/..", {}, 0.05).value().name, "model");
  EXPECT_EQ(import_step(*f.store, "dir/noext", {}, 0.05).value().name, "noext");
}

}  // namespace
}  // namespace vantorel::core::document
