/*
 * Checks the bill of materials of an assembly held in a store. It regenerates two placed copies of
 * one block plus a component whose file is missing, registers the result and reads the rows,
 * totals and exclusions. It then asks with a part's id and an unknown id to see the lookup errors
 * come through.
 */
#include "core/document/store/assembly_bom.hpp"

#include <gtest/gtest.h>

#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"

namespace vantorel::core::document {
namespace {

using testing::assembly_of;
using testing::box_part;
using testing::path_component;

TEST(AssemblyBom, ListsTheLatestRegenerationOfAnOpenAssembly) {
  testing::LoadingFolder temp;
  temp.write("block.vtpt", box_part("block"));
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  auto open = std::make_shared<OpenAssembly>();
  open->document = assembly::AssemblyDocument::deserialize(
                       assembly_of("pair", path_component("c1", "block.vtpt") + "," +
                                               path_component("c2", "block.vtpt", R"(,"transform":{"position":[20,0,0]})") +
                                               "," + path_component("c3", "missing.vtpt")))
                       .value();
  // Regeneration is expected to succeed although missing.vtpt was never written: the component
  // that cannot load is reported in the bill and does not fail the whole assembly.
  auto regenerated = regenerate_assembly_guarded(*store, open->document, temp.path, std::nullopt);
  ASSERT_TRUE(regenerated) << regenerated.error();
  open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store->next_model_id();
  store->add_model({id, open});

  const auto bom = assembly_bom(*store, id, 2.7, assembly::BomStructure::kTop);
  ASSERT_TRUE(bom) << bom.error().message;
  // c1 and c2 name the same file, so they share one row in spite of their different placements.
  ASSERT_EQ(bom->items.size(), 1u);
  const assembly::BomItem& row = bom->items[0];
  EXPECT_EQ(row.name, "block");
  EXPECT_EQ(row.source, "path");
  EXPECT_EQ(row.path, (temp.path / "block.vtpt").string());
  EXPECT_EQ(row.components, (std::vector<std::string>{"c1", "c2"}));
  ASSERT_TRUE(row.volume);
  EXPECT_NEAR(*row.volume, 1000.0, 1e-6);
  // The row's mass is for one piece: 1000 × 2.7 / 1000 = 2.7. The total counts both pieces, 2 ×
  // 2.7 = 5.4.
  EXPECT_NEAR(*row.mass, 2.7, 1e-9);
  EXPECT_NEAR(*bom->total_mass, 5.4, 1e-9);
  EXPECT_EQ(bom->excluded, (std::vector<std::string>{"c3"}));
  // The excluded c3 is not counted, so the total is 2 although the document has three components.
  EXPECT_EQ(bom->total_components, 2u);

  // A part is not an assembly; an unknown id is not found: both unchanged.
  const std::string part_id = testing::open_small_part(*store);
  const auto not_assembly = assembly_bom(*store, part_id, std::nullopt, assembly::BomStructure::kFlat);
  ASSERT_FALSE(not_assembly);
  EXPECT_EQ(not_assembly.error().message, "model '" + part_id + "' is not an assembly");
  EXPECT_EQ(not_assembly.error().hint, "use new_assembly to start one, or open a .vtasm file");
  const auto missing = assembly_bom(*store, "m99", std::nullopt, assembly::BomStructure::kTop);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kNotFound);
}

}  // namespace
}  // namespace vantorel::core::document
