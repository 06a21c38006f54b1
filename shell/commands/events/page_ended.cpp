/*
 * Decides what happens when the page's process ends, and words it for the log, for waiting callers
 * and for the user. on_page_ended asks PageRestarts first, because the bridge's error, the way
 * unsaved work is kept and the log line all depend on that answer. The caller must pass the same
 * PageRestarts each time, as it holds the time of the last reload. The two text functions at the
 * end serve the case without a reload.
 */
#include "shell/commands/events/page_ended.hpp"

#include "shell/commands/base/states.hpp"

namespace vantorel::shell::commands {

// A refusal leaves the stored time alone, so the window runs from the last granted reload: granted
// at 0 s, refused at 59 s, granted at 61 s. At exactly 60 s the reload is granted, and so is the
// first one.
bool PageRestarts::reload_now(Clock::time_point now) {
  if (last_reload_ && now - *last_reload_ < kSecondEndWindow) return false;
  last_reload_ = now;
  return true;
}

PageEnded on_page_ended(Shell& shell, PageRestarts& restarts, std::string_view reason,
                        PageRestarts::Clock::time_point now) {
  PageEnded out;
  out.reload = restarts.reload_now(now);
  // Done before the work is kept, so a waiting request does not also wait for the recovery files.
  // Without a bridge the rest still runs.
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
  // Each failure gets its own line; the text ends without a line break.
  for (const auto& failure : out.kept.failures) out.line += "\n[window] cannot keep " + failure;
  return out;
}

std::string page_not_restarted_html(std::string_view reload_address, std::string_view quit_address) {
  // Ends in a semicolon because each link appends its own colours.
  const std::string button =
      "display:inline-block;margin:0 12px 0 0;padding:6px 14px;border:1px solid #2f7bf5;border-radius:4px;"
      "text-decoration:none;";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vantorel</title></head>"
         "<body style=\"font:15px sans-serif;margin:48px;color:#222\"><h2>The view stopped again</h2>"
         "<p>The view stopped unexpectedly twice within a minute, so it was not restarted again.</p>"
         "<p>Your models are still open in Vantorel, and their unsaved changes were kept for recovery. "
         "Reload the view to go on working and save them; if you quit, Vantorel asks first, and the work "
         "kept for recovery is offered again at the next start.</p><p>"
         "<a id=\"reload\" href=\"" + std::string(reload_address) + "\" style=\"" + button +
         "background:#2f7bf5;color:#fff\">Reload the view</a>"
         "<a id=\"quit\" href=\"" + std::string(quit_address) + "\" style=\"" + button +
         "color:#2f7bf5\">Quit Vantorel…</a></p></body></html>";
}

StoppedPageQuestion stopped_page_close_question(std::size_t unsaved) {
  const std::string models = unsaved == 1 ? "1 model has" : std::to_string(unsaved) + " models have";
  // Filled by position with six strings, so a swapped pair would still compile; keep the order of
  // the struct.
  return StoppedPageQuestion{
      "Quit with unsaved changes?",
      models + " unsaved changes.",
      "The view stopped, so they cannot be saved from this window until it is reloaded. Their changes were kept "
      "for recovery: if you quit now, they are offered again at the next start.",
      "_Reload the View",
      "_Quit and Keep for Recovery",
      "_Cancel",
  };
}

}  // namespace vantorel::shell::commands
