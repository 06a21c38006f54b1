/*
 * Turns a regeneration result into a geometry cache and back, on top of the container's byte
 * format. Reading computes the key, opens the container, restores the bodies in parallel, and then
 * rebuilds what the header does not hold, namely parameters and appearances, from the document.
 * Writing serializes the solids and copies the reports into the header. Failures, including
 * unexpected exceptions in the guarded steps, become error texts, while kernel::Cancelled is
 * passed on so that a cancelled operation is not mistaken for a bad cache.
 */
#include "core/document/geometry_cache/part_cache.hpp"

#include <chrono>
#include <exception>

#include "base/panic_message.hpp"
#include "core/operation/parallel.hpp"
#include "core/regen/appearance/body_appearances.hpp"
#include "core/regen/imports/import_source.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;

constexpr double kDisplayTolerance = 0.05;
const char* const kCannotTessellate = "the cached solid cannot be tessellated";

}  // namespace

// Reading builds its expected key here, so a blob must have been written under a key computed from
// the same kernel name, document and linked files to be accepted.
std::string part_geometry_cache_key(std::string_view kernel_name, const part::PartDocument& document,
                                    const regen::PartFiles& files) {
  return geometry_cache_key(kernel_name, document,
                            [&](const std::string& path) { return regen::linked_file_summary(files, path); });
}

// Gives either a failure text or both a solid and a mesh; the solid is not filled in until the
// mesh is ready. The solid comes from its text, and the mesh is taken from the cache or, if that
// block is empty, tessellated anew.
RestoredBody restore_cached_body(const api::KernelOperations& kernel, const CachedBodyBlocks& blocks) {
  RestoredBody out;
  auto solid = kernel.deserialize_body(
      std::string_view(reinterpret_cast<const char*>(blocks.body_text.data()), blocks.body_text.size()));
  if (!solid) {
    out.failure = solid.error().message;
    return out;
  }
  if (!blocks.mesh.empty()) {
    // A stored mesh is outside input like the rest of the file: it must
    // decode before anything shows it.
    auto decoded = api::decode_kdm_buffer(blocks.mesh);
    if (!decoded) {
      out.failure = api::to_string(decoded.error());
      return out;
    }
    // The block is a view into the opened payload, which goes away after reading, so the mesh
    // needs its own bytes. The flags are cleared in that copy. No triangle count is set on this
    // path, and the caller falls back on the recorded one.
    std::vector<std::uint8_t> bytes(blocks.mesh.begin(), blocks.mesh.end());
    api::clear_kdm_flags(bytes);
    out.solid = solid.value();
    out.mesh = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return out;
  }
  try {
    // This is the usual path for caches written by encode_geometry_cache, which leaves the mesh
    // blocks empty.
    auto mesh = kernel.tessellation(solid.value(), kDisplayTolerance);
    // validate_display_mesh returns something when it finds a problem, hence the negation. A mesh
    // that fails here or cannot be encoded falls through to the shared failure text below.
    if (mesh && !api::validate_display_mesh(mesh.value())) {
      api::sanitize_display_mesh(mesh.value());
      auto encoded = api::encode_kdm_buffer(mesh.value());
      if (encoded) {
        out.solid = solid.value();
        // Three indices make one triangle, so 36 indices give 12. This fresh count takes
        // precedence over the one in the header.
        out.triangle_count = mesh.value().indices.size() / 3;
        out.mesh = std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded.value()));
        return out;
      }
    }
  } catch (const kernel::Cancelled&) {
    // Cancellation must get past the catch-all below, which would otherwise report the body as
    // impossible to tessellate.
    throw;
  } catch (...) {
  }
  out.failure = kCannotTessellate;
  return out;
}

