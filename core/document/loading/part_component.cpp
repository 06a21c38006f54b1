/*
 * Runs a part document through validation and then either its geometry cache or a fresh
 * regeneration, and flattens the outcome into bodies and messages for an assembly. Both routes end
 * in the same shared, immutable regeneration result, so the second step needs no knowledge of
 * which one was taken. The store supplies the kernel and the import and regeneration caches, and
 * its loading counters record how each successful load was made. Failures come back as text; no
 * exception from the regeneration call itself escapes.
 */
#include "core/document/loading/part_component.hpp"

#include <cstdio>

#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/loading/crash_text.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using base::Err;

kernel::meshing::BoundingBox box_of(const operation::DisplayBody& body) {
  kernel::meshing::BoundingBox box;
  box.min = {body.bbox_min[0], body.bbox_min[1], body.bbox_min[2]};
  box.max = {body.bbox_max[0], body.bbox_max[1], body.bbox_max[2]};
  return box;
}

}  // namespace

base::Result<PartComponentResult, std::string> load_part_component(
    ModelStore& store, part::PartDocument document, const regen::PartFiles& files,
    const std::optional<GeometryCacheBlob>& cache) {
  const kernel::api::Kernel& kernel = *store.kernel();
  const kernel::api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr)
    return Err("kernel '" + std::string(kernel.name()) + "' does not support parametric parts");
  // Must come before the cache is read: the cache key is computed from the validated document, so
  // an unvalidated one could miss a cache that fits it.
  if (auto valid = part::PartDocument::validate(document); !valid)
    return Err(std::move(valid).error());
  assembly::regen::ComponentLoading& loading = store.component_loading();
  if (cache) {
    auto restored = read_geometry_cache(*ops, kernel.name(), document, files, *cache);
    if (restored) {
      ++loading.loads_from_cache;
      return PartComponentResult{
          std::move(document),
          std::make_shared<const regen::RegenResult>(std::move(restored).value()), true};
    }
    const std::string line =
        "[vantorel] component geometry cache not used (" + restored.error() + "); regenerating\n";
    std::fputs(line.c_str(), stderr);
  }
  // Optional so that the result can be assigned inside the guard and still be used after it.
  std::optional<regen::RegenResult> result;
  try {
    // Cancellation has to be caught ahead of the catch-all, otherwise a cancelled load would be
    // reported as a kernel crash.
    result = regen::regenerate_part(*ops, document, store.collect_regen_caches(), files);
  } catch (const kernel::Cancelled&) {
    return Err(std::string("cancelled"));
  } catch (...) {
    return Err("kernel crashed during regeneration: " + crash_text(std::current_exception()));
  }
  // Reached only after a regeneration that returned, so cancelled and crashed attempts are not
  // counted.
  ++loading.regenerations;
  auto shared = std::make_shared<const regen::RegenResult>(std::move(*result));
  store.touch_recent(shared->regen_cache);
  return PartComponentResult{std::move(document), std::move(shared), false};
}

ComponentBodies component_bodies_and_messages(const regen::RegenResult& result) {
  ComponentBodies out;
  // Three separate passes fix the order of the messages; merging the body pass into the loop below
  // would still have to keep body warnings last.
  for (const regen::FeatureReport& f : result.features)
    if (f.status == regen::FeatureStatus::kError)
      out.messages.push_back("feature " + f.id + ": " + f.message.value_or("error"));
  for (const auto& [name, error] : result.parameters.errors)
    out.messages.push_back("parameter " + name + ": " + error);
  for (const operation::DisplayBody& b : result.bodies)
    if (b.warning) out.messages.push_back("body " + b.id + ": " + *b.warning);

  for (const operation::DisplayBody& b : result.bodies) {
    assembly::regen::SourceBody body;
    body.id = b.id;
    body.name = b.name;
    body.solid = b.solid;
    body.kdm = b.mesh;
    kernel::meshing::DisplayMesh mesh;
    if (b.mesh) {
      auto decoded = kernel::api::decode_kdm_buffer(*b.mesh);
      // On a failed decode the mesh stays default-constructed, while the raw buffer, counts and
      // bounds are passed on regardless.
      if (decoded) mesh = std::move(decoded).value();
    }
    body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>(std::move(mesh));
    body.bounds = box_of(b);
    body.face_count = b.face_count;
    body.edge_count = b.edge_count;
    body.triangle_count = b.triangle_count;
    body.volume = b.volume;
    body.warning = b.warning;
    // The first appearance with a matching id wins; a body without one keeps its appearance unset.
    for (const regen::BodyAppearance& a : result.appearance.bodies) {
      if (a.body_id != b.id) continue;
      body.appearance = a;
      break;
    }
    out.bodies.push_back(std::move(body));
  }
  return out;
}

}  // namespace vantorel::core::document
