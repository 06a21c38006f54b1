#include "core/document/store/interference.hpp"

#include <gtest/gtest.h>

#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/store/testing/store_test_support.hpp"
#include "core/regen/imports/step_content_key.hpp"

namespace vantorel::core::document {
namespace {

using testing::assembly_of;
using testing::box_part;
using testing::path_component;

TEST(AssemblyInterference, SettlesAMarginalPairOfOpenPartsExactly) {
  testing::LoadingFolder temp;
  temp.write("block.vtpt", box_part("block"));
  // 10 mm long but 12 mm across, so that no face plane is shared.
  temp.write("wide.vtpt",
             R"({"schema":"vantorel.part/1","name":"wide","units":"mm","features":[)"
             R"({"id":"f1","type":"box","size":[10,12,12],"corner":[0,-1,-1]}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  auto open = std::make_shared<OpenAssembly>();
  open->document =
      assembly::AssemblyDocument::deserialize(
          assembly_of("pair", path_component("c1", "block.vtpt", R"(,"fixed":true)") + "," +
                                  path_component("c2", "wide.vtpt", R"(,"fixed":true,"transform":{"position":[9.95,0,0]})")))
          .value();
  auto regenerated = regenerate_assembly_guarded(*store, open->document, temp.path, std::nullopt);
  ASSERT_TRUE(regenerated) << regenerated.error();
  open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store->next_model_id();
  store->add_model({id, open});

  const auto report = check_interference(*store, id, std::nullopt);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->checked_pairs, 1u);
  ASSERT_EQ(report->pairs.size(), 1u);
  const assembly::InterferencePair& pair = report->pairs[0];
  EXPECT_EQ(pair.a, "c1");
  EXPECT_EQ(pair.b, "c2");
  EXPECT_TRUE(pair.exact);
  EXPECT_NEAR(pair.volume, 5.0, 1e-6);
  EXPECT_EQ(pair.classification, assembly::PairClassification::kClash);
  EXPECT_EQ(report->method, "mesh+exact");

  const auto unknown = check_interference(*store, id, std::vector<std::string>{"zz"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, operation::ErrorCode::kBadRequest);
  EXPECT_EQ(unknown.error().message, "no component 'zz'");

  const std::string part_id = testing::open_small_part(*store);
  const auto not_assembly = check_interference(*store, part_id, std::nullopt);
  ASSERT_FALSE(not_assembly);
  EXPECT_EQ(not_assembly.error().message, "model '" + part_id + "' is not an assembly");
}

TEST(AssemblyInterference, StepComponentsAreImportedAgainForTheExactStage) {
  testing::LoadingFolder temp;
  const auto& ops = *testing::real_kernel()->operations();
  const kernel::api::ShapeHandle box = ops.box({0, 0, 0}, {10, 10, 10}).value();
  const std::string step_text = ops.step_export(std::span<const kernel::api::ShapeHandle>(&box, 1), "block").value();
  temp.write("block.step", step_text);
  temp.write("wide.vtpt",
             R"({"schema":"vantorel.part/1","name":"wide","units":"mm","features":[)"
             R"({"id":"f1","type":"box","size":[10,12,12],"corner":[0,-1,-1]}]})");
  const auto store = std::make_shared<ModelStore>(testing::real_kernel());
  auto open = std::make_shared<OpenAssembly>();
  open->document = assembly::AssemblyDocument::deserialize(
                       assembly_of("pair", R"({"id":"c1","source":{"step":"block.step"},"fixed":true},)" +
                                               path_component("c2", "wide.vtpt",
                                                              R"(,"fixed":true,"transform":{"position":[9.95,0,0]})")))
                       .value();
  auto regenerated = regenerate_assembly_guarded(*store, open->document, temp.path, std::nullopt);
  ASSERT_TRUE(regenerated) << regenerated.error();
  ASSERT_FALSE(regenerated->components[0].source->bodies.at(0).solid);  // loaded mesh-only
  open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store->next_model_id();
  store->add_model({id, open});

  const auto report = check_interference(*store, id, std::nullopt);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(report->pairs.size(), 1u);
  EXPECT_TRUE(report->pairs[0].exact);
  EXPECT_NEAR(report->pairs[0].volume, 5.0, 1e-6);
  // The re-import is kept for later checks.
  const std::vector<std::uint8_t> bytes(step_text.begin(), step_text.end());
  EXPECT_TRUE(store->imports()->get(regen::step_content_key(bytes)));

  // Moved away, the file cannot be read again: the pair stays marginal.
  std::filesystem::rename(temp.path / "block.step", temp.path / "moved.step");
  const auto moved = check_interference(*store, id, std::nullopt);
  ASSERT_TRUE(moved) << moved.error().message;
  ASSERT_EQ(moved->pairs.size(), 1u);
  EXPECT_FALSE(moved->pairs[0].exact);
  EXPECT_EQ(moved->pairs[0].classification, assembly::PairClassification::kMarginal);
}

}  // namespace
}  // namespace vantorel::core::document
