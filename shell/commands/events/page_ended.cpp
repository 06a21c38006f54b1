#include "shell/commands/events/page_ended.hpp"

#include "shell/commands/states.hpp"

namespace vantorel::shell::commands {

bool PageRestarts::reload_now(Clock::time_point now) {
  if (last_reload_ && now - *last_reload_ < kSecondEndWindow) return false;
  last_reload_ = now;
  return true;
}

PageEnded on_page_ended(Shell& shell, PageRestarts& restarts, std::string_view reason,
                        PageRestarts::Clock::time_point now) {
  PageEnded out;
  out.reload = restarts.reload_now(now);
  if (auto bridge = shell.states.get<UiBridge>()) {
    bridge->mark_gone(ControlError{"ui_unavailable",
                                   out.reload ? "the Vantorel window's view stopped; it is being restarted"
                                              : "the Vantorel window's view stopped and was not restarted",
                                   {}, {}, {}});
  }
  // Without a page nobody is asked at a close, so work kept now must outlive
  // an exit unless a reloaded page takes the models back.
  out.kept = files::keep_all_unsaved_work(shell, !out.reload);
  out.line = "[window] the page's process ended (" + std::string(reason) + "); " +
             std::to_string(out.kept.kept.size()) + " model(s) with unsaved changes kept for recovery; " +
             (out.reload ? "reloading the page" : "it ended again within a minute of its reload, so it is not reloaded");
  for (const auto& failure : out.kept.failures) out.line += "\n[window] cannot keep " + failure;
  return out;
}

std::string page_not_restarted_html() {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vantorel</title></head>"
         "<body style=\"font:15px sans-serif;margin:48px;color:#222\"><h2>The view stopped again</h2>"
         "<p>The view stopped unexpectedly twice within a minute, so it was not restarted again.</p>"
         "<p>Your models are still open in Vantorel, and their unsaved changes were kept for recovery: "
         "close this window and start Vantorel again to reopen them.</p></body></html>";
}

}  // namespace vantorel::shell::commands
