/*
 * Lists, marks and deletes crash-recovery snapshots kept in one folder per run. Listings read each
 * record, require its snapshot beside it and rebuild the id from the folder's name, so the ids
 * they return can be passed to discard. Earlier runs are the folders other than the current
 * session's whose names pass the session rule. A marker file in a folder tells a clean exit from a
 * crash. No state is held beyond the root and session name: each call looks at the disk afresh.
 */
#include "core/document/recovery/recovery_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

// Nesting below which a session folder is deleted; deeper trees are left
// (nothing this store writes nests at all).
constexpr int kRemoveDepthLimit = 32;

// Deletion tries all of these without reading the record, so an extension added for a new kind
// must be listed here too or its files stay behind.
constexpr const char* kModelFileExtensions[] = {"vtpt", "vtasm", "vtdrw", "json"};

// The part after the last '.', none when there is no '.' or the only one
// comes first.
std::optional<std::string_view> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The names in a folder, without "." and "..", in directory order.
std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A missing or unreadable folder counts as empty, which lets listings run before anything was
  // written.
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// The whole content of a regular file (links followed) of at most `limit`
// bytes, or none.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
  // Non-blocking, so that a planted FIFO is refused by the check below
  // instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  // Type and size come from the open descriptor, not the path, so the file checked is the file
  // read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= limit) {
    std::string bytes;
    char buf[8192];
    bool ok = true;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      // A signal interrupted the call before it read anything; that is no failure, so try again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
      if (bytes.size() > limit) {  // grew while we read
        ok = false;
        break;
      }
    }
    // A failed or oversized read gives none, never the part that was read.
    if (ok) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

// stat follows links, so a link to a regular file counts and a dangling one does not.
bool is_plain_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder_or_link_to_one(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Borrows the entry id rule by adding a valid second half: "s1-2" passes, "a.b" and an empty name
// do not.
bool is_session_name(std::string_view name) { return parse_entry_id(std::string(name) + "/x").has_value(); }

// Empties the folder open as `dir_fd` (closed here), descending only into
// real folders; every link and file is unlinked where it is.
void empty_folder(int dir_fd, int depth) {
  // From here the stream owns dir_fd and closedir closes it; only when this fails must it be
  // closed by hand.
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  // Names are gathered before anything is unlinked, since POSIX leaves open what a running readdir
  // walk shows of entries removed meanwhile.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // remove_tree starts at depth 1, so a folder reached at depth 32 loses its files but keeps
      // its subfolders. The folders above it then stay as well, because removing a folder that is
      // not empty fails.
      if (depth >= kRemoveDepthLimit) continue;
      // O_NOFOLLOW refuses the name if a link has replaced the folder since fstatat looked at it.
      const int child = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) empty_folder(child, depth + 1);
      ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dir_fd, name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

// Deletes `path` with everything in it, ignoring failures. A link is
// removed as a link.
void remove_tree(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  // If the folder cannot be opened, the rmdir below still removes it when it is empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) empty_folder(fd, 1);
  ::rmdir(path.c_str());
}

// Deletes "<model>.vtpt", ".vtasm", ".vtdrw" and ".json" in a session
// folder, ignoring failures. The folder is entered only when it is a real
// folder, so a link in its place leads nowhere.
void remove_model_files(const std::filesystem::path& folder, std::string_view model_id) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  for (const char* ext : kModelFileExtensions) {
    const std::string name = std::string(model_id) + "." + ext;
    ::unlinkat(fd, name.c_str(), 0);
  }
  ::close(fd);
}

bool is_link(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Lower ranks are listed first; drawings and unknown kinds share the last one.
int kind_rank(std::string_view kind) {
  if (kind == "part") return 0;
  if (kind == "assembly") return 1;
  return 2;
}

}  // namespace

