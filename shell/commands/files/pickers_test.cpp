/*
 * Runs the two picker commands and the documents folder lookup with the native dialog replaced by
 * one that records its requests and gives a prepared answer. A test sets the answer, sends a JSON
 * payload through the shell, then checks the reply, the request the dialog saw, and the paths now
 * granted or remembered. The answer has to be set before the call, since the dialog hands out
 * whatever is there when it is shown. The documents folder test needs no shell and works on a home
 * folder made in the temp directory.
 */
#include "shell/commands/files/pickers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "shell/commands/frame_test_support.hpp"
#include "shell/files/file_dialog.hpp"

namespace vantorel::shell::commands::files {
namespace {

namespace fs = std::filesystem;
namespace sf = shell::files;
using frame::testing::CommandShell;
using Entry = frame::testing::Log::Entry;

// The test and the shell hold the same object, so a test can change the answer between two calls.
// With no answer set it acts as a dialog the user cancelled.
class StandInDialogs : public sf::FileDialogs {
 public:
  std::optional<sf::ChosenFile> show(const sf::FileDialogRequest& request) override {
    // The dialog is shown on the blocking pool, not on the thread that sent the command.
    std::lock_guard lock(mutex_);
    // Recorded before the throw, so a dialog that failed still counts as shown.
    requests.push_back(request);
    if (throws) throw std::runtime_error("the portal went away");
    return answer;
  }
  std::vector<sf::FileDialogRequest> requests;
  std::optional<sf::ChosenFile> answer;
  bool throws = false;

