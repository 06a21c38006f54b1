/*
 * Builds the text key that identifies a component source and loads a list of sources in parallel
 * into a map under such keys. An embedded part is written straight into its key, while the other
 * kinds go through the general JSON writer.
 */
#include "core/assembly/regen/source_loading.hpp"

#include <numeric>

#include "base/json/json.hpp"
#include "core/operation/parallel.hpp"

namespace vantorel::core::assembly::regen {

base::Result<std::string, std::string> component_source_key(const ComponentSource& source) {
  if (source.kind() != ComponentSource::Kind::kPart) return base::json::to_text(source);
  std::string key = "{\"part\":";
  part::PartDocument::write_compact_json(source.part_document(), key);
  key += "}";
  return key;
}

LoadMap load_component_sources(const std::vector<std::string>& keys,
                               const std::vector<const ComponentSource*>& sources,
                               const ComponentLoader& loader) {
  std::vector<std::size_t> indices(sources.size());
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  std::vector<LoadOutcome> results =
      operation::parallel_map(indices, [&](std::size_t i) { return loader(*sources[i]); });
  LoadMap map;
  // Pairs by position up to the shorter list: three keys and two results give two entries. A
  // repeated key keeps the later outcome.
  const std::size_t n = std::min(keys.size(), results.size());
  map.reserve(n);
  for (std::size_t i = 0; i < n; ++i) map.insert_or_assign(keys[i], std::move(results[i]));
  return map;
}

}  // namespace vantorel::core::assembly::regen
