/*
 * Checks mass properties of assemblies through the store's general entry, from placed part files
 * to STEP components. The first test fixes sums, materials, body selection and errors on plain
 * blocks with hand-worked figures. The second builds a rounded box, exports it to STEP and
 * compares many placed instances, a nested one and a mesh-only one with the part it came from.
 * Both rely on a helper that must regenerate the assembly before adding it to the store, because
 * measurement reads the stored result.
 */
#include "core/document/store/assembly_mass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/check/measure/mass_report.hpp"
#include "core/document/export/model_export.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/mass_properties.hpp"
#include "core/document/store/part_opening.hpp"

namespace vantorel::core::document {
namespace {

using kernel::core::Point3;
using testing::assembly_of;
using testing::path_component;

// The assembly of `text` regenerated from `folder` and added to the store;
// its model id, or the regeneration's error.
base::Result<std::string, std::string> add_assembly(ModelStore& store, const std::string& text,
                                                    const std::filesystem::path& folder) {
  auto open = std::make_shared<OpenAssembly>();
  // The text must be a valid document, since value() is taken without a check; a regeneration
  // failure, by contrast, goes back to the caller as an error.
  open->document = assembly::AssemblyDocument::deserialize(text).value();
  auto regenerated = regenerate_assembly_guarded(store, open->document, folder, std::nullopt);
  if (!regenerated) return base::Err(regenerated.error());
  // Measurement reads components from this result. Left null, the assembly would answer as if it
  // had no components.
  open->result =
      std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store.next_model_id();
  store.add_model({id, open});
  return id;
}

// Three components use one block file: c1 at the origin, c2 moved 20 along x, and c3 suppressed,
// which must add neither volume nor an entry.
TEST(AssemblyMass, WeighsPlacedComponentBodies) {
  testing::LoadingFolder temp;
  temp.write("block.vtpt", R"({"schema":"vantorel.part/1","name":"block","units":"mm","material":"aluminium_6061",)"
                           R"("features":[{"id":"f1","type":"box","size":[10,10,10],"corner":[0,0,0]}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  const auto added = add_assembly(
      *store,
      assembly_of("pair", path_component("c1", "block.vtpt", R"(,"fixed":true)") + "," +
                              path_component("c2", "block.vtpt",
                                             R"(,"fixed":true,"transform":{"position":[20,0,0]})") +
                              "," + path_component("c3", "block.vtpt", R"(,"suppressed":true)")),
      temp.path);
  ASSERT_TRUE(added) << added.error();
  const std::string id = added.value();

  const auto all = mass_properties(*store, id, std::nullopt);
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_NEAR(all->volume, 2000.0, 1e-6);
  ASSERT_TRUE(all->mass);
  // Two blocks of 1000 mm³ at density 2.7 per 1000 mm³ weigh 5.4; the density comes from the
  // part's own material, as the components set none.
  EXPECT_NEAR(*all->mass, 2 * 1000 * 2.7 / 1000, 1e-9);
  EXPECT_EQ(all->material, "Aluminium 6061-T6");
  // The centre lies between the blocks; the box spans both placed meshes.
  EXPECT_NEAR(all->center_of_mass.x, 15.0, 1e-6);
  // The block centres stand at x 5 and 25, so their mean is 15, and y stays 5 because neither
  // block moves that way. The box ends at 20 + 10 = 30, with a looser tolerance because it is
  // taken from float mesh vertices.
  EXPECT_NEAR(all->center_of_mass.y, 5.0, 1e-6);
  EXPECT_NEAR(all->bbox.max.x, 30.0, 1e-4);
  ASSERT_EQ(all->bodies.size(), 2u);
  EXPECT_EQ(all->bodies[1].body_id, "c2/b0");

  struct Case {
    std::string body;
    // Set when the selection should measure; when empty, the error text is expected instead. For
    // c2 the centre is 20 + 5 = 25.
    std::optional<double> center_x;
    std::string error;
  };
  const Case cases[] = {
      {"c2", 25.0, ""},
      {"c2/b0", 25.0, ""},
      {"c3", std::nullopt, "no body 'c3' in assembly '" + id + "'"},
      {"c2/b1", std::nullopt, "no body 'c2/b1' in assembly '" + id + "'"},
  };
  // A component id and a full entry id select the same body here, as the block has a single one.
  // The suppressed c3 is skipped before ids are compared, so it gives the same not-found error as
  // a body that does not exist.
  for (const Case& c : cases) {
    const auto r = mass_properties(*store, id, c.body);
    if (c.center_x) {
      ASSERT_TRUE(r) << c.body;
      EXPECT_NEAR(r->center_of_mass.x, *c.center_x, 1e-6) << c.body;
      // With one body selected, the report has no per-body list.
      EXPECT_TRUE(r->bodies.empty());
    } else {
      ASSERT_FALSE(r) << c.body;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_EQ(r.error().code, operation::ErrorCode::kNotFound);
    }
  }

  const std::string empty = store->next_model_id();
  // This assembly has no regeneration result at all. With no body asked for, that is a bad request
  // and not a missing body.
  store->add_model({empty, std::make_shared<OpenAssembly>()});
  const auto none = mass_properties(*store, empty, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "the assembly has no components");
  EXPECT_EQ(none.error().code, operation::ErrorCode::kBadRequest);
}

// A STEP component keeps display meshes only, and its bodies were weighed
// on them: a box with every edge rounded, placed as an assembly's
// component, read its volume 3e-4 low and its centroid up to 2e-6 mm off.
// Its file's exact solids answer now, so every instance measures as the
// part the file was written from, wherever it is placed and however often.
TEST(AssemblyMass, StepComponentsWeighTheExactSolidsOfTheirFiles) {
  struct Case {
    double x, y, z, r;
    int copies;
  };
  // Size, fillet radius and number of instances. The rounded edges matter: a flat-sided box is
  // measured exactly by its mesh too, so it could not tell the solid from the mesh. The first case
  // places a hundred instances of one file.
  const Case cases[] = {
      {40, 30, 20, 3, 100},
      {20, 20, 20, 1, 4},
      {80, 50, 15, 4.5, 4},
      {10, 12, 14, 2.5, 4},
  };
  // None, or half a turn about z, x or y: each moves the centre the same
  // way whatever the sense of the turn.
  const char* const turns[] = {"[0,0,0]", "[0,0,180]", "[180,0,0]", "[0,180,0]"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y) + " x " + std::to_string(c.z) +
                 " r " + std::to_string(c.r));
    testing::LoadingFolder temp;
    const auto store = std::make_shared<ModelStore>(testing::real_kernel());
    std::string part;
    {
      auto document = part::read_part_document(
          base::json::parse(
              R"({"schema":"vantorel.part/1","name":"box","features":[{"type":"box","size":[)" +
              std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) +
              R"(]},{"type":"fillet","edges":{"all":true},"radius":)" + std::to_string(c.r) + "}]}")
              .value());
      auto opened =
          open_part_file(*store, std::move(document).value(), std::nullopt, true, {}, std::nullopt);
      ASSERT_TRUE(opened) << opened.error().message;
      part = opened.value();
    }
    const auto built = mass_properties(*store, part, std::nullopt);
    ASSERT_TRUE(built) << built.error().message;
    const Point3 centre{c.x / 2, c.y / 2, c.z / 2};
    // Rounding all edges alike keeps the box symmetric, so its centroid stays at half of each
    // size; the expected instance centres below rest on this.
    ASSERT_NEAR(kernel::core::distance(built->center_of_mass, centre), 0.0, 1e-12 * c.x);
    // Written into the folder the assemblies are regenerated from, so that the relative path
    // box.step resolves.
    ASSERT_TRUE(
        export_model(*store, part, (temp.path / "box.step").string(), MeshExportFormat::kStep));