 private:
  std::mutex mutex_;
};

struct PickerShell : CommandShell {
  PickerShell() {
    shell.states.manage<sf::FileDialogs>(dialogs);
    // The process id keeps test processes running side by side apart. Within one process the name
    // repeats, so one PickerShell must be gone before the next is built; the loops below build
    // theirs inside the body.
    folder = fs::temp_directory_path() / ("vantorel-pickers-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Kept in the test's own folder, so that the file's existence tells whether a path was
    // remembered.
    access->set_known_paths_file(folder / "known-paths.json");
  }
  ~PickerShell() { fs::remove_all(folder); }
  void answer(std::string path) { dialogs->answer = sf::ChosenFile{std::move(path), ""}; }
  bool known_paths_written() const { return fs::exists(folder / "known-paths.json"); }

  std::shared_ptr<StandInDialogs> dialogs = std::make_shared<StandInDialogs>();
  fs::path folder;
};

TEST(PickSaveFile, DefaultPathSetsFolderAndNameAndExtensionRuleAppliesBeforeTheGrant) {
  struct Row {
    const char* payload;
    const char* answer;
    std::optional<std::string> folder, name;
    const char* result;
  };
  // With extension vtpt, /a/b becomes /a/b.vtpt, while /a/b.VTPT stays because case is ignored. A
  // dot before the given extension is not doubled, another extension is kept and added to
  // (part.step.vtpt), and /a/.vtpt counts as a name without an extension. An empty extension adds
  // nothing, and null reads like an absent key. A defaultPath ending in a slash gives a folder and
  // no name.
  const Row rows[] = {
      {R"({"defaultPath":"/models/bracket.vtpt","extension":"vtpt"})", "/a/b", "/models", "bracket.vtpt", "\"/a/b.vtpt\""},
      {R"({"defaultPath":"bracket.vtpt","extension":"vtpt"})", "/a/b.VTPT", std::nullopt, "bracket.vtpt", "\"/a/b.VTPT\""},
      {R"({"defaultPath":"","extension":".vtpt"})", "/a/part.step", std::nullopt, std::nullopt, "\"/a/part.step.vtpt\""},
      {R"({"extension":"vtpt"})", "/a/.vtpt", std::nullopt, std::nullopt, "\"/a/.vtpt.vtpt\""},
      {R"({"extension":""})", "/a/b", std::nullopt, std::nullopt, "\"/a/b\""},
      {R"({"defaultPath":null,"extension":null})", "/a/q\"x", std::nullopt, std::nullopt, R"("/a/q\"x")"},
      {R"({"defaultPath":"/models/"})", "/a/c.vtpt", "/models", std::nullopt, "\"/a/c.vtpt\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.payload);
    PickerShell s;
    s.answer(row.answer);
    const Entry e = s.call("pick_save_file", row.payload);
    ASSERT_EQ(e.kind, Entry::kResolved) << e.json;
    EXPECT_EQ(e.json, row.result);
    ASSERT_EQ(s.dialogs->requests.size(), 1u);
    const sf::FileDialogRequest& r = s.dialogs->requests[0];
    EXPECT_EQ(r.kind, sf::FileDialogRequest::Kind::kSave);
    EXPECT_EQ(r.folder, row.folder);
    EXPECT_EQ(r.file_name, row.name);
    // Parsed to undo the JSON escapes, as in the row with a quote in its name. The grant is asked
    // for the path as answered, with the extension already added.
    const std::string granted = frame::testing::parse(e.json).as_string();
    EXPECT_TRUE(s.access->is_allowed(granted));
    EXPECT_FALSE(s.known_paths_written()) << "remember was not asked";
  }
}

// The save given /models is still answered with /a/b.step, so /a stays the last chosen folder.
// Both cancelled saves therefore start in /a.
TEST(PickSaveFile, WithoutAFolderTheDialogStartsInTheLastChosenFolderElseTheDocumentsFolder) {
  PickerShell s;
  // PickerShell registers no DialogFolders, which is why requests in the other tests carry no
  // folder unless defaultPath names one.
  s.shell.states.manage(std::make_shared<sf::DialogFolders>(std::optional<std::string>("/home/u/Documents")));
  s.answer("/work/parts/plate.vtpt");
  ASSERT_EQ(s.call("pick_save_file", R"({"defaultPath":"Plate.vtpt"})").kind, Entry::kResolved);
  s.answer("/a/b.step");
  ASSERT_EQ(s.call("pick_open_file", "{}").kind, Entry::kResolved);
  ASSERT_EQ(s.call("pick_save_file", R"({"defaultPath":"/models/given.vtpt"})").kind, Entry::kResolved);
  s.dialogs->answer.reset();  // cancelled: remembers nothing
  ASSERT_EQ(s.call("pick_save_file", R"({"defaultPath":"Other.vtpt"})").kind, Entry::kResolved);
  // The first cancelled save shows the folder from before it; it takes this second one to show
  // that the cancel changed nothing.
  ASSERT_EQ(s.call("pick_save_file", R"({"defaultPath":"Other.vtpt"})").kind, Entry::kResolved);
  std::vector<std::optional<std::string>> folders;
  for (const sf::FileDialogRequest& r : s.dialogs->requests) folders.push_back(r.folder);
  // The open starts where the save went and its answer's folder is next; a save given a folder keeps it.
  EXPECT_EQ(folders, (std::vector<std::optional<std::string>>{"/home/u/Documents", "/work/parts", "/models", "/a", "/a"}));
  EXPECT_EQ(s.dialogs->requests[0].file_name, std::optional<std::string>("Plate.vtpt"));
}

TEST(DocumentsFolder, FromTheUserDirsFileElseDocumentsElseHome) {
  const fs::path home = fs::temp_directory_path() / ("vantorel-home-" + std::to_string(::getpid()));
  // A run that was aborted may have left a folder under the same process id.
  fs::remove_all(home);
  fs::create_directories(home / ".config");
  // Without a config folder the user-dirs file is looked for under .config in the home folder.
  const auto found = [&](std::optional<std::string> config = std::nullopt) { return sf::documents_folder(home.string(), config); };
  EXPECT_EQ(found(), home.string()) << "nothing but the home folder";
  fs::create_directories(home / "Documents");
  EXPECT_EQ(found(), (home / "Documents").string());
  fs::create_directories(home / "Papiere");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                      << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
  EXPECT_EQ(found(), (home / "Papiere").string());
  EXPECT_EQ(found((home / "elsewhere").string()), (home / "Documents").string()) << "another config home without the file";
  fs::remove_all(home / "Papiere");
  EXPECT_EQ(found(), (home / "Documents").string()) << "a named folder that is gone";
  // A FIFO under the name is not waited on.
  fs::remove(home / ".config" / "user-dirs.dirs");
  // Opening a FIFO for reading normally blocks until a writer comes, so a lookup that waited would
  // hang here instead of failing.
  ASSERT_EQ(::mkfifo((home / ".config" / "user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(found(), (home / "Documents").string()) << "a FIFO in place of the file";
  EXPECT_EQ(sf::documents_folder(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(sf::documents_folder(std::string(), std::nullopt), std::nullopt);
  fs::remove_all(home);
}

// Covers both filter forms in one list: the object, whose unknown key x is ignored, and the pair
// with an empty extension list. An empty title reaches the dialog as an empty text, not as none.
TEST(PickSaveFile, TitleFiltersAndRememberReachTheDialogAndTheGrant) {
  PickerShell s;
  s.answer("/a/out.stl");
  const Entry e = s.call("pick_save_file", R"({"title":"","filters":[{"name":"Mesh","extensions":["stl","STL"],"x":1},)"
                                           R"(["Any",[]]],"remember":true})");
  ASSERT_EQ(e.kind, Entry::kResolved) << e.json;
  const sf::FileDialogRequest& r = s.dialogs->requests.at(0);
  EXPECT_EQ(r.title, std::optional<std::string>(""));
  EXPECT_EQ(r.filters, (std::vector<sf::DialogFilter>{{"Mesh", {"stl", "STL"}}, {"Any", {}}}));
  EXPECT_EQ(s.access->remembered(), std::vector<std::string>{"/a/out.stl"});
  EXPECT_TRUE(s.known_paths_written());
}

TEST(Pickers, BadArgumentsOpenNoDialog) {
  const char* payloads[] = {
      R"({"title":5})",
      R"({"filters":[{"name":"Mesh"}]})",
      R"({"filters":[["Mesh",["stl"],1]]})",
      R"({"filters":{"name":"Mesh","extensions":[]}})",
      R"({"remember":"yes"})",
  };
  for (const char* payload : payloads) {
    SCOPED_TRACE(payload);
    PickerShell s;
    // An answer is ready, so a command that skipped its argument check would resolve and be
    // caught.
    s.answer("/a/b.vtpt");
    const Entry e = s.call("pick_save_file", payload);
    EXPECT_EQ(e.kind, Entry::kRejected);
    EXPECT_NE(e.json.find("pick_save_file"), std::string::npos) << e.json;
    EXPECT_TRUE(s.dialogs->requests.empty());
  }
}

TEST(PickOpenFile, AlwaysRemembersAndIgnoresOtherKeys) {
  PickerShell s;
  s.answer("/a/b.step");
  const Entry e = s.call("pick_open_file", R"({"title":"Open","multiple":true,"directory":true,"remember":false})");
  ASSERT_EQ(e.kind, Entry::kResolved) << e.json;
  EXPECT_EQ(e.json, "\"/a/b.step\"");
  const sf::FileDialogRequest& r = s.dialogs->requests.at(0);
  // Compared as a whole, so neither multiple nor directory can have left a trace in the request.
  EXPECT_EQ(r, (sf::FileDialogRequest{sf::FileDialogRequest::Kind::kOpen, "Open", std::nullopt, std::nullopt, {}}));
  EXPECT_EQ(s.access->remembered(), std::vector<std::string>{"/a/b.step"});
}

TEST(Pickers, CancelURIAndFailureGrantNothing) {
  struct Row {
    const char* command;
    std::optional<sf::ChosenFile> answer;
    bool throws;
    Entry::Kind kind;
    // Null where the full text is not compared: the test then checks how the message starts and
    // that it carries the exception's text.
    const char* json;
  };
  const Row rows[] = {
      {"pick_open_file", std::nullopt, false, Entry::kResolved, "null"},
      {"pick_save_file", std::nullopt, false, Entry::kResolved, "null"},
      {"pick_open_file", sf::ChosenFile{std::nullopt, "sftp://host/a.vtpt"}, false, Entry::kRejected,
       R"({"code":"bad_request","message":"not a file path: URL is not a valid path"})"},
      {"pick_save_file", std::nullopt, true, Entry::kRejected, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    PickerShell s;
    s.dialogs->answer = row.answer;
    s.dialogs->throws = row.throws;
    // Asks to remember, so an empty list afterwards means that no grant was made, not that none
    // was to be kept.
    const Entry e = s.call(row.command, R"({"remember":true})");
    EXPECT_EQ(e.kind, row.kind);
    if (row.json) {
      EXPECT_EQ(e.json, row.json);
    } else {
      EXPECT_TRUE(e.json.starts_with(R"({"code":"internal","message":"dialog failed: task )")) << e.json;
      EXPECT_NE(e.json.find("the portal went away"), std::string::npos) << e.json;
    }
    EXPECT_TRUE(s.access->remembered().empty());
    EXPECT_FALSE(s.known_paths_written());
  }
}

// The byte FF is not valid UTF-8, so the reply carries the replacement character (EF BF BD) in its
// place. The grant keeps the raw bytes; the replied text names another path, which is not granted.
TEST(Pickers, APathThatIsNotUtf8IsGrantedAsItIsAndAnsweredAsText) {
  PickerShell s;
  s.answer("/a/\xff.vtpt");
  const Entry e = s.call("pick_open_file", "{}");
  EXPECT_EQ(e.json, "\"/a/\xEF\xBF\xBD.vtpt\"");
  EXPECT_TRUE(s.access->is_allowed("/a/\xff.vtpt"));
  EXPECT_FALSE(s.access->is_allowed("/a/\xEF\xBF\xBD.vtpt"));
}

TEST(Pickers, ARelativeAnswerIsReturnedButNotGranted) {
  PickerShell s;
  s.answer("a/../b.vtpt");
  const Entry e = s.call("pick_open_file", "{}");
  EXPECT_EQ(e.json, "\"a/../b.vtpt\"");
  // An open remembers the path it grants, so an empty list stands for no grant.
  EXPECT_TRUE(s.access->remembered().empty());
}

}  // namespace
}  // namespace vantorel::shell::commands::files
