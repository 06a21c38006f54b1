#include "core/document/store/assembly_mass.hpp"

#include <gtest/gtest.h>

#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/loading_test_support.hpp"
#include "core/document/store/mass_properties.hpp"
#include "core/document/store/store_test_support.hpp"

namespace vantorel::core::document {
namespace {

using testing::assembly_of;
using testing::path_component;

TEST(AssemblyMass, WeighsPlacedComponentBodies) {
  testing::LoadingFolder temp;
  temp.write("block.vtpt", R"({"schema":"vantorel.part/1","name":"block","units":"mm","material":"aluminium_6061",)"
                           R"("features":[{"id":"f1","type":"box","size":[10,10,10],"corner":[0,0,0]}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  auto open = std::make_shared<OpenAssembly>();
  open->document = assembly::AssemblyDocument::deserialize(
                       assembly_of("pair", path_component("c1", "block.vtpt", R"(,"fixed":true)") + "," +
                                               path_component("c2", "block.vtpt",
                                                              R"(,"fixed":true,"transform":{"position":[20,0,0]})") +
                                               "," + path_component("c3", "block.vtpt", R"(,"suppressed":true)")))
                       .value();
  auto regenerated = regenerate_assembly_guarded(*store, open->document, temp.path, std::nullopt);
  ASSERT_TRUE(regenerated) << regenerated.error();
  open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store->next_model_id();
  store->add_model({id, open});

  const auto all = mass_properties(*store, id, std::nullopt);
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_NEAR(all->volume, 2000.0, 1e-6);
  ASSERT_TRUE(all->mass);
  EXPECT_NEAR(*all->mass, 2 * 1000 * 2.7 / 1000, 1e-9);
  EXPECT_EQ(all->material, "Aluminium 6061-T6");
  // The centre lies between the blocks; the box spans both placed meshes.
  EXPECT_NEAR(all->center_of_mass.x, 15.0, 1e-6);
  EXPECT_NEAR(all->center_of_mass.y, 5.0, 1e-6);
  EXPECT_NEAR(all->bbox.max.x, 30.0, 1e-4);
  ASSERT_EQ(all->bodies.size(), 2u);
  EXPECT_EQ(all->bodies[1].body_id, "c2/b0");

  struct Case {
    std::string body;
    std::optional<double> center_x;
    std::string error;
  };
  const Case cases[] = {
      {"c2", 25.0, ""},
      {"c2/b0", 25.0, ""},
      {"c3", std::nullopt, "no body 'c3' in assembly '" + id + "'"},
      {"c2/b1", std::nullopt, "no body 'c2/b1' in assembly '" + id + "'"},
  };
  for (const Case& c : cases) {
    const auto r = mass_properties(*store, id, c.body);
    if (c.center_x) {
      ASSERT_TRUE(r) << c.body;
      EXPECT_NEAR(r->center_of_mass.x, *c.center_x, 1e-6) << c.body;
      EXPECT_TRUE(r->bodies.empty());
    } else {
      ASSERT_FALSE(r) << c.body;
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_EQ(r.error().code, operation::ErrorCode::kNotFound);
    }
  }

  const std::string empty = store->next_model_id();
  store->add_model({empty, std::make_shared<OpenAssembly>()});
  const auto none = mass_properties(*store, empty, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "the assembly has no components");
  EXPECT_EQ(none.error().code, operation::ErrorCode::kBadRequest);
}

}  // namespace
}  // namespace vantorel::core::document
