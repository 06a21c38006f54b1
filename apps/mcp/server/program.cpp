/*
 * Runs the process from arguments to exit code. program_main() settles arguments and profile
 * first, so help and usage errors end before a sink or a worker thread exists; then it installs
 * the sink, starts the runtime and calls run_server(), which builds the control client, the tools
 * and the server. serve_stdio() blocks the calling thread while the two workers run the
 * asynchronous work. A server failure arrives as a Result or as an exception, and both lead to
 * exit code 1.
 */
#include "apps/mcp/server/program.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "apps/mcp/control/control_file.hpp"
#include "apps/mcp/control/log.hpp"
#include "apps/mcp/control/text.hpp"
#include "apps/mcp/server/logger.hpp"
#include "apps/mcp/server/session.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::server {

using control::Level;

namespace {

// write() may take part of the text, so the loop goes on from the bytes done. An error or a zero
// return drops the rest without a report.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The runtime: exactly two worker threads.
class Runtime {
 public:
  // The guard counts as outstanding work; without it run() would return at once on an idle context
  // and the workers would be gone before the first task.
  Runtime() : guard_(io_.get_executor()) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~Runtime() {
    guard_.reset();
    // stop() makes run() return even with handlers still queued. The threads must be joined before
    // io_ is destroyed, since they run on it.
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  asio::io_context& io() { return io_; }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

base::Result<void, std::string> run_server(Runtime& runtime, ToolProfile profile, const ToolFactory& tools,
                                           const control::ControlTimings& timings,
                                           std::shared_ptr<const ResourceCatalogue> resources) {
  const bool autolaunch = autolaunch_from_environment(std::getenv("VANTOREL_MCP_AUTOLAUNCH"));
  const auto location = control::control_file_location();
  auto client = std::make_shared<control::ControlClient>(runtime.io().get_executor(), location, autolaunch, timings);
  if (!resources) resources = std::make_shared<NoResources>();
  McpServer server(client, tools(client, profile), std::move(resources), profile);
  control::log(Level::kInfo, control::kTargetMain, "vantorel-mcp starting on stdio",
               {{"version", std::string(control::kServerVersion)},
                {"profile", std::string(profile_name(profile))},
                {"control_file", location ? base::lossy_utf8(location->native()) : std::string("<none>"), false}});
  auto served = serve_stdio(server, runtime.io(), STDIN_FILENO, STDOUT_FILENO);
  if (!served) return served;
  control::log(Level::kInfo, control::kTargetMain, "MCP client disconnected; exiting");
  return {};
}

}  // namespace

bool autolaunch_from_environment(const char* value) {
  // Unset or malformed text means no autolaunch; the UTF-8 check comes before trim_unicode() sees
  // the value.
  if (value == nullptr || !base::is_valid_utf8(value)) return false;
  const std::string_view v = control::trim_unicode(value);
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

int program_main(int argc, char** argv, const ToolFactory& tools, control::ControlTimings timings,
                 std::shared_ptr<const ResourceCatalogue> resources) {
  // A gone client makes writes fail with EPIPE instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  // Leaves out the program name; with argc 0 the range is empty rather than starting past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine cl = scan_arguments(args, control::control_file_path());
  if (cl.action == CommandLine::Action::kExit) {
    write_all(STDOUT_FILENO, cl.out);
    write_all(STDERR_FILENO, cl.err);
    return cl.exit_code;
  }
  const ProfileChoice choice = resolve_profile(cl.profile_value, std::getenv("VANTOREL_MCP_PROFILE"));
  if (!choice.profile) {
    write_all(STDERR_FILENO, choice.error);
    return 2;
  }
  // Static, so that the pointer handed to the log stays valid after this function returns.
  static StderrLog sink(LogFilter::from_environment(std::getenv("VANTOREL_MCP_LOG")));
  control::install_log_sink(&sink);
  if (choice.warning) control::log(Level::kWarn, control::kTargetProfile, *choice.warning);

  // Optional, so that the start can fail in a try block of its own while the object outlives that
  // block.
  std::optional<Runtime> runtime;
  try {
    runtime.emplace();
  } catch (const std::exception& e) {
    write_all(STDERR_FILENO, std::string("vantorel-mcp: cannot start async runtime: ") + e.what() + "\n");
    return 1;
  }
  int code = 0;
  try {
    auto served = run_server(*runtime, *choice.profile, tools, timings, std::move(resources));
    if (!served) {
      control::log(Level::kError, control::kTargetMain, "vantorel-mcp stopped with an error: " + served.error());
      code = 1;
    }
  } catch (const std::exception& e) {
    control::log(Level::kError, control::kTargetMain, std::string("vantorel-mcp stopped with an error: ") + e.what());
    code = 1;
  }
  runtime.reset();
  return code;
}

}  // namespace vantorel::apps::mcp::server
