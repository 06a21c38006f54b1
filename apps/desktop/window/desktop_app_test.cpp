// The window under a virtual X server: closing "main" asks the close guard,
// which holds the close while the page is ready and lets it pass before; a
// termination signal reaches the program once, the next one ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "apps/desktop/window/desktop_app_impl.hpp"
#include "shell/commands/app/close_guard.hpp"
#include "shell/commands/base/states.hpp"

namespace vantorel::apps::desktop::config {
const AssetTable& fixture_assets();
}

namespace vantorel::apps::desktop::window {
namespace {

namespace commands = shell::commands;
using namespace std::chrono_literals;

// Runs the main loop until `done` holds or the time is up.
template <class F>
bool spin_until(F done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Js {
  bool finished = false;
  std::string result;
};

// Evaluates `script` in the page and waits for its value as text.
std::string evaluate(WebKitWebView* view, const std::string& script) {
  Js js;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Js*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v != nullptr) {
          char* s = jsc_value_to_string(v);
          out->result = s ? s : "";
          g_free(s);
          g_object_unref(v);
        } else {
          out->result = std::string("error: ") + (error ? error->message : "");
        }
        if (error) g_error_free(error);
        out->finished = true;
      },
      &js);
  spin_until([&] { return js.finished; });
  return js.result;
}

class WindowClose : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = config::build_generated_context();
    shell_.states.manage(std::make_shared<commands::UiBridge>());
    shell_.states.manage(std::make_shared<commands::CloseGuard>());
    app_ = std::static_pointer_cast<DesktopAppGtk>(
        DesktopApp::create(WindowContent{&config_, &config::fixture_assets(), host_script()}, WindowOptions{}));
    shell_.app = app_;
    app_->attach_shell(&shell_);
    app_->open_window(WindowEvents{
        .close_requested = [this] { return commands::emit_close_requested(shell_); },
        .files_dropped = nullptr,
        .closed = [this] { closed_ = true; },
        .page_ended = nullptr,
        .changes_paused = nullptr,
    });
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(app_->web_view()); }));
    // The host script is in the page: the close event has a listener there.
    ASSERT_EQ(evaluate(app_->web_view(),
                       "window.__closeSeen = 0; window.__VANTOREL_HOST__.listen('vantorel://close-requested', "
                       "() => { window.__closeSeen += 1; }); typeof window.__VANTOREL_HOST__"),
              "object");
  }
  void TearDown() override {
    shell_.app.reset();
    app_.reset();
  }

  config::AppConfig config_;
  commands::Shell shell_;
  std::shared_ptr<DesktopAppGtk> app_;
  bool closed_ = false;
};

TEST_F(WindowClose, ClosesAtOnceWhileThePageIsNotReady) {
  gtk_window_close(app_->gtk_window());
  EXPECT_TRUE(spin_until([&] { return closed_; }));
  EXPECT_EQ(app_->gtk_window(), nullptr);
  EXPECT_FALSE(shell_.states.get<commands::CloseGuard>()->requested_at().has_value());
}

TEST_F(WindowClose, IsHeldOnceThePageIsReadyAndThePageIsAsked) {
  shell_.states.get<commands::UiBridge>()->mark_ready();
  gtk_window_close(app_->gtk_window());
  ASSERT_TRUE(spin_until([&] { return evaluate(app_->web_view(), "window.__closeSeen") == "1"; }));
  EXPECT_FALSE(closed_);
  ASSERT_NE(app_->gtk_window(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(app_->gtk_window())));
  EXPECT_TRUE(shell_.states.get<commands::CloseGuard>()->requested_at().has_value());
  // The page confirms: the next close passes.
  shell_.states.get<commands::CloseGuard>()->confirm();
  gtk_window_close(app_->gtk_window());
  EXPECT_TRUE(spin_until([&] { return closed_; }));
}

bool default_action(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

class TerminationSignal : public WindowClose, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignal, IsTheProgramsOnceAndAnyLaterOneEndsItAtOnce) {
  std::vector<int> heard;
  app_->on_termination_signal([&](int signal) { heard.push_back(signal); });
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int s : signals) EXPECT_FALSE(default_action(s)) << s;
  ASSERT_EQ(::raise(GetParam()), 0);
  ASSERT_TRUE(spin_until([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<int>{GetParam()});
  // The exit runs outside the loop, where a signal taken by the program would
  // wait unheard: each of them has its default end again.
  for (int s : signals) EXPECT_TRUE(default_action(s)) << s;
}

INSTANTIATE_TEST_SUITE_P(Each, TerminationSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
}  // namespace vantorel::apps::desktop::window

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
