#include "core/document/geometry_cache/part_cache.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;

const api::KernelOperations& real() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

part::PartDocument document(const std::string& features) {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p","features":[)" + features + "]}";
  return part::read_part_document(base::json::parse(text).value()).value();
}

const std::string kBlock =
    R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
    R"({"id":"e1","type":"extrude","sketch":"s1","distance":5},)"
    R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":2})";

const regen::PartFiles kNoFiles;

TEST(PartGeometryCache, WrittenAndRestored) {
  const part::PartDocument doc = document(kBlock);
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  ASSERT_EQ(fresh.bodies.size(), 1u);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  const auto blob = write_geometry_cache(real(), key, fresh);
  ASSERT_TRUE(blob.has_value()) << blob.error();
  const auto read = read_geometry_cache(real(), api::kKernelName, doc, kNoFiles, blob.value());
  ASSERT_TRUE(read.has_value()) << read.error();
  const regen::RegenResult& r = read.value();
  ASSERT_EQ(r.bodies.size(), 1u);
  EXPECT_EQ(r.bodies[0].id, "b0");
  EXPECT_EQ(r.bodies[0].name, "Body 1");
  EXPECT_EQ(r.bodies[0].volume, fresh.bodies[0].volume);
  EXPECT_EQ(r.bodies[0].face_count, fresh.bodies[0].face_count);
  EXPECT_EQ(r.bodies[0].bbox_max, fresh.bodies[0].bbox_max);
  EXPECT_TRUE(r.bodies[0].exact);
  // Tessellated anew: the count is the new mesh's.
  EXPECT_EQ(r.bodies[0].triangle_count, api::decode_kdm_buffer(*r.bodies[0].mesh).value().indices.size() / 3);
  ASSERT_EQ(r.features.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.features[i].ms, 0.0);
    EXPECT_EQ(r.features[i].status, fresh.features[i].status);
    EXPECT_EQ(r.features[i].message, fresh.features[i].message);
  }
  EXPECT_EQ(r.sketches, fresh.sketches);
  EXPECT_TRUE(r.regen_cache->snapshots.empty());
  // The restored solid is usable: it writes the same cache again.
  const auto again = write_geometry_cache(real(), key, r);
  ASSERT_TRUE(again.has_value());

  // Any edit of the document makes the cache stale.
  part::PartDocument renamed = doc;
  renamed.name = "q";
  EXPECT_EQ(read_geometry_cache(real(), api::kKernelName, renamed, kNoFiles, blob.value()).error(),
            "the geometry cache is for another version of this part");
}

struct Broken : api::ForwardingOperations {
  Broken() : api::ForwardingOperations(real()) {}
  bool throw_on_serialize = false;
  bool fail_deserialize = false;
  bool mesh_only = false;
  api::KernelResult<std::string> serialize_body(const api::ShapeHandle& b) const override {
    if (throw_on_serialize) throw std::runtime_error("writer broke");
    return inner_.serialize_body(b);
  }
  api::KernelResult<api::ShapeHandle> deserialize_body(std::string_view t) const override {
    if (fail_deserialize) return base::Err(api::KernelError::invalid("body text damaged"));
    return inner_.deserialize_body(t);
  }
  std::optional<std::string> mesh_only_reason(const api::ShapeHandle& b) const override {
    if (mesh_only) return std::string("open shell");
    return inner_.mesh_only_reason(b);
  }
};

TEST(PartGeometryCache, WriterAndReaderRefusals) {
  const part::PartDocument doc = document(kBlock);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  {
    Broken kernel;
    kernel.mesh_only = true;
    const regen::RegenResult mesh_only = regen::regenerate_part(kernel, doc, {}, kNoFiles);
    EXPECT_EQ(write_geometry_cache(kernel, key, mesh_only).error(), "body b0 is mesh-only");
  }
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  {
    Broken kernel;
    kernel.throw_on_serialize = true;
    EXPECT_EQ(write_geometry_cache(kernel, key, fresh).error(), "crashed: writer broke");
  }
  const auto blob = write_geometry_cache(real(), key, fresh).value();
  {
    Broken kernel;
    kernel.fail_deserialize = true;
    EXPECT_EQ(read_geometry_cache(kernel, api::kKernelName, doc, kNoFiles, blob).error(), "body b0: body text damaged");
  }
}

TEST(PartGeometryCache, StoredMeshBlocks) {
  const part::PartDocument doc = document(kBlock);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  const auto blob = write_geometry_cache(real(), key, fresh).value();
  std::vector<std::string> ids = {"s1", "e1", "f1"};
  auto opened = open_geometry_cache(blob, key, ids).value();
  const std::string text(opened.blocks[0].body_text.begin(), opened.blocks[0].body_text.end());

  // A stored mesh is used as it is, with the record's count.
  const std::vector<std::uint8_t>& mesh = *fresh.bodies[0].mesh;
  CachedBodyBlocks stored{opened.blocks[0].body_text, mesh};
  const RestoredBody good = restore_cached_body(real(), stored);
  ASSERT_FALSE(good.failure.has_value());
  EXPECT_EQ(*good.mesh, mesh);
  EXPECT_FALSE(good.triangle_count.has_value());
  // A damaged one fails the body.
  std::vector<std::uint8_t> damaged(mesh.begin(), mesh.end() - 4);
  const RestoredBody bad = restore_cached_body(real(), {opened.blocks[0].body_text, damaged});
  ASSERT_TRUE(bad.failure.has_value());
  EXPECT_EQ(bad.failure->rfind("KDM size mismatch", 0), 0u) << *bad.failure;
}

}  // namespace
}  // namespace vantorel::core::document
