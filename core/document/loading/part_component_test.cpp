/*
 * Checks both halves of component loading against the real kernel: the choice between cache and
 * regeneration, and the conversion of a result into bodies and messages. The first test makes its
 * own cache from a fresh load and then offers it to an equal and to a changed document. The second
 * fills a result by hand, so failed features and a damaged mesh need no failing model.
 */
#include "core/document/loading/part_component.hpp"

#include <gtest/gtest.h>

#include "core/document/files/file_access.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/loading/testing/store_test_support.hpp"

namespace vantorel::core::document {
namespace {

part::PartDocument block() {
  const char* text = R"({"schema":"vantorel.part/1","name":"block","units":"mm","features":[
      {"id":"f1","type":"box","size":[10,10,10],"corner":[0,0,0]}]})";
  return part::read_part_document(base::json::parse(text).value()).value();
}

TEST(LoadPartComponent, AValidGeometryCacheIsUsedAndAStaleOneRegenerates) {
  auto store = std::make_shared<ModelStore>(testing::real_kernel());
  const auto& ops = *store->kernel()->operations();
  // No file path is given, since the part is embedded text and imports nothing.
  const regen::PartFiles files = make_part_files(std::nullopt, {}, store->imports());
  auto fresh = load_part_component(*store, block(), files, std::nullopt);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_FALSE(fresh->from_cache);
  // The key is taken from the document the loader handed back, not from block(), because the
  // loader keys the validated form.
  const std::string key = part_geometry_cache_key(store->kernel()->name(), fresh->document, files);
  const GeometryCacheBlob blob = write_geometry_cache(ops, key, *fresh->result).value();

  ::testing::internal::CaptureStderr();
  auto cached = load_part_component(*store, block(), files, blob);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_TRUE(cached->from_cache);
  EXPECT_EQ(cached->result->bodies.size(), 1u);

  part::PartDocument changed = block();
  // The name alone is changed; the geometry is still the same 10 mm box, yet the key no longer
  // matches and the cache is refused.
  changed.name = "other";
  ::testing::internal::CaptureStderr();
  auto regenerated = load_part_component(*store, changed, files, blob);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[vantorel] component geometry cache not used (the geometry cache is for another "
            "version of this "
            "part); regenerating\n");
  ASSERT_TRUE(regenerated);
  EXPECT_FALSE(regenerated->from_cache);
  // Of the three loads, the second used the cache, while the first (no cache offered) and the
  // third (cache refused) regenerated: 1 and 2.
  EXPECT_EQ(store->component_loading().loads_from_cache.load(), 1u);
  EXPECT_EQ(store->component_loading().regenerations.load(), 2u);
}

TEST(ComponentBodiesAndMessages, MessagesInOrderAppearancesByBodyAndDamagedMeshes) {
  regen::RegenResult result;
  result.features = {{"f1", regen::FeatureStatus::kOk, std::nullopt, 0},
                     {"f2", regen::FeatureStatus::kError, std::string("too thin"), 0},
                     {"f3", regen::FeatureStatus::kError, std::nullopt, 0}};
  // Listed with zeta first on purpose: the expected messages have alpha first, which shows that
  // they follow name order rather than insertion order.
  result.parameters.errors = {{"zeta", "unknown name 'q'"}, {"alpha", "division by zero"}};
  const auto shape = testing::real_kernel()->operations()->box({0, 0, 0}, {1, 1, 1}).value();
  operation::DisplayBody first{"b1", "Body 1", shape, nullptr, {0, 0, 0},    {1, 1, 1},
                               6,    12,       0,     1.0,     "open shell", true};
  operation::DisplayBody second = first;
  second.id = "b2";
  // Without its warning the second body must add no message, so "body b1: open shell" is the only
  // body line expected.
  second.warning.reset();
  // Three bytes are no decodable mesh buffer, which forces the empty-mesh path.
  second.mesh =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  result.bodies = {first, second};
  regen::BodyAppearance look;
  look.body_id = "b2";
  result.appearance.bodies = {look};

  const ComponentBodies out = component_bodies_and_messages(result);
  EXPECT_EQ(out.messages,
            (std::vector<std::string>{"feature f2: too thin", "feature f3: error",
                                      "parameter alpha: division by zero",
                                      "parameter zeta: unknown name 'q'", "body b1: open shell"}));
  ASSERT_EQ(out.bodies.size(), 2u);
  EXPECT_FALSE(out.bodies[0].appearance);
  ASSERT_TRUE(out.bodies[1].appearance);
  EXPECT_EQ(out.bodies[1].appearance->body_id, "b2");
  EXPECT_TRUE(out.bodies[1].mesh->positions.empty());  // the buffer did not decode
  // Compares pointers: the undecodable buffer is still handed on as the same shared object.
  EXPECT_EQ(out.bodies[1].kdm, second.mesh);
}

}  // namespace
}  // namespace vantorel::core::document