    std::string components;
    std::vector<Point3> centres;  // where each instance's centroid belongs
    for (int i = 0; i < c.copies; ++i) {
      // Lays the instances out ten to a row, 100 apart in x and 80 in y, with three z levels. For
      // i = 13 this gives (300, 80, -30).
      const Point3 at{100.0 * (i % 10), 80.0 * (i / 10), -30.0 * (i % 3)};
      const int turn = i % 4;
      // A half turn negates the two coordinates across its axis: turn 1 about z flips x and y,
      // turn 2 about x flips y and z, turn 3 about y flips x and z. For the 40 × 30 × 20 box at i
      // = 13, turn 1 makes (20, 15, 10) into (-20, -15, 10), so the centre belongs at (280, 65,
      // -20).
      const Point3 turned{turn == 1 || turn == 3 ? -centre.x : centre.x,
                          turn == 1 || turn == 2 ? -centre.y : centre.y,
                          turn == 2 || turn == 3 ? -centre.z : centre.z};
      centres.push_back({at.x + turned.x, at.y + turned.y, at.z + turned.z});
      if (i > 0) components += ",";
      components +=
          path_component("c" + std::to_string(i), "box.step",
                         R"(,"fixed":true,"transform":{"position":[)" + std::to_string(at.x) + "," +
                             std::to_string(at.y) + "," + std::to_string(at.z) +
                             R"(],"rotation":)" + turns[turn] + "}");
    }
    const auto added = add_assembly(*store, assembly_of("grid", components), temp.path);
    ASSERT_TRUE(added) << added.error();
    const std::string id = added.value();

