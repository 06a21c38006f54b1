#pragma once
// The minimum-version policy at run time: the checker that asks the
// account service about this version, keeps the verdict (a block sticks
// through failed checks and restarts, by the cache), tells the page,
// offers an update when one is announced, and checks the signed-in user
// in. One check at a time (check_lock, held across the request); the status
// lock is held only to read or replace the status.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/account/account_host.hpp"
#include "shell/account/http_client.hpp"
#include "shell/account/session_records.hpp"
#include "shell/account/version_check.hpp"

namespace vantorel::shell::account {

class AuthState;

inline constexpr std::string_view kVersionStatusEvent = "vantorel://version-status";
inline constexpr std::string_view kUpdateAvailableEvent = "vantorel://update-available";

// The periodic check: first after 3 s, then 6 h after a success and 30
// minutes after a failure.
inline constexpr std::chrono::seconds kFirstCheckDelay{3};
inline constexpr std::chrono::seconds kCheckAfterSuccess{21'600};
inline constexpr std::chrono::seconds kCheckAfterFailure{1'800};

// An update as the page is told of it: members in this order, absent ones
// left out.
struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::optional<std::string> message;
  std::optional<std::string> download_url;
  bool installable = false;
};
std::string update_offer_json(const UpdateOffer& offer);

struct VersionSettings {
  CheckKey key;  // backend: the account service URL, empty when not configured
  std::optional<AuthConfig> auth;
};

class VersionChecker : public std::enable_shared_from_this<VersionChecker> {
 public:
  // The updater's own check, asked when the policy announces an update:
  // its offer, none when it finds nothing, or its failure's message.
  using UpdaterCheck = std::function<base::Result<std::optional<UpdateOffer>, std::string>()>;

  // The start status from the cache file (a block read back, else
  // Unknown); "[version] this version was blocked at the last successful
  // check" when it is a block.
  VersionChecker(VersionSettings settings, std::optional<std::filesystem::path> cache_file,
                 std::shared_ptr<const HttpClient> client, AccountHost host);

  const VersionSettings& settings() const { return settings_; }
  bool configured() const { return settings_.auth.has_value(); }
  VersionStatus status() const;
  bool blocked() const;

  // Both installed by the start-up before any check runs.
  void set_account(std::weak_ptr<AuthState> auth) { auth_ = std::move(auth); }
  void set_updater_check(UpdaterCheck check) { updater_check_ = std::move(check); }

  // One check to its end; true when it succeeded.
  bool check_version();
  // The signed-in user's version and platform to the service; no request
  // when signed out or not configured.
  void touch_profile();

  // The periodic check on a thread of its own, until stop_loop (the
  // checker must be held by a shared_ptr).
  void start_loop();
  void stop_loop();

 private:
  void offer_update_after_policy(const VersionStatus& status);

  VersionSettings settings_;
  std::optional<std::filesystem::path> cache_file_;
  std::shared_ptr<const HttpClient> client_;
  AccountHost host_;
  std::weak_ptr<AuthState> auth_;
  UpdaterCheck updater_check_;

  mutable std::mutex status_lock_;
  VersionStatus status_;
  std::mutex check_lock_;
  std::shared_ptr<StopSignal> loop_stop_;
};

}  // namespace vantorel::shell::account
