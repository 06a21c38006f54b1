#pragma once
// The distinct sources of an assembly's components, loaded side by side.
//
// A source's key is the compact JSON of the component's `source` value
// ({"path":"…"}, {"step":"…"}, {"model":"…"}, or {"part":<the embedded
// document's compact JSON>}); components whose keys are equal byte for
// byte share one load. Sources are handed out one at a time from a shared
// counter to up to one scoped worker per logical processor, each inside the
// caller's operation (so its cancel flag and stage text are the caller's);
// one source, or a spent worker budget, loads on the calling thread. A
// failed load is its own entry; a crash of the loader reaches the caller
// once every worker has ended.
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/component.hpp"
#include "core/assembly/regen/loaded_source.hpp"

namespace vantorel::core::assembly::regen {

base::Result<std::string, std::string> component_source_key(const ComponentSource& source);

using LoadMap = std::unordered_map<std::string, LoadOutcome>;

// keys[i] names sources[i]; the keys are distinct.
LoadMap load_component_sources(const std::vector<std::string>& keys,
                               const std::vector<const ComponentSource*>& sources,
                               const ComponentLoader& loader);

}  // namespace vantorel::core::assembly::regen
