/*
 * Keeps the set of paths that may be opened and a bounded, most-recent-first list of those to
 * remember across runs. Paths are compared by the key from normalize_access_path, while the list
 * also keeps the text as given. grant does all its work at once under mutex_; grant_launch adds
 * the grants at once and leaves the file checks and the save to a worker thread fed through
 * launches_. mutex_ covers grants, list and file path, launches_mutex_ covers the worker's queue
 * and flags, and neither is taken while the other is held.
 */
#include "shell/files/path_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "base/json/json.hpp"
#include "base/user_dirs.hpp"
#include "base/utf8.hpp"
#include "shell/files/limits.hpp"
#include "shell/files/state_file.hpp"

namespace vantorel::shell::files {
namespace {

// The text after the last "/"; empty, "." and ".." name no file.
std::optional<std::string_view> file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// The text after the file name's last dot, unless that dot is its first
// character (".stp" is a hidden file without extension).
std::optional<std::string_view> extension_of(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

bool equal_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first, since std::equal with three iterators reads as many characters of b
  // as a has. Only A to Z are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The JSON string as known-paths.json holds it, quotes and escapes included.
std::size_t written_size(std::string_view text) {
  base::json::Writer w;
  w.string(text);
  return w.text().size();
}

// JSON text is UTF-8, so a path of other bytes could not be written and read back unchanged; such
// a path can still be granted for the run.
bool can_remember(std::string_view text) {
  return base::is_valid_utf8(text) && written_size(text) <= kMaxRememberedEntryBytes;
}

// The file's bytes when it is a regular file within the size limit. The
// FIFO and growth guards keep a planted or changing file from blocking the
// start or costing memory.
std::optional<std::string> read_known_paths_bytes(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxKnownPathsFileBytes) return std::nullopt;
  // Read in pieces up to one byte past the limit: a file that grew since
  // fstat is still refused without holding more than that.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char piece[65536];
  while (bytes.size() <= kMaxKnownPathsFileBytes) {
    // The limit plus one is the most ever held: a file of exactly the limit gets one more read,
    // which returns 0, and is accepted, while one byte more ends the loop and is refused.
    const ssize_t n = ::read(fd, piece, std::min(sizeof piece, kMaxKnownPathsFileBytes + 1 - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(piece, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

// Works on the text alone, without asking the disk, so links are not resolved. "/a//b/./c/"
// becomes "/a/b/c" and "/" stays "/"; a relative path, a NUL or a ".." part gives none.
std::optional<std::string> normalize_access_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string key;
  key.reserve(path.size());
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // Dropping the part before ".." could name another file when that part is a link, so such a
    // path is refused whole.
    if (part == "..") return std::nullopt;
    key.push_back('/');
    key.append(part);
  }
  if (key.empty()) key = "/";
  return key;
}

bool is_document_path(std::string_view path) {
  const auto ext = extension_of(path);
  if (!ext) return false;
  for (std::string_view known : {"stp", "step", "vtpt", "vtasm", "vtdrw"}) {
    if (equal_ascii_case(*ext, known)) return true;
  }
  return false;
}

// The extension is added, never replaced: with ".step", "/d/a.STEP" stays as it is and "/d/a.stl"
// becomes "/d/a.stl.step". When the path names no file, or the extension is empty or holds "/" or
// NUL, the path comes back unchanged.
std::string ensure_extension(std::string_view path, std::string_view extension) {
  const std::size_t first = extension.find_first_not_of('.');
  const std::string_view wanted = first == std::string_view::npos ? std::string_view() : extension.substr(first);
  if (wanted.empty() || wanted.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      !file_name(path)) {
    return std::string(path);
  }
  const auto current = extension_of(path);
  if (current && equal_ascii_case(*current, wanted)) return std::string(path);
  std::string out(path);
  out.push_back('.');
  out.append(wanted);
  return out;
}

void PathAccess::grant(std::string_view path, bool remember) {
  auto key = normalize_access_path(path);
  if (!key) return;
  std::lock_guard lock(mutex_);
  // Granted before the remember check, so a path whose text cannot be stored is still allowed
  // during this run.
  granted_.insert(*key);
  if (!remember || !can_remember(path)) return;

  // A path granted again moves to the front under its newest spelling.
  std::erase_if(remembered_, [&](const RememberedPath& r) { return r.key == *key; });
  remembered_.insert(remembered_.begin(), RememberedPath{std::string(path), std::move(*key)});
  // Keys in the list are distinct, so an evicted key belongs to no kept
  // entry: forgetting a path withdraws its grant for the rest of the run.
  if (remembered_.size() > kMaxRememberedPaths) {
    for (auto it = remembered_.begin() + kMaxRememberedPaths; it != remembered_.end(); ++it) granted_.erase(it->key);
    remembered_.resize(kMaxRememberedPaths);
  }
  save_locked();
}

// The worker leaves only when launches_ is empty, so launches still queued are dealt with before
// the join returns. The lock is released before joining because the worker needs it to wake.
PathAccess::~PathAccess() {
  {
    std::lock_guard lock(launches_mutex_);
    closing_ = true;
  }
  launches_changed_.notify_all();
  if (rememberer_.joinable()) rememberer_.join();
}

void PathAccess::grant_launch(std::vector<std::string> paths) {
  {
    std::lock_guard lock(mutex_);
    for (const std::string& p : paths) {
      if (auto key = normalize_access_path(p)) granted_.insert(std::move(*key));
    }
  }
  if (paths.empty()) return;
  std::lock_guard lock(launches_mutex_);
  launches_.push_back(std::move(paths));
  // Started with the first launch that has paths, under launches_mutex_ so that two launches
  // cannot both start it.
  if (!rememberer_.joinable()) rememberer_ = std::thread([this] { remember_launches(); });
  launches_changed_.notify_all();
}

void PathAccess::wait_for_launches() {
  std::unique_lock lock(launches_mutex_);
  // An empty queue is not enough: the worker takes the batch out before it has dealt with it, and
  // remembering_ marks that stretch.
  launches_changed_.wait(lock, [this] { return launches_.empty() && !remembering_; });
}

void PathAccess::remember_launches() {
  std::unique_lock lock(launches_mutex_);
  for (;;) {
    launches_changed_.wait(lock, [this] { return closing_ || !launches_.empty(); });
    if (launches_.empty()) return;  // closing, nothing left
    std::vector<std::vector<std::string>> batch = std::exchange(launches_, {});
    remembering_ = true;
    lock.unlock();
    // The disk is asked outside every lock; the list changes under it once.
    std::vector<RememberedPath> kept;
    std::unordered_set<std::string> launched;
    for (std::vector<std::string>& paths : batch) {
      for (std::string& p : paths) {
        auto key = normalize_access_path(p);
        if (!key) continue;
        launched.insert(*key);
        struct stat st {};
        if (!can_remember(p) || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        kept.push_back(RememberedPath{std::move(p), std::move(*key)});
      }
    }
    {
      std::lock_guard paths_lock(mutex_);
      // The last of the launch ends first, as one grant after another would
      // leave it; a key given twice keeps its last place.
      std::vector<RememberedPath> front;
      std::unordered_set<std::string> seen;
      for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (seen.insert(it->key).second) front.push_back(std::move(*it));
      }
      std::erase_if(remembered_, [&](const RememberedPath& r) { return seen.contains(r.key); });
      remembered_.insert(remembered_.begin(), std::make_move_iterator(front.begin()),
                         std::make_move_iterator(front.end()));
      if (remembered_.size() > kMaxRememberedPaths) {
        // An older entry pushed off the end loses its grant, but a path of this batch keeps it
        // even when the list has no room for it.
        for (auto it = remembered_.begin() + kMaxRememberedPaths; it != remembered_.end(); ++it) {
          if (!launched.contains(it->key)) granted_.erase(it->key);
        }
        remembered_.resize(kMaxRememberedPaths);
      }
      if (!front.empty()) save_locked();
    }
    lock.lock();
    remembering_ = false;
    launches_changed_.notify_all();
  }
}

bool PathAccess::is_allowed(std::string_view path) const {
  const auto key = normalize_access_path(path);
  if (!key) return false;
  std::lock_guard lock(mutex_);
  // Keys must match exactly: a granted folder does not cover the files in it.
  return granted_.contains(*key);
}

void PathAccess::set_known_paths_file(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  known_paths_file_ = std::move(file);
}

bool PathAccess::load_known_paths(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  known_paths_file_ = file;
  struct stat st {};
  // A failed stat, for whatever reason, counts as no file and raises the flag. A file that exists
  // but cannot be read or parsed leaves the flag and the list as they were.
  if (::stat(file.c_str(), &st) != 0) {
    seed_from_recent_ = true;
    return true;
  }
  // O_NONBLOCK lets the open of a FIFO return at once, so the type check that follows can refuse
  // it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return seed_from_recent_;
  const auto bytes = read_known_paths_bytes(fd);
  ::close(fd);
  if (!bytes) return seed_from_recent_;
  auto texts = base::json::from_text<std::vector<std::string>>(*bytes);
  if (!texts) return seed_from_recent_;

  std::vector<RememberedPath> loaded;
  // Only the first kMaxRememberedPaths entries are looked at; one skipped below is not made up for
  // by a later one.
  const std::size_t count = std::min(texts.value().size(), kMaxRememberedPaths);
  for (std::size_t i = 0; i < count; ++i) {
    std::string& text = texts.value()[i];
    auto key = normalize_access_path(text);
    if (!key || !can_remember(text)) continue;
    // The first (most recent) of repeated keys wins, keeping keys distinct.
    if (std::any_of(loaded.begin(), loaded.end(), [&](const RememberedPath& r) { return r.key == *key; })) continue;
    loaded.push_back(RememberedPath{std::move(text), std::move(*key)});
  }
  for (const RememberedPath& r : loaded) granted_.insert(r.key);
  remembered_ = std::move(loaded);
  return seed_from_recent_;
}

bool PathAccess::take_seed_flag() {
  std::lock_guard lock(mutex_);
  return std::exchange(seed_from_recent_, false);
}

void PathAccess::save_known_paths() {
  std::lock_guard lock(mutex_);
  save_locked();
}

// The caller holds mutex_. Each save rewrites the whole list, newest first, with the text as given
// and not the keys; until a file is set, nothing is written.
void PathAccess::save_locked() const {
  if (!known_paths_file_) return;
  base::json::Writer w;
  w.begin_array();
  for (const RememberedPath& r : remembered_) w.string(r.text);
  w.end_array();

  std::error_code ignored;
  std::filesystem::create_directories(known_paths_file_->parent_path(), ignored);
  // A failed save leaves the file as it was; the grants of this run stand.
  (void)write_state_file(*known_paths_file_, w.text());
}

std::vector<std::string> PathAccess::remembered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(remembered_.size());
  for (const RememberedPath& r : remembered_) out.push_back(r.text);
  return out;
}

std::optional<std::filesystem::path> PathAccess::known_paths_file() const {
  std::lock_guard lock(mutex_);
  return known_paths_file_;
}

std::optional<std::filesystem::path> per_user_known_paths_file() {
  auto folder = base::per_user_folder();
  if (!folder) return std::nullopt;
  return *folder / kKnownPathsFileName;
}

base::Result<void, PathRefusal> check_document_path_access(
    const PathAccess& access, std::string_view path,
    const std::function<std::vector<std::string>()>& open_model_paths) {
  if (access.is_allowed(path)) return {};
  const auto key = normalize_access_path(path);
  // key is tested first because two paths that cannot be normalized would both be none and compare
  // equal. The model paths are asked for only after the grants fail, and a match adds no grant.
  if (key && open_model_paths) {
    for (const std::string& source : open_model_paths()) {
      if (normalize_access_path(source) == key) return {};
    }
  }
  return base::Err(kPathRefusal);
}

}  // namespace vantorel::shell::files
