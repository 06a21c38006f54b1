// How soon the real window's viewport shows a new revision of the 96-hole
// grid (a 300 x 200 x 10 plate, one hole Ø4 patterned 12 x 8 at the
// parameters dx and dy): the page edits dx, as Drive > Parameters does, and
// times from the revision's arrival (the shell's model-changed event leaving
// for the window; the page's handling of it and its request of the mesh
// count) to the body of the new mesh in the scene ("adopt_ms") and to the
// first frame drawn with it, rasterized ("drawn_ms"), medians over the
// edits, with the 90th percentile of the latter and the share of edits drawn
// later than 0.2 s. On the way there it notes when the page asks for the
// mesh, when the answer's first bytes are in and when its last are
// ("asked_ms", "first_byte_ms", "last_byte_ms", medians; the 90th
// percentile of the last), and how long the first frame took once the body
// was in the scene ("frame_ms", median and 90th percentile), in its parts:
// the wait for the draw ("draw_wait_ms"), the page's draw itself, the scene
// walked and its commands issued ("draw_issue_ms"), and the rasterizer
// finishing them ("raster_ms"), medians. A frame drawn
// is not yet a frame seen: the display shows the canvas as it is when the
// page's next rendering update takes it, so the time that counts is when the
// screen's pixels over the viewport change ("shown_ms", median, 90th
// percentile and the share of edits shown later than 0.2 s), read from the
// display itself by a thread with its own connection to it; the display's
// take of the drawn frame is "display_take_ms" (median). The edits are
// made as the user makes them, dx typed into Drive > Parameters and Enter
// pressed, and the "enter_" rows time the whole way from that key: to the
// revision's announcement, to the frame drawn and to the frame shown,
// beside the regeneration's own time that the revision reports ("regen_ms"). An edit shown
// later than 0.2 s has its steps printed. The shell is the program's own with its mesh
// answerer, and WebKit here runs on the allocator it runs on in the
// program; the frame's own cost is the display's (under Xvfb, a software
// rasterizer). Times on both sides are the wall clock's, in milliseconds.
//
// Needs a display; without one it starts itself again under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"
#include "bench/desktop/page_window.hpp"
#include "bench/desktop/screen_watch.hpp"
#include "shell/commands/events/model_changed.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"

namespace {

namespace window = vantorel::apps::desktop::window;
namespace config = vantorel::apps::desktop::config;
namespace commands = vantorel::shell::commands;
namespace json = vantorel::base::json;

using vantorel::bench::page::call;
using vantorel::bench::page::spin_until;

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The window as the shell sees it, noting when each model-changed event
// leaves the shell.
class AnnouncingWindow final : public commands::AppHandle {
 public:
  explicit AnnouncingWindow(std::shared_ptr<commands::AppHandle> window) : window_(std::move(window)) {}
  vantorel::base::Result<void, std::string> emit(std::string_view event, std::string payload) override {
    if (event == commands::kModelChangedEvent) announce(payload);
    return window_->emit(event, std::move(payload));
  }
  vantorel::base::Result<void, std::string> emit_model_change(
      commands::ModelChange change) override {
    announce(change.text);
    return window_->emit_model_change(std::move(change));
  }
  bool request_exit(int code) override { return window_->request_exit(code); }
  [[noreturn]] void exit_now(int code) override {
    window_->exit_now(code);
    std::abort();
  }
  vantorel::base::Result<void, std::string> open_uri(std::string_view uri) override { return window_->open_uri(uri); }

  // The first announcement at or after `ms`, or none.
  std::optional<double> first_from(double ms) const {
    std::lock_guard lock(mutex_);
    for (const auto& [t, regen] : announced_) {
      if (t >= ms) return t;
    }
    return std::nullopt;
  }
  // The regeneration time the first announcement at or after `ms` reports.
  std::optional<double> regen_from(double ms) const {
    std::lock_guard lock(mutex_);
    for (const auto& [t, regen] : announced_) {
      if (t >= ms) return regen;
    }
    return std::nullopt;
  }

