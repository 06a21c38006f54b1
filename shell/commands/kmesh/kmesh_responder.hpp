#pragma once
// The responder of the "kmesh" scheme, through which the page fetches every
// body's display mesh. The window's thread only decodes the address; the
// lookup runs on the blocking pool and answers once: 200 with the stored
// buffer itself (shared, not copied) or 404 with an empty body.
#include <memory>
#include <string>

#include "shell/commands/base/shell.hpp"
#include "shell/commands/kmesh/scheme.hpp"

namespace vantorel::shell::commands::kmesh {

// The page's origin: meshes are fetched by the embedded page and nobody else.
inline constexpr const char* kPageOrigin = "webshell://localhost";

// The answer of one decoded path, looked up in the shell's store now.
SchemeResponse load_kmesh_body(const Shell& shell, const std::string& decoded_path);

// Decodes `path` here and answers `responder` from the blocking pool.
void serve_kmesh_request(const Shell& shell, std::string path, std::shared_ptr<SchemeResponder> responder);

// serve_kmesh_request as the window's handler; the shell outlives the window.
SchemeHandler make_kmesh_handler(const Shell& shell);

}  // namespace vantorel::shell::commands::kmesh
