#pragma once
// The store's component verifier: components shown from their geometry
// cache are regenerated one by one on a background thread and compared with
// what they show; a component that differs is replaced in the component
// cache, the old one marked stale, and the open assemblies that show a stale
// component are rebuilt.
#include <memory>
#include <string>
#include <vector>

#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Starts the "vtpt-component-verify" thread over the waiting checks when
// none runs yet. The thread holds the store until the queue is empty.
// False when the thread could not start (the running flag is cleared again).
bool start_component_verifier(const std::shared_ptr<ModelStore>& store);

// The verifier's body: takes the checks one by one until the queue is empty.
void run_component_verifier(ModelStore& store);

// Rebuilds every open assembly that shows a stale component (at any
// depth): the solved transforms written back into its document, revision
// + 1, and left saved when it was saved and the transforms changed nothing.
// A failed rebuild keeps the assembly as it was and prints one line.
// Answers the rebuilt assemblies' ids in store order.
std::vector<std::string> refresh_dependent_assemblies(ModelStore& store);

}  // namespace vantorel::core::document