 private:
  void announce(const std::string& payload) {
    const double at = wall_ms();
    // The regeneration's own time, as the event's report gives it per feature.
    std::optional<double> regen;
    if (auto parsed = json::parse(payload); parsed) {
      const json::Value* report =
          parsed.value().is_object() ? parsed.value().find("report") : nullptr;
      const json::Value* features =
          report != nullptr && report->is_object() ? report->find("features") : nullptr;
      if (features != nullptr && features->is_array()) {
        double sum = 0;
        for (const json::Value& f : features->as_array()) {
          const json::Value* ms = f.is_object() ? f.find("ms") : nullptr;
          if (ms != nullptr && ms->is_number()) sum += ms->as_number().as_f64();
        }
        regen = sum;
      }
    }
    std::lock_guard lock(mutex_);
    announced_.push_back({at, regen});
  }

  std::shared_ptr<commands::AppHandle> window_;
  mutable std::mutex mutex_;
  std::vector<std::pair<double, std::optional<double>>> announced_;
};

struct Window {
  config::AppConfig config = config::build_generated_context();
  commands::Shell& shell = *new commands::Shell();
  std::shared_ptr<window::DesktopAppGtk> app;
  std::shared_ptr<AnnouncingWindow> announcer;

  Window() {
    app = vantorel::bench::page::shell_window(config, shell);
    announcer = std::make_shared<AnnouncingWindow>(app);
    shell.app = announcer;
    app->set_kmesh_handler(commands::kmesh::make_kmesh_handler(shell));
    app->open_window(window::WindowEvents{});
    spin_until([&] { return !webkit_web_view_is_loading(app->web_view()); });
  }

  // The middle half of the viewport's canvas on the screen, watched.
  std::unique_ptr<vantorel::bench::page::ScreenWatch> watch_viewport() {
    const std::string rect = call(app->web_view(), R"JS(
      const end = performance.now() + 120000;
      while (!window.vantorel && performance.now() < end) await new Promise((r) => setTimeout(r, 20));
      const r = window.vantorel.renderer.domElement.getBoundingClientRect();
      return JSON.stringify([r.left, r.top, r.width, r.height]);)JS");
    auto parsed = json::parse(rect);
    if (!parsed || !parsed.value().is_array() || parsed.value().as_array().size() != 4) return nullptr;
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = parsed.value().as_array()[static_cast<std::size_t>(i)].as_number().as_f64();
    int left = 0, top = 0, inside_x = 0, inside_y = 0;
    GtkWidget* view = GTK_WIDGET(app->web_view());
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(view)), &left, &top);
    gtk_widget_translate_coordinates(view, gtk_widget_get_toplevel(view), 0, 0, &inside_x, &inside_y);
    const auto at = [](double v) { return static_cast<int>(std::lround(v)); };
    return std::make_unique<vantorel::bench::page::ScreenWatch>(left + inside_x + at(r[0] + r[2] / 4), top + inside_y + at(r[1] + r[3] / 4),
                                         at(r[2] / 2), at(r[3] / 2));
  }
};