std::vector<RecoveryEntry> RecoveryStore::list_folder(const std::filesystem::path& folder, std::string_view session) {
  std::vector<RecoveryEntry> entries;
  // The marker speaks for the whole run, so one look serves all entries of the folder.
  const bool kept_at_quit = is_plain_file(folder / std::string(kKeptAtQuitMarker));
  for (const std::string& name : folder_names(folder)) {
    const auto ext = extension_of(name);
    if (!ext || *ext != "json") continue;
    const std::filesystem::path record_path = folder / name;
    const auto text = read_small_file(record_path, kRecoveryRecordLimit);
    if (!text) continue;
    auto read = read_recovery_entry(*text);
    if (!read) continue;
    RecoveryEntry entry = std::move(read).value();
    // For "m1.json" this cuts 4 + 1 characters from 7 and leaves "m1", the name the snapshot must
    // share.
    const std::string stem = name.substr(0, name.size() - ext->size() - 1);
    if (!is_plain_file(folder / (stem + "." + std::string(snapshot_extension(entry.kind))))) continue;
    // The id stored in the record is dropped; the folder's name and the record's model id decide.
    // The check also refuses a model id with characters that could not be part of an id.
    std::string id = std::string(session) + "/" + entry.model_id;
    if (!parse_entry_id(id)) continue;
    entry.id = std::move(id);
    // Replaces whatever the record's own text said, so only the marker decides.
    entry.kept_at_quit = kept_at_quit ? std::optional(true) : std::nullopt;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<RecoveryEntry> RecoveryStore::list_current() const { return list_folder(root_ / session_, session_); }

// Opens the one record by name instead of listing the folder. The id is checked first because it
// becomes part of a path, and the record must name the same model as its file.
std::optional<RecoveryEntry> RecoveryStore::current_entry(std::string_view model_id) const {
  if (!check_model_id(model_id)) return std::nullopt;
  const std::filesystem::path folder = root_ / session_;
  const auto text =
      read_small_file(folder / (std::string(model_id) + ".json"), kRecoveryRecordLimit);
  if (!text) return std::nullopt;
  auto read = read_recovery_entry(*text);
  if (!read || read->model_id != model_id) return std::nullopt;
  RecoveryEntry entry = std::move(read).value();
  if (!is_plain_file(folder /
                     (std::string(model_id) + "." + std::string(snapshot_extension(entry.kind)))))
    return std::nullopt;
  entry.id = session_ + "/" + entry.model_id;
  return entry;
}

std::vector<RecoveryEntry> RecoveryStore::list_recoverable() const { return earlier_entries(true); }

std::vector<RecoveryEntry> RecoveryStore::peek_recoverable() const { return earlier_entries(false); }

std::vector<RecoveryEntry> RecoveryStore::earlier_entries(bool delete_empty) const {
  std::vector<RecoveryEntry> all;
  for (const std::string& name : folder_names(root_)) {
    // The current run's folder may still be empty because nothing was saved yet, so it must never
    // reach the deletion below.
    if (name == session_) continue;
    const std::filesystem::path folder = root_ / name;
    if (!is_folder_or_link_to_one(folder) || !is_session_name(name)) continue;
    std::vector<RecoveryEntry> entries = list_folder(folder, name);
    if (entries.empty()) {
      // Only reached for names that pass the session rule, so other folders a user keeps in the
      // root stay.
      if (delete_empty) remove_tree(folder);
      continue;
    }
    for (RecoveryEntry& e : entries) all.push_back(std::move(e));
  }
  // Equal kinds saved in the same millisecond keep the order in which they were read, because the
  // sort is stable.
  std::stable_sort(all.begin(), all.end(), [](const RecoveryEntry& a, const RecoveryEntry& b) {
    const int ra = kind_rank(a.kind), rb = kind_rank(b.kind);
    if (ra != rb) return ra < rb;
    return a.saved_at > b.saved_at;
  });
  return all;
}

// Creates the marker but not the folder, so a run that has no session folder gets the io error.
// Marking twice succeeds, since an existing file is simply opened.
base::Result<void, OpError> RecoveryStore::mark_kept_at_quit() const {
  const std::filesystem::path marker = root_ / session_ / std::string(kKeptAtQuitMarker);
  // Never through a link planted under the marker's name.
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return base::Err(OpError::make(ErrorCode::kIo, "cannot mark the recovery folder " + marker.parent_path().string() +
                                                       " as kept at quit: " + std::strerror(errno)));
  }
  ::close(fd);
  return {};
}

void RecoveryStore::mark_earlier_kept_at_quit() const {
  for (const std::string& name : folder_names(root_)) {
    if (name == session_) continue;
    const std::filesystem::path folder = root_ / name;
    if (!is_folder_or_link_to_one(folder) || !is_session_name(name)) continue;
    if (list_folder(folder, name).empty()) {
      remove_tree(folder);
      continue;
    }
    // Inside a real folder only, and never through a link under the mark's name.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link to a folder passes the earlier check, which follows links, but fails to open here and
    // so gets no mark.
    if (dir < 0) continue;
    const std::string marker(kKeptAtQuitMarker);
    const int fd = ::openat(dir, marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::close(dir);
  }
}

// Works in two passes, because one unmarked folder anywhere decides for all of them. With folders
// A marked and B unmarked, A loses its mark; with both marked, nothing changes.
void RecoveryStore::forget_kept_at_quit_after_unclean_end() const {
  std::vector<std::filesystem::path> earlier;
  bool unclean = false;
  for (const std::string& name : folder_names(root_)) {
    if (name == session_) continue;
    const std::filesystem::path folder = root_ / name;
    if (!is_folder_or_link_to_one(folder) || !is_session_name(name)) continue;
    // A folder counts even when it lists no entry. list_recoverable deletes such folders, so
    // calling it first can change the outcome.
    if (!is_plain_file(folder / std::string(kKeptAtQuitMarker))) unclean = true;
    earlier.push_back(folder);
  }
  if (!unclean) return;
  const std::string marker(kKeptAtQuitMarker);
  // Folders that had no mark are tried too; the failed unlink is ignored.
  for (const std::filesystem::path& folder : earlier) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    ::unlinkat(dir, marker.c_str(), 0);
    ::close(dir);
  }
}

base::Result<void, OpError> RecoveryStore::remove(std::string_view model_id) const {
  // Must come before the deletion, which builds file names from the id.
  if (auto checked = check_model_id(model_id); !checked) return checked;
  // Files that do not exist are passed over, so removing a model without a snapshot succeeds.
  remove_model_files(root_ / session_, model_id);
  return {};
}

base::Result<void, OpError> RecoveryStore::discard_one(std::string_view id) const {
  const auto parts = parse_entry_id(id);
  if (!parts) {
    return base::Err(OpError::make(ErrorCode::kBadRequest, "invalid recovery id '" + std::string(id) + "'"));
  }
  // Both parts are views into the caller's id, which must stay alive until the end of this call.
  const auto [session, model_id] = *parts;
  const std::filesystem::path folder = root_ / std::string(session);
  remove_model_files(folder, model_id);
  // The current run's folder stays even when its last entry is gone.
  if (session == session_) return {};
  // A link named like a session folder goes as a link, whatever it names.
  if (is_link(folder) || list_folder(folder, session).empty()) remove_tree(folder);
  return {};
}

base::Result<void, OpError> RecoveryStore::discard(const std::optional<std::string>& id) const {
  if (id) return discard_one(*id);
  // Listing first already deletes the earlier folders without entries; each remaining folder goes
  // with its last entry. The current run is not listed, so its snapshots survive a discard without
  // an id.
  for (const RecoveryEntry& entry : list_recoverable()) {
    if (auto done = discard_one(entry.id); !done) return done;
  }
  return {};
}

}  // namespace vantorel::core::document
