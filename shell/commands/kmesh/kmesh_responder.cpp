/*
 * Answers the page's mesh requests: the path is decoded on the calling thread, then a job on the
 * blocking pool splits it, looks the mesh up in the shell's model store and hands the result to
 * the responder. A path that does not split, a missing store and a missed lookup give the same
 * 404. Handler and job hold the shell by reference, so it must outlive both.
 */
#include "shell/commands/kmesh/kmesh_responder.hpp"

#include <exception>

#include "shell/commands/base/states.hpp"
#include "shell/commands/kmesh/mesh_address.hpp"
#include "shell/commands/kmesh/mesh_lookup.hpp"

namespace vantorel::shell::commands::kmesh {

SchemeResponse load_kmesh_body(const Shell& shell, const std::string& decoded_path) {
  SchemeResponse response;
  response.status = 404;
  // Set on the 404 too: without this header the browser fails the cross-origin fetch and the page
  // cannot read the status.
  response.headers = {{"Access-Control-Allow-Origin", kPageOrigin}};
  auto state = shell.states.get<VantorelState>();
  auto address = split_mesh_path(decoded_path);
  if (!state || !state->store || !address) return response;
  core::operation::MeshBytes mesh = find_mesh(*state->store, *address);
  if (!mesh) return response;
  response.status = 200;
  response.headers = {{"Content-Type", "application/octet-stream"},
                      {"Access-Control-Allow-Origin", kPageOrigin},
                      {"Cache-Control", "no-store"}};
  response.body = std::move(mesh);
  return response;
}

void serve_kmesh_request(const Shell& shell, std::string path, std::shared_ptr<SchemeResponder> responder) {
  std::string decoded = decode_request_path(path);
  // A job the pool refuses (at shutdown) releases the responder, which
  // then answers 404 by itself.
  shell.async_runtime().spawn_blocking([&shell, decoded = std::move(decoded), responder = std::move(responder)] {
    try {
      responder->respond(load_kmesh_body(shell, decoded));
    } catch (const std::exception&) {
      // Out of memory while searching: the responder, released, answers 404.
    }
  });
}

SchemeHandler make_kmesh_handler(const Shell& shell) {
  return [&shell](std::string path, std::shared_ptr<SchemeResponder> responder) {
    serve_kmesh_request(shell, std::move(path), std::move(responder));
  };
}

}  // namespace vantorel::shell::commands::kmesh
