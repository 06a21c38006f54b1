/*
 * Drives the window and run event handlers with hand-made events and checks what they grant, hold
 * back and clean up. The lighter tests use Program, a shell with just the states these handlers
 * look up and an app that records event names. The recovery test uses a session fixture with files
 * on disk, because its result is which snapshots, markers and folders remain after the exit. The
 * handlers' return value matters throughout: true means that the close or exit is held.
 */
#include "apps/desktop/run/handlers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/document/recovery/recovery_store.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/testing/session_fixture.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::apps::desktop::run {
namespace {

namespace commands = shell::commands;

// Records the names of emitted events and drops their payloads.
struct StandInApp final : commands::AppHandle {
  std::vector<std::string> events;
  base::Result<void, std::string> emit(std::string_view event, std::string) override {
    events.emplace_back(event);
    return {};
  }
  bool request_exit(int) override { return true; }
  // A handler that ended the process itself would abort the test run rather than pass unnoticed.
  [[noreturn]] void exit_now(int) override { std::abort(); }
};

// The bridge starts out not ready, so a test that wants a close to be held has to call mark_ready
// first.
struct Program {
  commands::Shell shell;
  std::shared_ptr<StandInApp> app = std::make_shared<StandInApp>();
  Program() {
    shell.app = app;
    shell.states.manage(std::make_shared<commands::UiBridge>());
    shell.states.manage(std::make_shared<commands::CloseGuard>());
    shell.states.manage(std::make_shared<shell::files::PathAccess>());
  }
  // Dereferences without a check, since the constructor has put the state there.
  shell::files::PathAccess& access() { return *shell.states.get<shell::files::PathAccess>(); }
};

TEST(Drops, GrantDocumentsOnlyAndNeverHoldAnything) {
  Program p;
  // Capitals in the extension do not matter. "/d/Parts" has no extension and "/d/.vtpt" has
  // nothing before the dot, so neither counts as a document.
  const std::vector<std::string> dropped = {"/d/Part.VTPT", "/d/Bracket.step", "/d/asm.vtasm", "/d/notes.txt",
                                            "/d/Parts", "/d/.vtpt", "/d/Old.step"};
  EXPECT_FALSE(on_window_event(p.shell, FilesDropped{dropped}));
  for (const auto* granted : {"/d/Part.VTPT", "/d/Bracket.step", "/d/asm.vtasm", "/d/Old.step"})
    EXPECT_TRUE(p.access().is_allowed(granted)) << granted;
  for (const auto* refused : {"/d/notes.txt", "/d/Parts", "/d/.vtpt"}) EXPECT_FALSE(p.access().is_allowed(refused)) << refused;
  EXPECT_TRUE(p.app->events.empty());
}

TEST(Closes, OnlyTheMainWindowAsksTheGuardAndOnlyExitsWithoutACode) {
  Program p;
  // With no page ready to ask the user, holding the close would leave the window impossible to
  // close.
  EXPECT_FALSE(on_window_event(p.shell, CloseRequested{"main"}));  // page not ready
  p.shell.states.get<commands::UiBridge>()->mark_ready();
  ExitCleanups cleanups;
  EXPECT_FALSE(on_window_event(p.shell, CloseRequested{"other"}));
  // Code 0 is still a code: the handler tests whether the optional holds a value, not what the
  // value is.
  EXPECT_FALSE(on_run_event(p.shell, cleanups, ExitRequested{0}));
  EXPECT_FALSE(on_run_event(p.shell, cleanups, ExitRequested{kRestartCode}));
  // Checked before the closes that do ask, so the two events compared at the end must come from
  // those.
  EXPECT_TRUE(p.app->events.empty());
  EXPECT_TRUE(on_window_event(p.shell, CloseRequested{"main"}));
  // An exit without a code takes the same path through the guard as closing the main window.
  EXPECT_TRUE(on_run_event(p.shell, cleanups, ExitRequested{std::nullopt}));
  EXPECT_EQ(p.app->events, (std::vector<std::string>{"vantorel://close-requested", "vantorel://close-requested"}));
}

TEST(ExitCleanups, RunOnceInOrderAndHearWhetherTheExitWasClean) {
  Program p;
  ExitCleanups cleanups;
  std::vector<std::string> ran;
  cleanups.add([&](ExitKind) { ran.push_back("control.json"); });
  cleanups.add([&](ExitKind kind) {
    if (kind == ExitKind::kClean) ran.push_back("recovery folder");
  });
  // The second clean-up runs too but adds nothing, as the kind it hears is kSignal.
  EXPECT_FALSE(on_run_event(p.shell, cleanups, Exiting{ExitKind::kSignal}));
  EXPECT_EQ(ran, (std::vector<std::string>{"control.json"}));
  on_run_event(p.shell, cleanups, Exiting{ExitKind::kClean});
  // run() empties the list before calling anything, so the second Exiting finds nothing to do. Had
  // the clean-ups run again, `ran` would hold three entries.
  EXPECT_EQ(ran.size(), 1u);  // each ran once
}

// The revision a model's recovery snapshot in the session folder holds;
// none when it has none.
std::optional<std::uint64_t> kept_revision(const std::filesystem::path& session, const std::string& id) {
  // A missing file, unreadable JSON and a revision that is not an unsigned number all come back as
  // none, so a damaged snapshot fails the comparison like an absent one.
  std::ifstream in(session / (id + ".json"));
  if (!in) return std::nullopt;
  const auto record = base::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  if (!record) return std::nullopt;
  const base::json::Value* revision = record.value().find("revision");
  if (revision == nullptr || !revision->is_number() || !revision->as_number().is_u64()) return std::nullopt;
  return revision->as_number().u64();
}

TEST(RecoveryCleanups, EveryExitKeepsTheChangesNoAnswerCoversAndOnlyAChosenOneClearsTheRest) {
  // `saved` is the revision last written to the user's file, and none means it never was. A model
  // with answers is expected to be kept when its revision is past `answered`; without answers,
  // when it is past `saved` or was never saved.
  struct Model {
    const char* id;
    std::uint64_t revision;
    std::optional<std::uint64_t> saved;
    std::uint64_t answered;  // the revision the page's answers cover, when it answered
  };
  // With answers, "changed" (6 past 4) and "never-saved" (3 past 2) are kept, while
  // "not-saved-as-asked" (5 and 5) is covered. Without them that model is kept as well, because 5
  // is past its saved 2. "saved" is at 4 throughout and is never kept.
  const Model models[] = {
      {"saved", 4, 4, 4},
      {"changed", 6, 4, 4},            // by an AI client after the page's last look
      {"not-saved-as-asked", 5, 2, 5},  // the user chose to lose it
      {"never-saved", 3, std::nullopt, 2},
  };
  // One way for the program to end, and what must be on disk afterwards.
  struct Exit {
    const char* what;
    ExitKind kind;
    bool page_answered;
    std::vector<std::string> kept;  // the snapshots the next start offers
    bool marked_kept_at_quit;
  };
  const Exit exits[] = {
      {"quit, answered", ExitKind::kClean, true, {"changed", "never-saved"}, true},
      // A restart after an update, or a close while the page was stopped.
      {"chosen exit without the page's answers", ExitKind::kClean, false,
       {"changed", "not-saved-as-asked", "never-saved"}, true},
      {"termination signal", ExitKind::kSignal, false, {"changed", "not-saved-as-asked", "never-saved"}, false},
      {"termination signal during the quit", ExitKind::kSignal, true, {"changed", "never-saved"}, false},
  };
  for (const Exit& exit : exits) {
    SCOPED_TRACE(exit.what);
    // A new fixture for each exit, since the clean-ups change the session folder.
    commands::testing::SessionFixture f("exit-keep");
    auto guard = std::make_shared<commands::CloseGuard>();
    f.shell.states.manage(guard);
    commands::CloseGuard::Revisions answers;
    for (const Model& m : models) {
      f.add_part(m.id, m.revision, m.saved);
      answers.emplace(m.id, m.answered);
    }
    // Without this call the guard holds no answers, which stands for an exit the page had no part
    // in.
    if (exit.page_answered) guard->set_answered(answers);
    // The page's own snapshot of a model saved since: a crash's leftovers.
    std::ofstream(f.session() / "left.json") << "{}";
    // An entry an earlier run left, still on offer (left for later), and an
    // earlier run's folder that holds none.
    const std::filesystem::path earlier = f.session().parent_path() / "s0-7";
    // A sibling of the session folder, where the folders of earlier runs lie.
    std::filesystem::create_directories(earlier);
    // The entry needs both files: this record, and the document beside it under the same model id.
    std::ofstream(earlier / "m9.json")
        << R"({"id":"s0-7/m9","modelId":"m9","name":"n","revision":1,"savedAt":1,"bytes":2,"kind":"part"})";
    std::ofstream(earlier / "m9.vtpt") << "{}";
    std::filesystem::create_directories(f.session().parent_path() / "s0-8");

    // The clean-ups hold a reference to the fixture's shell, so they must run while `f` is alive.
    ExitCleanups cleanups;
    add_recovery_cleanups(cleanups, f.shell);
    on_run_event(f.shell, cleanups, Exiting{exit.kind});

    // The record and the document must stand or fall together. The revision shows that the
    // snapshot holds the model's latest state and not an older one.
    for (const Model& m : models) {
      const bool kept = std::find(exit.kept.begin(), exit.kept.end(), m.id) != exit.kept.end();
      EXPECT_EQ(kept_revision(f.session(), m.id), kept ? std::optional(m.revision) : std::nullopt) << m.id;
      EXPECT_EQ(std::filesystem::exists(f.session() / (std::string(m.id) + ".vtpt")), kept) << m.id;
    }
    // Belongs to none of the models, so nothing asks for it to be kept: a clean exit clears it
    // away, and a signal leaves the folder whole.
    EXPECT_EQ(std::filesystem::exists(f.session() / "left.json"), exit.kind == ExitKind::kSignal);
    // The marker is expected after a clean exit that kept something; after a signal the folder
    // stays as it was, unmarked.
    EXPECT_EQ(std::filesystem::exists(f.session() / std::string(core::document::kKeptAtQuitMarker)),
              exit.marked_kept_at_quit);
    // A clean exit kept the earlier run's entry too, and says so.
    EXPECT_EQ(std::filesystem::exists(earlier / std::string(core::document::kKeptAtQuitMarker)),
              exit.kind == ExitKind::kClean);
    // Work from an earlier run that is still on offer survives whichever way this run ends.
    EXPECT_TRUE(std::filesystem::exists(earlier / "m9.vtpt"));
    // A folder with no entries has nothing to offer, so a clean exit removes it, while a signal
    // leaves it in place.
    EXPECT_EQ(std::filesystem::exists(f.session().parent_path() / "s0-8"),
              exit.kind != ExitKind::kClean);
  }
}

}  // namespace
}  // namespace vantorel::apps::desktop::run
