#pragma once
// Finding the KDM buffer a mesh address names in the open models. Every
// miss, whatever its reason, is none: the responder answers it 404.
#include "core/document/store/model_store.hpp"
#include "shell/commands/kmesh/mesh_address.hpp"

namespace vantorel::shell::commands::kmesh {

// Imported models serve the three-segment form from their bodies. A part
// serves "r<n>" from its revision history and "preview<n>" from its preview
// history, any entry the history holds. An assembly looks for the component
// (by id, or by its source's mesh token) in its latest result, then its undo
// states newest first, then its redo states, and at last among the loaded
// sources of the store's component cache. Locks are held only while the
// buffer's shared handle is taken.
core::operation::MeshBytes find_mesh(const core::document::ModelStore& store, const MeshAddress& address);

}  // namespace vantorel::shell::commands::kmesh