base::Result<regen::RegenResult, std::string> read_geometry_cache(const api::KernelOperations& kernel,
                                                                  std::string_view kernel_name,
                                                                  const part::PartDocument& document,
                                                                  const regen::PartFiles& files,
                                                                  const GeometryCacheBlob& blob) {
  // The key is computed before the clock starts, so regen_ms leaves out hashing the document and
  // summarizing its linked files.
  const std::string key = part_geometry_cache_key(kernel_name, document, files);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> ids;
  ids.reserve(document.features.size());
  for (const part::Feature& f : document.features) ids.push_back(f.id);
  auto opened = open_geometry_cache(blob, key, ids);
  if (!opened) return base::Err(opened.error());
  // A reference, so that the report lists can be moved out at the end. `opened` must outlive the
  // restoring below, since the blocks point into its payload.
  GeometryCacheHeader& header = opened.value().header;

  const std::vector<RestoredBody> restored = operation::parallel_map(
      opened.value().blocks, [&](const CachedBodyBlocks& blocks) { return restore_cached_body(kernel, blocks); });
  regen::RegenResult result;
  // Indexing the header by i is in range because opening produced one pair of blocks per header
  // body, and restored[i] belongs to the same body.
  for (std::size_t i = 0; i < restored.size(); ++i) {
    const CachedBody& record = header.bodies[i];
    const RestoredBody& body = restored[i];
    // One failing body rejects the whole cache; the first in header order is named, whichever
    // failed first in time.
    if (body.failure) return base::Err("body " + record.id + ": " + *body.failure);
    // A body without a recorded box gets an inverted one, minimum +infinity and maximum -infinity.
    // Merging it with a real box by minimum and maximum leaves the real box unchanged.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const bool boxed = record.bbox.has_value();
    operation::DisplayBody display{
        .id = record.id,
        .name = record.name,
        .solid = *body.solid,
        .mesh = body.mesh,
        .bbox_min = boxed ? (*record.bbox)[0] : std::array<double, 3>{inf, inf, inf},
        .bbox_max = boxed ? (*record.bbox)[1] : std::array<double, 3>{-inf, -inf, -inf},
        .face_count = record.face_count.value,
        .edge_count = record.edge_count.value,
        .triangle_count = body.triangle_count.value_or(record.triangle_count.value),
        .volume = record.volume,
        .warning = record.warning,
        .exact = !kernel.mesh_only_reason(*body.solid).has_value(),
        .fit = record.fit,
    };
    result.bodies.push_back(std::move(display));
  }

  // Parameters must be resolved before the appearances, which take them and the finished bodies as
  // input.
  result.parameters = part::resolve_parameters(document.parameters);
  try {
    result.appearance = regen::resolve_body_appearances(kernel, document.material, document.appearance, document.body_styles,
                                                        result.bodies, result.parameters);
  } catch (const kernel::Cancelled&) {
    throw;
  } catch (...) {
    return base::Err(std::string("internal crash while resolving appearances"));
  }
  result.features = std::move(header.features);
  // No feature was evaluated in this run, so a stored time such as 1.5 ms would be misleading.
  for (regen::FeatureReport& f : result.features) f.ms = 0.0;
  result.regen_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.sketches = std::move(header.sketches);
  result.planes = std::move(header.planes);
  result.references = std::move(header.references);
  result.holes = std::move(header.holes);
  result.threads = std::move(header.threads);
  // The regeneration cache is not part of the stored data; the result gets a default-built one
  // instead of a null pointer.
  result.regen_cache = std::make_shared<const regen::RegenCache>();
  return result;
}

base::Result<GeometryCacheBlob, std::string> write_geometry_cache(const api::KernelOperations& kernel, const std::string& key,
                                                                  const regen::RegenResult& result) {
  try {
    // One mesh-only body prevents the cache as a whole, since its shape could not be restored from
    // a serialized solid. Checking first avoids serializing the other bodies in vain.
    for (const operation::DisplayBody& b : result.bodies)
      if (!b.exact) return base::Err("body " + b.id + " is mesh-only");
    const auto texts = operation::parallel_map(result.bodies, [&](const operation::DisplayBody& b) {
      return kernel.serialize_body(b.solid);
    });
    GeometryCacheHeader header;
    // The caller supplies the key, and it is stored as given. It must belong to the document that
    // produced `result`, because reading takes equal keys as proof that the bodies are current.
    header.key = key;
    header.features = result.features;
    header.sketches = result.sketches;
    header.planes = result.planes;
    header.references = result.references;
    header.holes = result.holes;
    header.threads = result.threads;
    std::vector<std::string> body_texts;
    // Bodies are recorded in result order, the same order in which their texts are added below;
    // reading pairs the two by position.
    for (std::size_t i = 0; i < result.bodies.size(); ++i) {
      const operation::DisplayBody& b = result.bodies[i];
      header.bodies.push_back(CachedBody{b.id,
                                         b.name,
                                         regen::cached_bbox(b.bbox_min, b.bbox_max),
                                         {b.face_count},
                                         {b.edge_count},
                                         {b.triangle_count},
                                         regen::cached_volume(b.volume),
                                         b.warning,
                                         regen::cached_volume(b.fit)});
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Serialization errors are examined after the parallel run, in body order, so the reported
      // body does not depend on timing.
      if (!texts[i]) return base::Err("body " + result.bodies[i].id + ": " + texts[i].error().message);
      body_texts.push_back(texts[i].value());
    }
    return encode_geometry_cache(header, body_texts);
  } catch (const kernel::Cancelled&) {
    throw;
  } catch (...) {
    // std::current_exception gives the exception being handled, so the message must be taken
    // inside this handler.
    return base::Err("crashed: " + base::panic_message(std::current_exception()));
  }
}

}  // namespace vantorel::core::document
