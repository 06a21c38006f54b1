#pragma once
// Which file paths the shell may read or write on the web interface's word.
//
// A path is usable only after the user showed the intent in this program
// (file dialog, drop on the window, command line, second launch, Open
// Recent, a control request): those callers grant it. Grants are exact
// files, compared by their access key (normalize_access_path): never a
// folder tree and never case-folded, since /d/A.vtpt and /d/a.vtpt are
// different files here. Remembered grants survive the run in
// known-paths.json, most recent first, at most kMaxRememberedPaths.
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::files {

inline constexpr std::string_view kKnownPathsFileName = "known-paths.json";

// The access key of a path: "/" then its components joined by single
// slashes, with empty and "." components dropped. None for a relative path,
// a path with a ".." component or one holding a NUL byte (which open()
// would cut short, reaching another file). The file system is not asked:
// links are not followed.
std::optional<std::string> normalize_access_path(std::string_view path);

// True when the final component's extension is stp, step, vtpt, vtasm or
// vtdrw, in any ASCII case. ".stp" has no extension; "a.b.stp" is a STEP
// file.
bool is_document_path(std::string_view path);

// `path` ending in `extension` (its leading dots dropped, compared in any
// ASCII case), appending "." and the extension when it does not:
// ("out", "stl") -> "out.stl", ("out.step", "stl") -> "out.step.stl".
// An extension that is empty after its dots, or holds "/" or NUL, would
// name another file than the one chosen; the path is returned unchanged.
std::string ensure_extension(std::string_view path, std::string_view extension);

class PathAccess {
 public:
  PathAccess() = default;
  // Finishes a launch's remembering still under way.
  ~PathAccess();
  PathAccess(const PathAccess&) = delete;
  PathAccess& operator=(const PathAccess&) = delete;

  // Grants the path for this run; a path without an access key is ignored.
  // With `remember` the path also moves to the front of the remembered
  // list (replacing an entry with the same key) and known-paths.json is
  // rewritten; an entry pushed beyond kMaxRememberedPaths loses its grant.
  // A path that is not UTF-8 or longer than kMaxRememberedEntryBytes is
  // granted for the run only.
  void grant(std::string_view path, bool remember);

  // The documents of one launch: each is granted for this run before this
  // returns; remembering them happens on a thread of this object's, so the
  // caller (the window's thread) never waits for the disk: those that exist
  // as files move to the front of the remembered list in their order (the
  // last one first, as if granted one by one), and known-paths.json is
  // written once. A path that does not exist is not remembered, so a launch
  // of stale names never pushes out the user's remembered paths; no path of
  // the launch loses its grant for the run.
  void grant_launch(std::vector<std::string> paths);
  // Waits until every launch given so far is remembered and written.
  void wait_for_launches();

  // True exactly when the path's access key was granted.
  bool is_allowed(std::string_view path) const;

  // Where remembered grants are saved; without one nothing is written.
  void set_known_paths_file(std::filesystem::path file);

  // Start-up: sets the known-paths file, then grants and remembers the
  // paths it holds (the first kMaxRememberedPaths strings; those without an
  // access key, too long, or repeating an earlier key are dropped). A file
  // that is missing or cannot be examined sets the seed flag; one that is
  // larger than kMaxKnownPathsFileBytes, not a regular file, unreadable or
  // not a JSON array of strings loads nothing. Returns the seed flag.
  bool load_known_paths(const std::filesystem::path& file);

  // The seed flag, cleared: true once after a start without
  // known-paths.json, for the recent-files list to seed the grants.
  bool take_seed_flag();

  // Writes the remembered list to the known-paths file through a sibling
  // ".json.tmp" and a rename. Failures leave the old file and are silent:
  // the next remembered grant writes the whole list again.
  void save_known_paths();

  std::vector<std::string> remembered() const;
  std::optional<std::filesystem::path> known_paths_file() const;

 private:
  struct RememberedPath {
    std::string text;  // as the caller gave it
    std::string key;
  };

  void save_locked() const;
  void remember_launches();

  mutable std::mutex mutex_;
  std::unordered_set<std::string> granted_;
  std::vector<RememberedPath> remembered_;  // most recent first, keys distinct
  std::optional<std::filesystem::path> known_paths_file_;
  bool seed_from_recent_ = false;

  // The launches waiting to be remembered, and the thread that does it.
  std::mutex launches_mutex_;
  std::condition_variable launches_changed_;
  std::vector<std::vector<std::string>> launches_;
  bool remembering_ = false;  // a batch is taken and not yet written
  bool closing_ = false;
  std::thread rememberer_;
};

// known-paths.json in the per-user folder; none when that cannot be resolved.
std::optional<std::filesystem::path> per_user_known_paths_file();

// The refusal of a path the user never chose, for the document, image and
// text commands to turn into their command error.
struct PathRefusal {
  std::string_view code;
  std::string_view message;
  friend bool operator==(const PathRefusal&, const PathRefusal&) = default;
};
inline constexpr PathRefusal kPathRefusal{
    "bad_request",
    "this path was not chosen in a file dialog, dropped on the window or opened from the OS in this session: "
    "choose the file again"};

// Granted paths pass; so does the file an open model was opened from or last
// saved to (`open_model_paths`, asked only when the grant is missing and
// never under the access lock), so that model can be saved and exported
// back. Anything else is refused with kPathRefusal.
base::Result<void, PathRefusal> check_document_path_access(
    const PathAccess& access, std::string_view path,
    const std::function<std::vector<std::string>()>& open_model_paths);

}  // namespace vantorel::shell::files
