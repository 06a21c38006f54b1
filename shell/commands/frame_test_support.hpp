#pragma once
// Shared by the command tests: a shell with a real store and kernel, a
// window that records events, and invocations whose answers land in the
// same ordered log, so a test sees whether an event came before its answer.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands::frame::testing {

// Events and answers in the order they happened.
struct Log {
  struct Entry {
    enum Kind { kEvent, kResolved, kRejected } kind;
    std::string name;  // the event's name; empty for answers
    std::string json;
  };

  void add(Entry e) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(e));
    changed.notify_all();
  }
  std::vector<Entry> copy() const {
    std::lock_guard lock(mutex);
    return entries;
  }
  std::vector<Entry> events() const {
    std::vector<Entry> out;
    for (auto& e : copy()) {
      if (e.kind == Entry::kEvent) out.push_back(e);
    }
    return out;
  }
  // Waits for the n-th answer (from 1) to arrive.
  Entry wait_answer(std::size_t n) {
    std::unique_lock lock(mutex);
    auto count = [&] {
      std::size_t k = 0;
      for (auto& e : entries) k += e.kind != Entry::kEvent;
      return k;
    };
    if (!changed.wait_for(lock, std::chrono::seconds(120), [&] { return count() >= n; })) {
      ADD_FAILURE() << "no answer in time";
      return {Entry::kRejected, "", "timeout"};
    }
    std::size_t k = 0;
    for (auto& e : entries) {
      if (e.kind != Entry::kEvent && ++k == n) return e;
    }
    return {};
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<Entry> entries;
};

class RecordingApp : public AppHandle {
 public:
  explicit RecordingApp(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  base::Result<void, std::string> emit(std::string_view event, std::string payload) override {
    log_->add({Log::Entry::kEvent, std::string(event), std::move(payload)});
    return {};
  }
  bool request_exit(int) override { return true; }
  [[noreturn]] void exit_now(int) override { std::abort(); }

 private:
  std::shared_ptr<Log> log_;
};

inline std::shared_ptr<const kernel::api::Kernel> shared_kernel() {
  static const auto kernel = kernel::adapter::make_kernel();
  return kernel;
}

struct CommandShell {
  CommandShell() {
    shell.app = std::make_shared<RecordingApp>(log);
    store = std::make_shared<core::document::ModelStore>(shared_kernel());
    shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
    shell.states.manage(access);
  }

  // Invokes the command and waits for its answer.
  Log::Entry call(const std::string& name, std::string_view payload_json) {
    invoke(name, payload_json);
    return log->wait_answer(++answers);
  }
  void invoke(const std::string& name, std::string_view payload_json) {
    auto l = log;
    Invocation inv{name, Payload{base::json::parse(payload_json).value()},
                   std::make_shared<Reply>([l](bool ok, std::string json) {
                     l->add({ok ? Log::Entry::kResolved : Log::Entry::kRejected, "", std::move(json)});
                   })};
    EXPECT_TRUE(dispatch(shell, std::move(inv))) << name;
  }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::shared_ptr<::vantorel::shell::files::PathAccess> access = std::make_shared<::vantorel::shell::files::PathAccess>();
  std::shared_ptr<core::document::ModelStore> store;
  Shell shell;
  std::size_t answers = 0;
};

inline base::json::Value parse(std::string_view text) { return base::json::parse(text).value(); }

// The keys of the object written at depth `depth` of `text` (1: the top
// level), in written order; parsed values sort their keys, so order checks
// read the text.
inline std::vector<std::string> written_keys(std::string_view text, int depth = 1) {
  std::vector<std::string> keys;
  int level = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (level == depth && end + 1 < text.size() && text[end + 1] == ':') {
        keys.emplace_back(text.substr(i + 1, end - i - 1));
      }
      i = end;
    } else if (c == '{' || c == '[') {
      ++level;
    } else if (c == '}' || c == ']') {
      --level;
    }
  }
  return keys;
}

}  // namespace vantorel::shell::commands::frame::testing
