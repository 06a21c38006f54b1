#pragma once
// Fixtures and loops shared by the benchmarks of the page's commands and of
// the control socket: the real kernel, a part of 500 features, a sketch of
// 300 entities, a shell whose window only counts what it is sent, and
// latency percentiles of timed round trips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/runtime.hpp"
#include "shell/commands/base/shell.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"

namespace vantorel::bench {

inline std::shared_ptr<const kernel::api::Kernel> shared_kernel() {
  static const auto k = kernel::adapter::make_kernel();
  return k;
}

[[noreturn]] inline void give_up(const std::string& why) {
  std::fprintf(stderr, "benchmark fixture failed: %s\n", why.c_str());
  std::exit(1);
}

// A part of `groups` groups of five primitive features, three bodies a
// group: a block with a notch cut and a step added, a pin (a cylinder in
// every tenth group, else a square bar) and a plate; group i sits at
// x = 20 i.
inline std::string part_text(int groups) {
  const auto num = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  std::string features;
  for (int i = 0; i < groups; ++i) {
    const std::string n = std::to_string(i);
    const std::string body = "\"b" + std::to_string(3 * i) + "\"";
    if (i > 0) features += ",";
    features += R"({"id":"box)" + n + R"(","type":"box","size":[12,10,8],"corner":[)" + num(20.0 * i) +
                R"(,0,0],"operation":"new"},)";
    features += R"({"id":"notch)" + n + R"(","type":"box","size":[3,12,2],"corner":[)" + num(20.0 * i + 7.5) +
                R"(,-1,-1],"operation":"cut","target":)" + body + "},";
    features += R"({"id":"step)" + n + R"(","type":"box","size":[4,4,4],"corner":[)" + num(20.0 * i + 10) +
                R"(,3,7],"operation":"add","target":)" + body + "},";
    if (i % 10 == 0) {
      features += R"({"id":"pin)" + n + R"(","type":"cylinder","radius":1,"height":20,"base":[)" +
                  num(20.0 * i + 5) + R"(,26,-5],"axis":"Z","operation":"new"},)";
    } else {
      features += R"({"id":"pin)" + n + R"(","type":"box","size":[2,2,20],"corner":[)" + num(20.0 * i + 4) +
                  R"(,25,-5],"operation":"new"},)";
    }
    features += R"({"id":"plate)" + n + R"(","type":"box","size":[6,3,1],"corner":[)" + num(20.0 * i + 9) +
                R"(,14,6],"operation":"new"})";
  }
  return R"({"schema":"vantorel.part/1","name":"p)" + std::to_string(5 * groups) + R"(","features":[)" + features + "]}";
}

// 500 features, 300 bodies.
inline std::string part_500_text() { return part_text(100); }

// A new open part of the store from a document text; its model id.
inline std::string open_part_text(core::document::ModelStore& store, const std::string& text) {
  auto value = base::json::parse(text);
  if (!value) give_up("the part text does not parse");
  auto made = core::document::new_part(store, std::nullopt, value.value());
  if (!made) give_up(made.error().message);
  return made.value().report.model_id;
}

// 75 undimensioned rectangles on a grid, drawn a little off: 300 lines held
// by coincident, horizontal and vertical constraints, as the "sketch"
// argument of solve_sketch.
inline std::string sketch_300_text() {
  std::string entities, constraints;
  const auto point = [](double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
  const auto line = [&](const std::string& id, double ax, double ay, double bx, double by) {
    if (!entities.empty()) entities += ",";
    entities += R"({"type":"line","id":")" + id + R"(","start":)" + point(ax, ay) + R"(,"end":)" + point(bx, by) + "}";
  };
  const auto constrain = [&](const char* type, const std::string& a, const std::string& b) {
    if (!constraints.empty()) constraints += ",";
    constraints += R"({"type":")" + std::string(type) + R"(","refs":[")" + a + R"(",")" + b + R"("]})";
  };
  for (int k = 0; k < 75; ++k) {
    const std::string p = "r" + std::to_string(k);
    const double x = 30.0 * (k % 15), y = 20.0 * (k / 15), e = 0.3 * ((k % 7) - 3) / 3.0;
    line(p + "a", x + e, y, x + 20, y + e);
    line(p + "b", x + 20 - e, y, x + 20, y + 10);
    line(p + "c", x + 20, y + 10 + e, x, y + 10);
    line(p + "d", x, y + 10 - e, x + e, y);
    constrain("coincident", p + "a.end", p + "b.start");
    constrain("coincident", p + "b.end", p + "c.start");
    constrain("coincident", p + "c.end", p + "d.start");
    constrain("coincident", p + "d.end", p + "a.start");
    constrain("horizontal", p + "a", p + "c");
    constrain("vertical", p + "b", p + "d");
  }
  return R"({"type":"sketch","id":"s300","plane":{"base":"XY"},"entities":[)" + entities + R"(],"constraints":[)" +
         constraints + "]}";
}

// Wall-clock samples of single round trips; p50 and p99 become counters in
// microseconds.
class Latencies {
 public:
  using Clock = std::chrono::steady_clock;
  void add(Clock::duration d) { samples_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  template <class F>
  auto time(F&& f) {
    const auto start = Clock::now();
    auto out = f();
    add(Clock::now() - start);
    return out;
  }
  void report(benchmark::State& state) {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    const auto at = [&](double q) {
      return samples_[std::min(samples_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples_.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
  }

 private:
  std::vector<double> samples_;
};

// A window that keeps only the count and the size of what it is sent, so a
// long run does not hold every event.
class CountingApp : public shell::commands::AppHandle {
 public:
  base::Result<void, std::string> emit(std::string_view, std::string payload) override {
    std::lock_guard lock(lock_);
    ++events_;
    last_bytes_ = payload.size();
    return {};
  }
  bool request_exit(int) override { return true; }
  [[noreturn]] void exit_now(int code) override { std::exit(code); }
  std::size_t events() const {
    std::lock_guard lock(lock_);
    return events_;
  }
  std::size_t last_event_bytes() const {
    std::lock_guard lock(lock_);
    return last_bytes_;
  }

 private:
  mutable std::mutex lock_;
  std::size_t events_ = 0;
  std::size_t last_bytes_ = 0;
};

// The page's side of the commands: the dispatcher on a real store with the
// real kernel, its own runtime, a counting window.
struct CommandBench {
  explicit CommandBench(std::size_t workers = 4) : runtime(std::make_unique<shell::commands::Runtime>(workers)) {
    shell.app = app;
    shell.runtime = runtime.get();
    shell.app_version = "0.0.0-bench";
    shell.states.manage(std::make_shared<shell::commands::VantorelState>(shell::commands::VantorelState{store}));
  }
  ~CommandBench() { runtime->shutdown(); }

  struct Answer {
    bool ok = false;
    std::string text;
  };
  // One command through the dispatcher, waited for.
  Answer call(const std::string& name, const std::string& payload) {
    struct Wait {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
      Answer answer;
    };
    auto w = std::make_shared<Wait>();
    auto value = base::json::parse(payload);
    if (!value) give_up("payload of " + name + " does not parse");
    const bool known = shell::commands::dispatch(
        shell, shell::commands::Invocation{name, shell::commands::Payload{std::move(value).value()},
                                           std::make_shared<shell::commands::Reply>([w](bool ok, std::string text) {
                                             std::lock_guard lock(w->m);
                                             w->answer = {ok, std::move(text)};
                                             w->done = true;
                                             w->cv.notify_all();
                                           })});
    if (!known) give_up("no command " + name);
    std::unique_lock lock(w->m);
    w->cv.wait(lock, [&] { return w->done; });
    return std::move(w->answer);
  }
  // As call, but a refusal ends the program with its text.
  Answer must(const std::string& name, const std::string& payload) {
    Answer a = call(name, payload);
    if (!a.ok) give_up(name + " refused: " + a.text);
    return a;
  }

  std::unique_ptr<shell::commands::Runtime> runtime;
  std::shared_ptr<CountingApp> app = std::make_shared<CountingApp>();
  std::shared_ptr<core::document::ModelStore> store = std::make_shared<core::document::ModelStore>(shared_kernel());
  shell::commands::Shell shell;
};

}  // namespace vantorel::bench
