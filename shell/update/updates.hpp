#pragma once
// Updates: the update service's managed state, shared by every command and
// task for the life of the process, registered even when no feed is
// configured. It checks the feed's manifest, remembers the update found,
// and installs it: before the package is fetched, its minisign signature
// (carried by the manifest) must be by the configured updater key and its
// trusted comment must name the announced version, newer than the running
// one; the package then downloads to a private temporary file, its content
// is verified against the signature, and only then is it unpacked beside the
// install folder and swapped in. Any failure keeps the installed program as
// it was, and every refused install logs "[updates] install refused: <why>".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/update/manifest.hpp"

namespace vantorel::shell::update {

// The exit code with which the desktop program's run loop starts itself again.
inline constexpr int kRelaunchExitCode = 2147483647;

struct UpdateError {
  const char* code = "";  // not_configured, update, network, busy, not_found
  std::string message;
  std::optional<std::string> hint;
  friend bool operator==(const UpdateError& a, const UpdateError& b) {
    return std::string_view(a.code) == b.code && a.message == b.message && a.hint == b.hint;
  }
};

struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::optional<std::string> message;
  std::optional<std::string> download_url;
  bool installable = true;
};
// Members in declaration order; absent ones left out.
std::string update_info_json(const UpdateInfo& info);

struct UpdateSettings {
  std::optional<std::string> feed_url;            // the configuration's choice
  std::optional<std::filesystem::path> state_file;  // update-state.json, when the per-user folder resolved
  std::string public_key;                          // base64 text of the updater's minisign public key
  std::string current_version;
  std::filesystem::path install_folder;            // the folder the running program was installed into
  // The running program's path inside install_folder. Empty: the file name
  // of the running executable, read when the state is built (afterwards the
  // swap renames the folder under the running program).
  std::filesystem::path program;
  std::chrono::milliseconds timeout{30'000};
  std::function<std::uint64_t()> now_seconds;      // empty: the system clock
};

class Updates {
 public:
  explicit Updates(UpdateSettings settings, std::ostream& log);
  explicit Updates(UpdateSettings settings);
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  bool configured() const { return feed_url_.has_value(); }
  const std::string& current_version() const { return settings_.current_version; }
  // Whether a background check was due when the state was built.
  bool background_check_due() const { return due_; }
  bool installing() const { return installing_.load(); }

  // Fetches the manifest; an update newer than the running version is
  // remembered and described, none clears what was remembered.
  base::Result<std::optional<UpdateInfo>, UpdateError> check_for_update();

  using Progress = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;
  // Installs the remembered update (checking first when none is), calling
  // `progress` as the download goes. One installation at a time.
  base::Result<void, UpdateError> install(const Progress& progress);

  // The program to start after a successful installation: the same
  // program inside the new install folder. None before one.
  std::optional<std::filesystem::path> installed_program() const;

 private:
  std::uint64_t now() const;
  base::Result<void, UpdateError> install_now(const Progress& progress);
  // Why the version a signature names cannot be installed for the announced
  // one: none named, another than announced, or not newer than this run's.
  std::optional<std::string> refuse_signed_version(std::string_view trusted_comment, const std::string& announced) const;

  UpdateSettings settings_;
  std::ostream* log_;
  std::optional<std::string> feed_url_;
  bool due_ = false;
  mutable std::mutex pending_lock_;
  std::optional<UpdateManifest> pending_;
  std::atomic<bool> installing_{false};
  mutable std::mutex installed_lock_;
  std::optional<std::filesystem::path> installed_program_;
};

// The folder of the running program (where an update installs), from
// /proc/self/exe; none when it cannot be read.
std::optional<std::filesystem::path> running_install_folder();

}  // namespace vantorel::shell::update
