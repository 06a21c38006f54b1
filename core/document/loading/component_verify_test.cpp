#include "core/document/loading/component_verify.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/document/files/file_access.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/regen/driver/regenerate_part.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using testing::assembly_of;
using testing::box_part;
using testing::path_component;

part::PartDocument box_document(double size) {
  part::PartDocument document =
      part::read_part_document(base::json::parse(box_part("block", size)).value()).value();
  EXPECT_TRUE(part::PartDocument::validate(document));  // as the loader keys it
  return document;
}

// block.vtpt holds a 10 mm box; its geometry cache shows `cached_size`
// under the key of the 10 mm document (a cache left behind by a kernel that
// built it differently looks just like this).
void write_block(const testing::LoadingFolder& temp, const ModelStore& store, double cached_size) {
  const auto& ops = *store.kernel()->operations();
  const fs::path path = temp.path / "block.vtpt";
  const part::PartDocument document = box_document(10);
  const regen::PartFiles files = make_part_files(path, {}, store.imports());
  const regen::RegenResult shown = regen::regenerate_part(ops, box_document(cached_size), {}, files);
  const GeometryCacheBlob blob =
      write_geometry_cache(ops, part_geometry_cache_key(store.kernel()->name(), document, files), shown).value();
  temp.write("block.vtpt", write_part_file(document, {}, &blob).value());
}

std::string open_block_assembly(ModelStore& store, const testing::LoadingFolder& temp) {
  const fs::path path = temp.write("a.vtasm", assembly_of("a", path_component("c1", "block.vtpt")));
  auto document = assembly::AssemblyDocument::deserialize(assembly_of("a", path_component("c1", "block.vtpt")));
  auto id = open_assembly(store, std::move(document).value(), path, false);
  EXPECT_TRUE(id) << id.error().message;
  return id ? id.value() : std::string();
}

// The verifier ends once its queue is empty; a hang fails here, not forever.
void wait_for_verifier(ModelStore& store) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (store.component_loading().verifier_running.load()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the component verifier did not finish";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

double body_width(const assembly::regen::LoadedSource& source) {
  return source.bodies.at(0).bounds.max.x - source.bodies.at(0).bounds.min.x;
}

TEST(ComponentVerifier, ConfirmsAValidGeometryCacheAndLeavesTheAssemblyAlone) {
  testing::LoadingFolder temp;
  auto store = std::make_shared<ModelStore>(testing::real_kernel());
  write_block(temp, *store, 10);
  const std::string id = open_block_assembly(*store, temp);
  wait_for_verifier(*store);

  auto& loading = store->component_loading();
  EXPECT_EQ(loading.loads_from_cache.load(), 1u);
  EXPECT_EQ(loading.regenerations.load(), 0u);
  auto assembly = store->find_assembly(id).value();
  std::shared_lock state(assembly->state_lock);
  const auto& source = assembly->result->components.at(0).source;
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->stale.load());
  EXPECT_EQ(assembly->revision, 1u);
  EXPECT_EQ(assembly->saved_revision, std::optional<std::uint64_t>(1));
}

TEST(ComponentVerifier, AStaleCacheIsReplacedAndTheDependentAssembliesRebuilt) {
  testing::LoadingFolder temp;
  auto store = std::make_shared<ModelStore>(testing::real_kernel());
  std::mutex heard_lock;
  std::vector<std::string> heard;
  store->set_change_listener(std::make_shared<ChangeListener>([&](const std::string& model) {
    std::lock_guard guard(heard_lock);
    heard.push_back(model);
  }));
  write_block(temp, *store, 20);
  // Two assemblies of the same part: the second one may open before or
  // after the check finds the difference; both must end up rebuilt.
  const std::string first = open_block_assembly(*store, temp);
  const std::string second = open_block_assembly(*store, temp);
  wait_for_verifier(*store);

  for (const std::string& id : {first, second}) {
    auto assembly = store->find_assembly(id).value();
    std::shared_lock state(assembly->state_lock);
    const auto& source = assembly->result->components.at(0).source;
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->stale.load()) << id;
    EXPECT_NEAR(body_width(*source), 10.0, 1e-6) << id;
    // Saved before, and the rebuild moved nothing: still saved.
    EXPECT_EQ(assembly->saved_revision, std::optional<std::uint64_t>(assembly->revision)) << id;
  }
  auto assembly = store->find_assembly(first).value();
  EXPECT_EQ(assembly->revision, 2u);
  // The listener hears the assemblies the verifier rebuilt (an assembly
  // that opened after the check rebuilt itself and is not announced).
  std::lock_guard guard(heard_lock);
  for (const std::string& model : heard) {
    EXPECT_TRUE(model == first || model == second) << model;
  }
}

TEST(ComponentVerifier, ACancelledCheckForgetsTheComponentAndEnds) {
  testing::LoadingFolder temp;
  auto store = std::make_shared<ModelStore>(testing::real_kernel());
  write_block(temp, *store, 20);
  // Every check is cancelled as soon as the registry lists it.
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    while (!stop.load()) {
      for (const auto& op : store->registry()->running())
        if (op.tool == "background_regen") store->registry()->cancel(op.operation_id);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const std::string id = open_block_assembly(*store, temp);
  wait_for_verifier(*store);
  stop = true;
  canceller.join();
  // Whether the cancel came in time or the check finished first, the
  // component shown is never a stale cache that stays in the cache. (A check
  // that finished puts the regenerated source under the same key; when the
  // rebuild of the assembly is then cancelled, the assembly still shows the
  // stale one, which the cache no longer holds.)
  auto assembly = store->find_assembly(id).value();
  std::shared_lock state(assembly->state_lock);
  const auto& source = assembly->result->components.at(0).source;
  ASSERT_TRUE(source);
  if (source->stale.load()) {
    EXPECT_NE(store->component_loading().cache.lookup(source->key), source);
  }
}

}  // namespace
}  // namespace vantorel::core::document