// The page's part of the run: the grid made through the host, then `edits`
// changes of dx, each with the wall-clock times of its request, of the body
// in the scene and of the frame after it.
constexpr const char* kScenario = R"JS(
const host = window.__VANTOREL_HOST__;
const until = async (done, what) => {
  const end = performance.now() + 120000;
  while (!done()) {
    if (performance.now() > end) throw new Error('no ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
};
await until(() => window.vantorel, 'viewport');
const v = window.vantorel;
const made = await host.invoke('new_part', { name: 'Grid' });
const model = made.summary?.modelId ?? made.modelId;
const hole = { id: 'h', type: 'hole', plane: { base: 'XY', offset: 10 }, points: [[10, 10]], diameter: 4, through: true };
const ops = [
  { op: 'set_parameter', name: 'dx', value: 20 }, { op: 'set_parameter', name: 'dy', value: 20 },
  { op: 'add_feature', feature: { id: 'plate', type: 'box', size: [300, 200, 10], corner: [0, 0, 0] } },
  { op: 'add_feature', feature: hole },
  { op: 'add_feature', feature: { id: 'row', type: 'linear_pattern', features: ['h'], direction: [1, 0, 0], count: 12, spacing: 'dx' } },
  { op: 'add_feature', feature: { id: 'grid', type: 'linear_pattern', features: ['row'], direction: [0, 1, 0], count: 8, spacing: 'dy' } },
];
const wall = () => performance.timeOrigin + performance.now();
let asked = null;
let changed = null;
let painted = null;
let reading = {};
const note = (k) => { if (asked !== null && reading[k] === undefined) reading[k] = wall(); };
// The mesh's way over the scheme: the request, its first bytes, its last.
const fetchMesh = window.fetch;
window.fetch = async function (url, ...rest) {
  if (!String(url).startsWith('kmesh:')) return fetchMesh.call(this, url, ...rest);
  note('requested');
  const reply = await fetchMesh.call(this, url, ...rest);
  note('firstByte');
  const body = reply.arrayBuffer.bind(reply);
  reply.arrayBuffer = () => body().then((bytes) => (note('lastByte'), bytes));
  return reply;
};
v.on('bodieschange', () => { if (asked !== null) changed = wall(); });
// The first frame drawn with the new body: the end of the view's next draw,
// once the rasterizer has finished it.
const gl = v.renderer.getContext();
const draw = v.renderNow;
v.renderNow = function () {
  const begun = wall();
  draw.call(this);
  if (changed === null || painted !== null) return;
  const issued = wall();
  gl.finish();
  painted = wall();
  reading.drawBegun = begun;
  reading.drawIssued = issued;
};
const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
const shown = () => v.bodyIds().some((k) => k.startsWith(model + '/')) && painted !== null;
asked = wall();
let answer = await host.invoke('apply_operations', { modelId: model, ops });
await until(() => shown(), 'first mesh');
await frame();
const triangles = v.getStats(model).triangles;
// Drive > Parameters as the user has it: the panel opened from the history,
// dx typed into its field and Enter pressed.
const find = (selector) => document.querySelector(selector);
// (A later row finds the panel open still.)
const opener = '[aria-label="Open parameters panel (sliders)"]';
await until(() => find(opener) || find('[aria-label="dx value"]'), 'parameters button');
if (!find('[aria-label="dx value"]')) find(opener).click();
await until(() => find('[aria-label="dx value"]'), 'dx field');
const typeInto = (input, text) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const edits = [];
for (let i = 1; i <= EDITS; i++) {
  await new Promise((r) => setTimeout(r, 300));
  changed = null;
  painted = null;
  reading = {};
  const field = find('[aria-label="dx value"]');
  typeInto(field, String(20 + (i % 3)));
  await frame();
  asked = wall();
  field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await until(() => shown(), 'mesh of edit ' + i);
  edits.push({ asked, changed, painted, ...reading });
}
// The display takes the last frame after this returns: time for it to.
await new Promise((r) => setTimeout(r, 1000));
return JSON.stringify({ triangles, edits });
)JS";

// The value below which the share `q` of the values lies (the nearest rank).
double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double share_over(const std::vector<double>& values, double limit) {
  const auto over = std::count_if(values.begin(), values.end(), [&](double v) { return v > limit; });
  return static_cast<double>(over) / static_cast<double>(values.size());
}

void BM_WindowGridEditShown(benchmark::State& state) {
  static Window* w = new Window();
  static std::unique_ptr<vantorel::bench::page::ScreenWatch> screen = w->watch_viewport();
  if (!screen) {
    state.SkipWithError("the viewport's place on the screen is unknown");
    return;
  }
  const int edits = static_cast<int>(state.range(0));
  std::string script = kScenario;
  script.replace(script.find("EDITS"), 5, std::to_string(edits));
  for (auto _ : state) {
    // The machine as loaded as the row asks: that many threads spinning
    // beside the window for the whole run.
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (std::int64_t i = 0; i < state.range(1); ++i)
      busy.emplace_back([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
      });
    const std::string out = call(w->app->web_view(), script);
    stop = true;
    for (std::thread& t : busy) t.join();
    auto parsed = json::parse(out);
    if (!parsed || !parsed.value().is_object() || !parsed.value().find("edits")) {
      state.SkipWithError(out.substr(0, 300).c_str());
      return;
    }
    std::vector<double> adopt, drawn, frame, shown, requested, first_byte, last_byte;
    // The frame's parts: the wait from the body in the scene to the draw,
    // the page's own draw (the scene walked, the commands issued), the
    // rasterizer finishing them, and the display's take of the canvas.
    std::vector<double> draw_wait, draw_issue, raster, display_take;
    // The same edit's way from Enter: the shell's answer, the revision's
    // announcement, the frame drawn and the frame on the screen, with the
    // regeneration's own time as the answer's report gives it.
    std::vector<double> enter_revision, enter_drawn, enter_shown, regen;
    for (const auto& edit : parsed.value().find("edits")->as_array()) {
      const auto at = [&](const char* key) { return edit.find(key)->as_number().as_f64(); };
      const auto arrived = w->announcer->first_from(at("asked"));
      if (!arrived) {
        state.SkipWithError("an edit's revision was never announced");
        return;
      }
      if (!edit.find("requested") || !edit.find("firstByte") || !edit.find("lastByte")) {
        state.SkipWithError("an edit's mesh did not come over the mesh scheme");
        return;
      }
      requested.push_back(at("requested") - *arrived);
      first_byte.push_back(at("firstByte") - *arrived);
      last_byte.push_back(at("lastByte") - *arrived);
      adopt.push_back(at("changed") - *arrived);
      drawn.push_back(at("painted") - *arrived);
      frame.push_back(at("painted") - at("changed"));
      const auto seen = screen->first_from(at("changed"));
      if (!seen) {
        state.SkipWithError("an edit's revision never reached the screen");
        return;
      }
      shown.push_back(*seen - *arrived);
      if (edit.find("drawBegun") && edit.find("drawIssued")) {
        draw_wait.push_back(at("drawBegun") - at("changed"));
        draw_issue.push_back(at("drawIssued") - at("drawBegun"));
        raster.push_back(at("painted") - at("drawIssued"));
      }
      display_take.push_back(*seen - at("painted"));
      if (const auto ms = w->announcer->regen_from(at("asked"))) regen.push_back(*ms);
      enter_revision.push_back(*arrived - at("asked"));
      enter_drawn.push_back(at("painted") - at("asked"));
      enter_shown.push_back(*seen - at("asked"));
      // A late edit's way, step by step, to tell which of them was late.
      if (shown.back() > 200) {
        std::fprintf(stderr,
                     "late edit: asked %.1f, first bytes %.1f, last bytes %.1f, in the scene %.1f, "
                     "drawn %.1f "
                     "(the page's draw %.1f), shown %.1f ms\n",
                     requested.back(), first_byte.back(), last_byte.back(), adopt.back(),
                     drawn.back(), draw_issue.empty() ? 0.0 : draw_issue.back(), shown.back());
      }
    }
    state.counters["triangles"] = parsed.value().find("triangles")->as_number().as_f64();
    state.counters["asked_ms"] = quantile(requested, 0.5);
    state.counters["first_byte_ms"] = quantile(first_byte, 0.5);
    state.counters["last_byte_ms"] = quantile(last_byte, 0.5);
    state.counters["last_byte_p90_ms"] = quantile(last_byte, 0.9);
    state.counters["adopt_ms"] = quantile(adopt, 0.5);
    state.counters["frame_ms"] = quantile(frame, 0.5);
    state.counters["frame_p90_ms"] = quantile(frame, 0.9);
    if (!draw_issue.empty()) {
      state.counters["draw_wait_ms"] = quantile(draw_wait, 0.5);
      state.counters["draw_issue_ms"] = quantile(draw_issue, 0.5);
      state.counters["raster_ms"] = quantile(raster, 0.5);
    }
    state.counters["display_take_ms"] = quantile(display_take, 0.5);
    state.counters["drawn_ms"] = quantile(drawn, 0.5);
    state.counters["drawn_p90_ms"] = quantile(drawn, 0.9);
    state.counters["drawn_over_200ms"] = share_over(drawn, 200);
    state.counters["shown_ms"] = quantile(shown, 0.5);
    state.counters["shown_p90_ms"] = quantile(shown, 0.9);
    // The edits shown later than the 0.2 s a revision of a part this size
    // may take to reach the screen.
    state.counters["shown_over_200ms"] = share_over(shown, 200);
    // From Enter in Drive > Parameters: the revision, the frame drawn and
    // shown (medians; the 90th percentile of the frame shown), and the
    // regeneration the revision's report gives.
    state.counters["enter_revision_ms"] = quantile(enter_revision, 0.5);
    state.counters["enter_drawn_ms"] = quantile(enter_drawn, 0.5);
    state.counters["enter_shown_ms"] = quantile(enter_shown, 0.5);
    state.counters["enter_shown_p90_ms"] = quantile(enter_shown, 0.9);
    if (!regen.empty()) state.counters["regen_ms"] = quantile(regen, 0.5);
  }
}
// Rows: 15 edits on the machine as it is, and with 38 threads spinning
// beside the window (a load of about 38 on a quiet machine).
BENCHMARK(BM_WindowGridEditShown)
    ->ArgNames({"edits", "busy"})
    ->Args({15, 0})
    ->Args({15, 38})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return vantorel::bench::page::run_in_display(argc, argv, "grid_adoption_bench"); }
