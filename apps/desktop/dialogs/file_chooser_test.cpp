// Under a virtual X server: the real dialog, driven by xdotool.
#include "apps/desktop/dialogs/file_chooser.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace vantorel::apps::desktop::dialogs {
namespace {

namespace fs = std::filesystem;
namespace sf = shell::files;

// g_idle_add() takes a plain function and a pointer, so the work travels as a heap copy. It may be
// called from any thread; the work then runs in the main loop.
bool post_idle(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        (*f)();
        delete f;
        // Removing the source makes the job run once, which it must, as it has just been deleted.
        return G_SOURCE_REMOVE;
      },
      job);
  return true;
}

// What the dialog showed. The title and name are read as soon as it is shown, the folder only
// after its window has been focused.
struct Seen {
  std::string title, folder, name;
};

// Copies a string that GTK allocated and frees the original; null becomes an empty string.
std::string owned(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Shows `request` with the window as parent, sends `keys` to the dialog
// once it is up, and answers what the caller got.
std::optional<sf::ChosenFile> run_dialog(const sf::FileDialogRequest& request, const std::string& keys, Seen& seen) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  // The hook runs on the main thread, inside the posted work, right after the dialog is shown.
  auto dialogs = make_file_dialogs(post_idle, [window] { return GTK_WINDOW(window); },
                                   [&](GtkFileChooserNative* d) {
                                     seen.title = gtk_native_dialog_get_title(GTK_NATIVE_DIALOG(d));
                                     seen.name = owned(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(d)));
                                     // Waiting for the window happens on a thread of its own,
                                     // because the main loop has to keep running to map and draw
                                     // the dialog.
                                     std::thread([&seen, d, keys] {
                                       // The folder is read once the dialog is up: it loads after show.
                                       // A window found by name may not be mapped yet, and focusing
                                       // it then fails: try again for a while (a loaded machine is slow).
                                       const std::string up = "sh -c 'for i in $(seq 40); do xdotool search --sync --name \"^" +
                                                              seen.title +
                                                              "$\" windowfocus --sync >/dev/null 2>&1 && sleep 0.5 && exit 0; "
                                                              "sleep 0.25; done; exit 1'";
                                       // The shell makes up to 40 attempts with a pause of 0.25 s
                                       // after each failed one, and exits with 1 when none
                                       // succeeds.
                                       EXPECT_EQ(std::system(up.c_str()), 0) << up;
                                       // Back to the main thread, where GTK may be called.
                                       post_idle([&seen, d, keys] {
                                         seen.folder = owned(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(d)));
                                         // The key press runs on another thread again, so that the
                                         // main loop stays free to receive it.
                                         std::thread([keys] {
                                           const std::string press = "xdotool key " + keys;
                                           EXPECT_EQ(std::system(press.c_str()), 0) << press;
                                         }).detach();
                                       });
                                     }).detach();
                                   });
  std::optional<sf::ChosenFile> answer;
  // show() blocks, so it needs a thread besides the one running gtk_main(). The quit is posted
  // after the answer has been stored, which ends the loop below.
  std::thread caller([&] {
    answer = dialogs->show(request);
    post_idle([] { gtk_main_quit(); });
  });
  // After 60 seconds the whole process ends. A normal return is not possible then, since the
  // caller thread would still be waiting in show() and could not be joined.
  const guint guard = g_timeout_add_seconds(60, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the dialog did not answer";
    std::_Exit(1);
  }, nullptr);
  gtk_main();
  caller.join();
  // Left in place, the timer would fire during a later test's main loop and end that test.
  g_source_remove(guard);
  gtk_widget_destroy(window);
  return answer;
}

class FileChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of test programs running at the same time apart.
    folder_ = fs::temp_directory_path() / ("vantorel-chooser-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(FileChooser, ShowsTheAskedTitleFolderAndNameAndEscapeAnswersNull) {
  Seen seen;
  // Escape dismisses the dialog, so the answer must be empty although a name was proposed.
  const auto answer = run_dialog(sf::FileDialogRequest{sf::FileDialogRequest::Kind::kSave, "Save the part",
                                                       folder_.string(), "bracket.vtpt", {{"Part", {"vtpt"}}}},
                                 "Escape", seen);
  EXPECT_EQ(seen.title, "Save the part");
  EXPECT_EQ(seen.folder, folder_.string());
  EXPECT_EQ(seen.name, "bracket.vtpt");
  EXPECT_FALSE(answer.has_value());
}

TEST_F(FileChooser, AcceptingTheProposedNameAnswersItsLocalPath) {
  Seen seen;
  // The folder is created anew for each test, so no file of this name exists and no overwrite
  // question comes between Return and the answer.
  const auto answer = run_dialog(sf::FileDialogRequest{sf::FileDialogRequest::Kind::kSave, "Save a copy",
                                                       folder_.string(), "copy.vtpt", {}},
                                 "Return", seen);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->path, (folder_ / "copy.vtpt").string());
}

TEST(CaseInsensitivePattern, EachLetterInBothCases) {
  // Letters become two-case sets, digits stay as they are, and an empty extension leaves only the
  // "*." prefix.
  EXPECT_EQ(case_insensitive_pattern("stl"), "*.[sS][tT][lL]");
  EXPECT_EQ(case_insensitive_pattern("3MF"), "*.3[mM][fF]");
  EXPECT_EQ(case_insensitive_pattern(""), "*.");
}

}  // namespace
}  // namespace vantorel::apps::desktop::dialogs

// A main of its own, because GTK must be initialised before any test runs. gtk_init_check()
// returns false without a display instead of ending the program, which leaves room for the hint.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
