#pragma once
// AppHandle: what the shell needs of the running window and its event loop.
// The desktop program implements it on GTK and WebKit; tests use a stand-in.
// Every member may be called from any thread.
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "shell/commands/base/model_change.hpp"

namespace vantorel::shell::commands {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends an event to the page with a JSON payload. Events reach the page in
  // the order they were sent, whatever thread sent them. The error is why the
  // event cannot be sent (the window is gone).
  virtual base::Result<void, std::string> emit(std::string_view event, std::string payload_json) = 0;

  // Sends a part's or an assembly's change, in order with the other events.
  // A window that holds changes back while the page is busy merges them by
  // the record's members; without one, the payload goes out as any event.
  virtual base::Result<void, std::string> emit_model_change(ModelChange change) {
    return emit(kModelChangedEvent, std::move(change.text));
  }

  // Asks the event loop to end the program with `code`; false when the
  // request cannot be delivered (the loop is no longer running).
  virtual bool request_exit(int code) = 0;

  // Releases the window and ends the process with `code` at once: the last
  // resort when request_exit cannot be delivered.
  [[noreturn]] virtual void exit_now(int code) = 0;

  // Hands a link (mailto:, https:) to the system's handler for its scheme;
  // the error is the system's reason. A window without an opener refuses.
  virtual base::Result<void, std::string> open_uri(std::string_view uri) {
    return base::Err("no program opens " + std::string(uri) + " here");
  }
};

}  // namespace vantorel::shell::commands
