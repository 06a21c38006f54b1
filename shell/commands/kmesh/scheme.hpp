#pragma once
// Answers of the window's asynchronous "kmesh" scheme. The window hands each
// request's path and a responder to the installed handler; the responder
// answers once, from any thread, and the window finishes the request on its
// own thread. A responder released unanswered answers 404.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::shell::commands {

struct SchemeResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::vector<std::uint8_t>> body;  // shared, never copied on the way
};

class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  // The first call answers; later ones are ignored.
  virtual void respond(SchemeResponse response) = 0;
};

// Called on the window's thread with the request's path (as sent, still
// percent-encoded, without the leading "/").
using SchemeHandler = std::function<void(std::string path, std::shared_ptr<SchemeResponder> responder)>;

}  // namespace vantorel::shell::commands