    // For the 40 mm box this is 4e-8 mm, well under the micrometre-scale error that a mesh
    // centroid would bring.
    const double tolerance = 1e-9 * c.x;
    Point3 mean{0, 0, 0};
    // All instances have the same volume, so the assembly's centroid is the plain mean of theirs,
    // with no weighting.
    for (const Point3& p : centres)
      mean = {mean.x + p.x / c.copies, mean.y + p.y / c.copies, mean.z + p.z / c.copies};
    const auto all = mass_properties(*store, id, std::nullopt);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_FALSE(all->from_display_mesh);
    EXPECT_NEAR(all->volume, c.copies * built->volume, 1e-12 * c.copies * built->volume);
    EXPECT_NEAR(kernel::core::distance(all->center_of_mass, mean), 0.0, tolerance);
    // The first four indices cover the four turns; the last one checks the far end of the grid,
    // and repeats index 3 when there are four copies.
    for (int i : {0, 1, 2, 3, c.copies - 1}) {
      const auto one = mass_properties(*store, id, "c" + std::to_string(i));
      ASSERT_TRUE(one) << one.error().message;
      EXPECT_NEAR(one->volume, built->volume, 1e-12 * built->volume) << i;
      EXPECT_NEAR(kernel::core::distance(one->center_of_mass, centres[i]), 0.0, tolerance) << i;
    }

    // Inside a sub-assembly the component's body is shared with the nested
    // source, its solid placed there and the sub-assembly placed again.
    temp.write(
        "sub.vtasm",
        assembly_of("sub",
                    path_component(
                        "s1", "box.step",
                        R"(,"fixed":true,"transform":{"position":[7,0,0],"rotation":[0,0,180]})")));
    const auto nested = add_assembly(
        *store,
        assembly_of("outer", path_component("n1", "sub.vtasm",
                                            R"(,"fixed":true,"transform":{"position":[0,100,0]})")),
        temp.path);
    ASSERT_TRUE(nested) << nested.error();
    const auto inside = mass_properties(*store, nested.value(), std::nullopt);
    ASSERT_TRUE(inside) << inside.error().message;
    EXPECT_FALSE(inside->from_display_mesh);
    EXPECT_NEAR(inside->volume, built->volume, 1e-12 * built->volume);
    // The nested placement applies first, then the outer one. For the 40 × 30 × 20 box, (20, 15,
    // 10) turns to (-20, -15, 10), moves to (-13, -15, 10) in the sub-assembly and ends at (-13,
    // 85, 10).
    EXPECT_NEAR(kernel::core::distance(inside->center_of_mass,
                                       Point3{7 - centre.x, 100 - centre.y, centre.z}),
                0.0, tolerance);

    // Without its file only the meshes are left, and the answer says the
    // figures are approximate.
    std::filesystem::remove(temp.path / "box.step");
    // The regeneration result still holds the display meshes, so c0 can be measured after its file
    // is gone; the solid is looked up anew for this call and not found.
    const auto meshed = mass_properties(*store, id, "c0");
    ASSERT_TRUE(meshed) << meshed.error().message;
    EXPECT_TRUE(meshed->from_display_mesh);
    EXPECT_NE(check::mass_properties_json(*meshed).find(R"("exact":false)"), std::string::npos);
    // The volume has to differ from the exact one by more than a millionth, which shows that the
    // figures really came from the mesh.
    EXPECT_GT(std::abs(meshed->volume - built->volume), 1e-6 * built->volume);
  }
}

}  // namespace
}  // namespace vantorel::core::document
