/*
 * Imports small STEP bodies from text built in memory, exports them and judges the written file by
 * how often entity names occur in it. A cube is also read back in through the importer, and the
 * lump splitting is checked both on its own and through the number of solids the export writes.
 * Refusals compare the whole error, while cancellation compares only its kind.
 */
#include "kernel/adapter/bodies/step_export.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/import/step_import.hpp"
#include "kernel/adapter/import/testing/step_test_files.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using io::load::testing::wrap_data;
using testing::cube_at;

// Passed in place of the default system clock, so no export here depends on when the test runs.
const io::save::StepClock kNoon = [] { return io::save::StepClockReading{1766145600, 0}; };

// A failed import is recorded as a test failure and gives an empty list, so callers check the size
// before they index. The byte span only views `text`, which lives until the import has returned.
std::vector<api::ImportedBody> import_bodies(const std::string& body) {
  const std::string text = wrap_data(body);
  auto imported = import_step_file(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size()),
      {});
  EXPECT_TRUE(imported) << imported.error();
  return imported ? imported->bodies : std::vector<api::ImportedBody>{};
}

// Counts plain substrings, so a longer entity name that contains `what` counts too: CLOSED_SHELL
// would also be found in ORIENTED_CLOSED_SHELL.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::string kCube = cube_at(0, 0.0, 1.0, "MANIFOLD_SOLID_BREP('',#40)");

TEST(StepExport, ACubeWritesAndReadsBackExact) {
  const auto bodies = import_bodies(kCube);
  ASSERT_EQ(bodies.size(), 1u);
  const std::vector<api::ShapeHandle> shapes{bodies[0].shape};
  auto text = export_step(shapes, "cube", kNoon);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(count(*text, "MANIFOLD_SOLID_BREP"), 1u);
  EXPECT_EQ(count(*text, "ADVANCED_FACE"), 6u);
  // import_bodies wraps its argument in a file again, so only what lies between the DATA; and
  // ENDSEC; marks is passed on. The 5 is the length of "DATA;", and ENDSEC; is searched from there
  // because the header section closes with one of its own.
  const auto again = import_bodies(std::string(text->substr(text->find("DATA;") + 5,
                                                            text->find("ENDSEC;", text->find("DATA;")) -
                                                                text->find("DATA;") - 5)));
  ASSERT_EQ(again.size(), 1u);
  auto solid = solid_from_shape(again[0].shape);
  ASSERT_TRUE(solid) << solid.error();
  EXPECT_EQ((*solid)->boundaries().at(0).faces.size(), 6u);
}

TEST(StepExport, SeparatePiecesBecomeLumpsAndCavitiesStay) {
  const auto a = import_bodies(kCube);
  const auto b = import_bodies(cube_at(0, 5.0, 1.0, "MANIFOLD_SOLID_BREP('',#40)"));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  const topology::Solid& sa = **solid_from_shape(a[0].shape);
  const topology::Solid& sb = **solid_from_shape(b[0].shape);
  // Two unit cubes, one at 0 and one at 5, put into one solid as two shells. Neither box lies in
  // the other, so both shells have depth 0 and both count as outer.
  const topology::Solid both =
      topology::Solid::new_unchecked({sa.boundaries()[0], sb.boundaries()[0]});
  const auto split = split_into_lumps(both);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->outer, (std::vector<std::size_t>{0, 1}));
  ASSERT_EQ(split->lumps.size(), 2u);
  // One body goes in and two solids come out, one per lump.
  auto text = export_step(std::vector<api::ShapeHandle>{make_solid_handle(both)}, "two", kNoon);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(count(*text, "MANIFOLD_SOLID_BREP"), 2u);

  // A cube with a cavity inside it stays one solid with its void.
  const auto hollow =
      import_bodies(cube_at(0, 0.0, 2.0, "BREP_WITH_VOIDS('',#40,(#161))") +
                    cube_at(120, 0.5, 0.5, "ORIENTED_CLOSED_SHELL('',*,#40,.F.)"));
  ASSERT_EQ(hollow.size(), 1u);
  // The cavity's shell has depth 1 and becomes a void of shell 0. The split still gives a value
  // with a single lump; an empty result is kept for solids it cannot divide this way.
  const auto kept = split_into_lumps(**solid_from_shape(hollow[0].shape));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->outer, (std::vector<std::size_t>{0}));
  auto hollow_text = export_step(std::vector<api::ShapeHandle>{hollow[0].shape}, "hollow", kNoon);
  ASSERT_TRUE(hollow_text) << hollow_text.error();
  EXPECT_EQ(count(*hollow_text, "BREP_WITH_VOIDS"), 1u);
  EXPECT_EQ(count(*hollow_text, "ORIENTED_CLOSED_SHELL"), 1u);
}

TEST(StepExport, SurfaceBodiesAndRefusals) {
  // An imported surface body keeps its exact open shell.
  const auto open = import_bodies(testing::cube_entities(
      "#31,#33,#34,#35,#36", "OPEN_SHELL", "SHELL_BASED_SURFACE_MODEL('',(#40))"));
  // Five faces are listed, without #32, so the cube stays open on one side.
  ASSERT_EQ(open.size(), 1u);
  auto surface = export_step(std::vector<api::ShapeHandle>{open[0].shape}, "sheet", kNoon);
  ASSERT_TRUE(surface) << surface.error();
  EXPECT_EQ(count(*surface, "SHELL_BASED_SURFACE_MODEL"), 1u);

  // The reason must turn up word for word inside the parentheses of the message.
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "it was never exact";
  const auto mesh_only = export_step(std::vector<api::ShapeHandle>{make_mesh_only_handle(body)},
                                     "mesh", kNoon);
  ASSERT_FALSE(mesh_only);
  EXPECT_EQ(mesh_only.error(),
            (KernelError{"a mesh-only body cannot be written to STEP (it was never exact)",
                         "export it as STL, OBJ or 3MF instead", KernelErrorKind::MeshOnly}));
  const auto nothing = export_step({}, "none", kNoon);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), KernelError::invalid("nothing to export: the part has no bodies"));

  // What the writer refuses stays a refusal with its sentence, not a crash.
  const auto empty = export_step(
      std::vector<api::ShapeHandle>{make_solid_handle(topology::Solid::new_unchecked({}))}, "e", kNoon);
  // The solid has no shells at all, and new_unchecked lets it be built so that the export is what
  // meets it. Its sentence must come without the "kernel crashed" prefix.
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), KernelError::invalid("empty solid!"));

  // Imported before the scope opens, so that the raised flag can only meet the export. The scope
  // lasts to the end of the test, so a step that must succeed cannot follow it.
  const auto cube = import_bodies(kCube);
  const CancelToken token = CancelToken::make();
  token.cancel();
  CancelScope scope(token);
  const auto cancelled = export_step(std::vector<api::ShapeHandle>{cube.at(0).shape}, "c", kNoon);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, KernelErrorKind::Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
