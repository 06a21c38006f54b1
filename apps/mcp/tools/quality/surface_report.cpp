#include "apps/mcp/tools/quality/surface_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "apps/mcp/control/one_shot.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "base/json/spelling.hpp"
#include "base/json/writer.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;
namespace fs = std::filesystem;

namespace {

// Every report of this tool begins with these bytes: the reply is an
// object whose first key in byte order is "edges".
constexpr std::string_view kReportStart = "{\n  \"edges\": [";
// The report text starts in a buffer with room for this many bytes.
constexpr std::size_t kInitialReportBuffer = 128;
// Threads of the blocking pool: report writes are rare and short.
constexpr std::size_t kBlockingThreads = 2;

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

std::string shown(const std::string& path) { return base::lossy_utf8(path); }

bool has_json_extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last == "..") return false;
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = last.substr(dot + 1);
  if (ext.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((ext[i] | 0x20) != "json"[i]) return false;
  }
  return true;
}

// Whether the regular file at `path` begins as a report does. Opened
// without blocking, so a FIFO planted there cannot stall the call.
bool holds_a_report(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool report = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char head[kReportStart.size()];
    std::size_t got = 0;
    while (got < sizeof head) {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    report = std::string_view(head, got) == kReportStart;
  }
  ::close(fd);
  return report;
}

// Closes the slot when a job is dropped without running (the pool stopped
// at exit), so the waiting call ends instead of hanging.
struct JobSlot {
  std::shared_ptr<control::OneShot<ReportOutcome>> slot;
  ~JobSlot() {
    if (slot) slot->close();
  }
  JobSlot(std::shared_ptr<control::OneShot<ReportOutcome>> s) : slot(std::move(s)) {}
  JobSlot(JobSlot&& other) noexcept : slot(std::move(other.slot)) {}
  JobSlot(const JobSlot&) = delete;
};

asio::thread_pool& blocking_pool() {
  // Destroyed at exit after joining: a running write still finishes.
  static asio::thread_pool pool(kBlockingThreads);
  return pool;
}

}  // namespace

std::string surface_report_text(const json::Value& reply) {
  std::string buffer;
  buffer.reserve(kInitialReportBuffer);
  json::Writer w(json::WriteOptions{true, &json::append_plain_float}, std::move(buffer));
  w.value(reply);
  return std::move(w).text();
}

ReportOutcome check_report_target(const std::string& path) {
  if (!has_json_extension(path)) return base::Err(bad_request("report_path must end in .json"));
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return base::Err(bad_request("report_path is a directory; give a file path ending in .json"));
  if (fs::exists(fs::symlink_status(path, ec)) && !holds_a_report(path)) {
    return base::Err(
        bad_request("report_path names an existing file that is not a surface report; choose a new file name"));
  }
  return {};
}

ReportOutcome write_surface_report(const std::string& path, std::string_view bytes, const base::FileCalls& calls) {
  const fs::path target(path);
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::Err(bad_request("cannot create " + shown(folder.string()) + ": " + os_error_text(ec.value())));
  }
  const auto failure = base::write_file_atomically(calls, target, bytes, base::FailedTemporary::kRemove);
  if (!failure) return {};
  return base::Err(bad_request("cannot write " + shown(path) + ": " +
                               (failure->stalled ? std::string("failed to write whole buffer") : os_error_text(failure->error))));
}

asio::awaitable<ReportOutcome> run_surface_report_job(std::string path, std::string bytes) {
  auto slot = std::make_shared<control::OneShot<ReportOutcome>>();
  asio::post(blocking_pool(), [job = JobSlot(slot), path = std::move(path), bytes = std::move(bytes)]() mutable {
    ReportOutcome outcome = [&]() -> ReportOutcome {
      try {
        return write_surface_report(path, bytes);
      } catch (const std::exception& e) {
        return base::Err(bad_request(std::string("report writer failed: ") + e.what()));
      }
    }();
    // The text is freed as soon as the write has ended.
    std::string().swap(bytes);
    job.slot->fill(std::move(outcome));
  });
  const control::WaitEnd end = co_await slot->wait();
  if (end != control::WaitEnd::kValue) {
    co_return base::Err(bad_request("report writer failed: the write job was stopped before it ran"));
  }
  co_return slot->take();
}

}  // namespace vantorel::apps::mcp::tools
