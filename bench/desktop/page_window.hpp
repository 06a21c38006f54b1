// The pieces the in-process window benchmarks share: the toolkit's loop run
// until a condition holds, a function body run in the page, and the start
// under xvfb-run where there is no display.
#pragma once

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/desktop/run/allocator.hpp"
#include "apps/desktop/run/page_painting.hpp"
#include "apps/desktop/window/desktop_app_impl.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::bench::page {

// The program's states in a shell of its own and the embedded page's
// window attached to it; the caller installs the mesh answerer and opens
// the window.
inline std::shared_ptr<apps::desktop::window::DesktopAppGtk> shell_window(const apps::desktop::config::AppConfig& config,
                                                                          shell::commands::Shell& shell) {
  namespace commands = shell::commands;
  namespace window = apps::desktop::window;
  shell.states.manage(std::make_shared<commands::VantorelState>(
      commands::VantorelState{std::make_shared<core::document::ModelStore>(kernel::adapter::make_kernel())}));
  shell.states.manage(std::make_shared<commands::UiBridge>());
  shell.states.manage(std::make_shared<commands::CloseGuard>());
  shell.states.manage(std::make_shared<shell::files::PathAccess>());
  shell.app_version = config.identity.version;
  auto app = std::static_pointer_cast<window::DesktopAppGtk>(window::DesktopApp::create(
      window::WindowContent{&config, &apps::desktop::config::embedded_assets(), window::host_script()},
      window::WindowOptions{}));
  shell.app = app;
  app->attach_shell(&shell);
  return app;
}

template <class F>
void spin_until(F done) {
  while (!done()) gtk_main_iteration_do(TRUE);
}

// Runs an async function body in the page and answers its value as text
// ("error: …" when it throws).
inline std::string call(WebKitWebView* view, const std::string& body) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v != nullptr) {
          char* s = jsc_value_to_string(v);
          o->text = s ? s : "";
          g_free(s);
          g_object_unref(v);
        } else {
          o->text = std::string("error: ") + (error ? error->message : "");
        }
        if (error) g_error_free(error);
        o->done = true;
      },
      &out);
  spin_until([&] { return out.done; });
  return out.text;
}

// Runs the benchmarks in a display: without one, this program starts again
// under xvfb-run (on a screen larger than the window's smallest size).
inline int run_in_display(int argc, char** argv, const char* name) {
  // The program's own start, so WebKit here uses the allocator it uses there.
  vantorel::apps::desktop::run::start_on_system_allocator(argv);
  // And paints its page as the program does, on one GPU painting thread.
  vantorel::apps::desktop::run::paint_page_on_one_thread();
  if (std::getenv("DISPLAY") == nullptr && access("/usr/bin/xvfb-run", X_OK) == 0) {
    std::vector<char*> again = {const_cast<char*>("/usr/bin/xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1600x1000x24")};
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      again.push_back(self);
      for (int i = 1; i < argc; ++i) again.push_back(argv[i]);
      again.push_back(nullptr);
      execv(again[0], again.data());
    }
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s needs a display (or xvfb-run)\n", name);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantorel::bench::page
