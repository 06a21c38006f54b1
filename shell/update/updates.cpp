/*
 * Takes an update from the feed's manifest to the swapped-in program. The constructor settles the
 * feed address and whether a check is due; check_for_update leaves a newer manifest in pending_,
 * and install_now works on a copy of it, first checking the signature, then downloading, verifying
 * and unpacking. installing_ admits one installation at a time, while pending_ and
 * installed_program_ have a mutex each. A failed install leaves pending_ in place, so a later call
 * can try again.
 */
#include "shell/update/updates.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <iostream>

#include "base/json/writer.hpp"
#include "base/white_space.hpp"
#include "shell/files/service_url.hpp"
#include "shell/update/limits.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/package.hpp"
#include "shell/update/progress.hpp"
#include "shell/update/transfer.hpp"
#include "shell/update/update_state.hpp"

namespace vantorel::shell::update {

namespace fs = std::filesystem;

namespace {

UpdateError update_failed(const std::string& reason) { return {"update", "update failed: " + reason, std::nullopt}; }

// Serves a manifest that does not parse as well as a failed fetch, so both reach the caller as
// "network" with the same hint.
UpdateError network_failed(const std::string& reason) {
  return {"network", "cannot check for updates: " + reason, "Check your internet connection and try again."};
}

// Clears the installing flag on every path out of an installation.
struct InstallingGuard {
  std::atomic<bool>& flag;
  ~InstallingGuard() { flag.store(false); }
};

// A 0600 temporary file for the package, removed when the guard ends.
struct TemporaryPackage {
  // mkstemp overwrites the six X's in place, so path must be declared before fd: members are
  // initialized in declaration order, and afterwards path holds the real name.
  std::string path = (fs::temp_directory_path() / "vantorel-update-XXXXXX").string();
  int fd = ::mkstemp(path.data());
  ~TemporaryPackage() {
    if (fd >= 0) ::close(fd);
    if (fd >= 0) ::unlink(path.c_str());
  }
};

}  // namespace

// Returns the reason for a refusal, or nullopt when the version may be installed. The reasons
// quote both versions, so that the log line explains itself.
std::optional<std::string> Updates::refuse_signed_version(std::string_view trusted_comment,
                                                          const std::string& announced) const {
  const std::optional<std::string> named = signed_version(trusted_comment);
  if (!named) {
    return "the package signature names no version (its trusted comment must carry it, as \"vantorel " + announced +
           "\" does)";
  }
  const auto signed_semver = parse_semver(*named);
  const auto announced_semver = parse_semver(announced);
  // The parse results are tested before they are dereferenced, and a version that does not parse
  // is refused like a differing one. The comparison is by precedence, not by text.
  if (!signed_semver || !announced_semver || compare_precedence(*signed_semver, *announced_semver) != 0) {
    return "the package is signed for version " + *named + ", not for the announced " + announced;
  }
  const auto current = parse_semver(settings_.current_version);
  // Equal versions are refused too: with 0.5.2 running, a package signed for 0.5.2 compares as 0
  // and stops here, while 0.6.0 compares above 0 and passes.
  if (!current || compare_precedence(*signed_semver, *current) <= 0) {
    return "the package is signed for version " + *named + ", which is not newer than the running " +
           settings_.current_version;
  }
  return std::nullopt;
}

std::string update_info_json(const UpdateInfo& info) {
  base::json::Writer w;
  w.begin_object();
  w.key("version");
  w.string(info.version);
  w.key("currentVersion");
  w.string(info.current_version);
  // The table points into info instead of copying, and its order is the output order. Only nullopt
  // is skipped; a present but empty string is still written.
  const std::pair<const char*, const std::optional<std::string>*> optional_members[] = {
      {"notes", &info.notes}, {"date", &info.date}, {"message", &info.message}, {"downloadUrl", &info.download_url}};
  for (const auto& [name, value] : optional_members) {
    if (!*value) continue;
    w.key(name);
    w.string(**value);
  }
  w.key("installable");
  w.boolean(info.installable);
  w.end_object();
  return std::move(w).text();
}

Updates::Updates(UpdateSettings settings) : Updates(std::move(settings), std::cerr) {}

// The body reads settings_, since the parameter has been moved from. The log is kept as a pointer,
// so the stream must outlive this object.
Updates::Updates(UpdateSettings settings, std::ostream& log) : settings_(std::move(settings)), log_(&log) {
  if (settings_.program.empty()) {
    std::error_code ignored;
    settings_.program = fs::read_symlink("/proc/self/exe", ignored).filename();
  }
  if (settings_.feed_url) {
    // An address that does not parse leaves feed_url_ empty, so the object then behaves as if no
    // feed were set and a check answers not_configured.
    if (auto parsed = shell::files::parse_url(*settings_.feed_url)) {
      feed_url_ = parsed->normalized;
    } else {
      *log_ << "[updates] invalid feed URL " << *settings_.feed_url << ": not an absolute URL\n";
    }
  }
  // Without a feed due_ stays false. With a feed but no state file there is no recorded check, so
  // one is due.
  if (feed_url_) {
    const std::optional<std::uint64_t> last =
        settings_.state_file ? read_last_check_file(*settings_.state_file) : std::nullopt;
    due_ = check_due(last, now());
  }
}

std::uint64_t Updates::now() const {
  if (settings_.now_seconds) return settings_.now_seconds();
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge time.
  return since < 0 ? 0 : static_cast<std::uint64_t>(since);
}

base::Result<std::optional<UpdateInfo>, UpdateError> Updates::check_for_update() {
  if (!feed_url_) return base::Err(UpdateError{"not_configured", "Updates are not configured in this build.", std::nullopt});
  // The key's value is not used here. Parsing it now makes a bad key fail before any request,
  // along with a refused address or a bad running version.
  if (auto key = parse_public_key(settings_.public_key); !key) return base::Err(update_failed(key.error()));
  if (auto refused = refuse_address(*feed_url_)) return base::Err(update_failed(*refused));
  const auto current = parse_semver(settings_.current_version);
  if (!current) return base::Err(update_failed("the running version \"" + settings_.current_version + "\" is not a semantic version"));

  auto text = fetch_text(*feed_url_, kMaxManifestBytes, settings_.timeout);
  if (!text) return base::Err(network_failed(text.error()));
  auto manifest = parse_manifest(text.value());
  if (!manifest) return base::Err(network_failed(manifest.error()));

  // The time is recorded once the manifest has parsed, whether or not it offers something newer,
  // so a failed fetch leaves the old record. A failed write is only logged and the check still
  // succeeds.
  if (settings_.state_file) {
    if (auto written = write_state_file(*settings_.state_file, now()); !written) {
      *log_ << "[updates] cannot write " << settings_.state_file->string() << ": " << written.error() << "\n";
    }
  }
  std::optional<UpdateInfo> info;
  std::optional<UpdateManifest> found;
  if (compare_precedence(*parse_semver(manifest.value().version), *current) > 0) {
    UpdateInfo i;
    i.version = manifest.value().version;
    i.current_version = settings_.current_version;
    // Notes of white space alone, such as "  \n", are left out; other notes are passed on
    // untrimmed.
    if (manifest.value().notes && !base::trim_white_space(*manifest.value().notes).empty()) i.notes = manifest.value().notes;
    i.date = manifest.value().pub_date;
    info = std::move(i);
    // Moves the manifest away, so the fields copied into i must be read before this.
    found = std::move(manifest).value();
  }
  // The lock is taken after the network work, not around it. The error returns above leave an
  // earlier pending_ untouched.
  std::lock_guard lock(pending_lock_);
  pending_ = std::move(found);
  return info;
}

base::Result<void, UpdateError> Updates::install(const Progress& progress) {
  auto installed = install_now(progress);
  // Every refusal leaves its reason in the log, whoever asked.
  if (!installed) *log_ << "[updates] install refused: " << installed.error().message << "\n";
  return installed;
}

base::Result<void, UpdateError> Updates::install_now(const Progress& progress) {
  // exchange sets the flag and returns its old value in one step, so only one of two concurrent
  // calls sees false. The busy return must precede the guard, or the refused call would clear the
  // running one's flag.
  if (installing_.exchange(true)) return base::Err(UpdateError{"busy", "the update is already being installed", std::nullopt});
  InstallingGuard guard{installing_};
  std::optional<UpdateManifest> update;
  {
    // The lock covers only the copy, because check_for_update below takes the same non-recursive
    // mutex. With its own copy, this installation is unaffected by a check that replaces pending_
    // during the download.
    std::lock_guard lock(pending_lock_);
    update = pending_;
  }
  if (!update) {
    if (auto checked = check_for_update(); !checked) return base::Err(checked.error());
    std::lock_guard lock(pending_lock_);
    update = pending_;
  }
  if (!update) return base::Err(UpdateError{"not_found", "Vantorel is up to date.", std::nullopt});
  *log_ << "[updates] installing " << update->version << "\n";

  auto key = parse_public_key(settings_.public_key);
  if (!key) return base::Err(update_failed(key.error()));
  auto signature = parse_signature(update->signature);
  if (!signature) return base::Err(update_failed(signature.error()));
  // Before anything is fetched: the updater's key signed it, for the release
  // the feed announces, and that release is newer than this one. A package
  // signed for an old release cannot be passed off as a new one.
  if (auto signer = verify_signer(key.value(), signature.value()); !signer) {
    return base::Err(update_failed(signer.error()));
  }
  // Comes after verify_signer, because the version in the trusted comment counts only once the
  // signer has been checked.
  if (auto refused = refuse_signed_version(signature.value().trusted_comment, update->version)) {
    return base::Err(update_failed(*refused));
  }

  // Created after the refusals above, so those leave no file behind. Its destructor closes and
  // removes the file on each return below, success included.
  TemporaryPackage package;
  if (package.fd < 0) return base::Err(update_failed("cannot create a temporary file for the package"));
  std::optional<ProgressThrottle> throttle;
  auto downloaded = download_to_fd(update->url, package.fd, kMaxPackageBytes, settings_.timeout,
                                   [&](std::uint64_t length, std::optional<std::uint64_t> total) {
                                     // The throttle needs the total, which arrives with the first
                                     // chunk. on_chunk stands first in the condition below so that
                                     // it counts chunks even when progress is empty.
                                     if (!throttle) throttle.emplace(total);
                                     if (throttle->on_chunk(length) && progress) progress(throttle->received(), total);
                                   });
  if (!downloaded) return base::Err(update_failed(downloaded.error()));
  // Brings delayed write errors to light before the file is read back through its path.
  if (::fsync(package.fd) != 0) return base::Err(update_failed("cannot write the downloaded package"));
  *log_ << "[updates] download complete, installing\n";

  if (auto verified = verify_file_signature(key.value(), signature.value(), package.path); !verified) {
    return base::Err(update_failed(verified.error()));
  }
  if (auto installed = install_package(package.path, settings_.install_folder, settings_.program); !installed) {
    return base::Err(update_failed(installed.error()));
  }
  {
    // Set only after the package is in place, and under the lock because installed_program may be
    // called from another thread.
    std::lock_guard lock(installed_lock_);
    installed_program_ = settings_.install_folder / settings_.program;
  }
  *log_ << "[updates] installed; relaunching\n";
  return {};
}

std::optional<fs::path> Updates::installed_program() const {
  std::lock_guard lock(installed_lock_);
  return installed_program_;
}

std::optional<fs::path> running_install_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // With the error_code overload a failed read does not throw, so it has to be tested here.
  if (error || self.empty()) return std::nullopt;
  return self.parent_path();
}

}  // namespace vantorel::shell::update
