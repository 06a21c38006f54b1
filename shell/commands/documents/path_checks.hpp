#pragma once
// The path check of every command that names a document path: run on the
// worker before any other work, refusing with the command error the page
// shows ("this path was not chosen in a file dialog, ...").
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/operation/op_error.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands::documents {

// The files open models were opened from or last saved to: parts, assemblies
// and drawings by their path, imported models by their source.
std::vector<std::string> open_model_paths(const core::document::ModelStore& store);

// The path as sent is what the grant covers; names the core derives from it
// (an extension appended, ".vtpt" saved as ".vtasm") stay beside it in the
// folder the user chose.
base::Result<void, core::operation::OpError> check_path(const files::PathAccess& access,
                                                        const core::document::ModelStore& store,
                                                        std::string_view path);

}  // namespace vantorel::shell::commands::documents
