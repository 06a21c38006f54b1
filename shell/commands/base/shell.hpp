#pragma once
// Shell: what every command reaches besides its arguments: the managed
// states, the window, the asynchronous runtime and the program's identity.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/commands/base/app_handle.hpp"
#include "shell/commands/base/runtime.hpp"
#include "shell/commands/base/state_map.hpp"

namespace vantorel::shell::commands {

struct Shell {
  StateMap states;
  std::shared_ptr<AppHandle> app;
  Runtime* runtime = nullptr;  // nullptr: Runtime::global()
  std::string app_version;     // the program's version text
  std::string product_name;    // the program's name as its package gives it
  std::string build_commit;    // the source revision the build was made from
  std::string build_date;      // the build's date, year-month-day
  std::string support_email;   // where contact_support writes to
  // The control server's count of connected clients; empty function or
  // none while the server is not running.
  std::function<std::optional<std::size_t>()> control_clients;

  Runtime& async_runtime() const { return runtime ? *runtime : Runtime::global(); }
};

}  // namespace vantorel::shell::commands
