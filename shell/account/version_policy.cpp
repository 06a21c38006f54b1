/*
 * Asks the account service for a verdict on this version, keeps it in memory and in a cache file,
 * and passes it on to the page. The constructor seeds the status from the cache alone; after that
 * check_version does the work: request, cache write, cache read, merge with the status held so
 * far. Once both locks are released it logs, sends the status event, offers an update and checks
 * the user in. The loop thread just repeats check_version, and lets its result set the next wait.
 */
#include "shell/account/version_policy.hpp"

#include <sstream>
#include <thread>

#include "base/json/json.hpp"
#include "shell/account/auth_state.hpp"
#include "shell/account/service_calls.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

std::string_view state_log_name(CheckStatus status) {
  switch (status) {
    case CheckStatus::kOk: return "Ok";
    case CheckStatus::kUpdateAvailable: return "UpdateAvailable";
    case CheckStatus::kBlocked: return "Blocked";
    case CheckStatus::kUnknown: return "Unknown";
  }
  // The switch has no default, so this catches a value outside the four enumerators; without it
  // control would run off the end of the function, which is undefined.
  return "Unknown";
}

// Lines a reader wrote to a stream, one log line each.
void forward_lines(const AccountHost& host, const std::string& text) {
  // getline drops the line ends, and a final newline adds no empty entry: "a\nb\n" logs "a" and
  // "b", and an empty text logs nothing.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) host.write_log(line);
}

// Folds three kinds of failure into CheckFailed: no reply, a reply that does not parse, and a
// well-formed "unknown". The last must not pass as a CheckResponse, since check_version writes any
// CheckResponse to the cache and lets it lift a block.
CheckOutcome read_answer(const base::Result<std::string, ServiceError>& body) {
  if (!body) return CheckFailed{body.error().message};
  auto answer = parse_check_response(body.value());
  if (!answer) return CheckFailed{"unexpected answer from the version check: " + answer.error()};
  if (answer.value().status == CheckStatus::kUnknown) {
    return CheckFailed{"unexpected answer from the version check: status \"unknown\""};
  }
  return clean_check_response(std::move(answer).value());
}

}  // namespace

std::string update_offer_json(const UpdateOffer& offer) {
  json::Writer w;
  w.begin_object();
  // An absent value leaves out the key as well, so the page sees no null members.
  const auto text = [&](std::string_view name, const std::optional<std::string>& value) {
    if (!value) return;
    w.key(name);
    w.string(*value);
  };
  w.key("version");
  w.string(offer.version);
  w.key("currentVersion");
  w.string(offer.current_version);
  text("notes", offer.notes);
  text("date", offer.date);
  text("message", offer.message);
  text("downloadUrl", offer.download_url);
  w.key("installable");
  w.boolean(offer.installable);
  w.end_object();
  return std::move(w).text();
}

VersionChecker::VersionChecker(VersionSettings settings, std::optional<std::filesystem::path> cache_file,
                               std::shared_ptr<const HttpClient> client, AccountHost host)
    : settings_(std::move(settings)),
      cache_file_(std::move(cache_file)),
      client_(std::move(client)),
      host_(std::move(host)) {
  std::optional<CachedCheck> cached;
  if (cache_file_) {
    // The cache reader reports to a stream, so its text is collected here and then passed to the
    // host line by line.
    std::ostringstream lines;
    cached = read_cached_check(*cache_file_, lines);
    forward_lines(host_, lines.str());
  }
  // NoAttempt marks that no request has been made, so the cached record is all this status can
  // draw on. No lock is needed, as no other thread can hold the object yet.
  status_ = VersionStatus::from_check(settings_.key, configured(), NoAttempt{}, cached, host_.now());
  if (status_.state == CheckStatus::kBlocked) host_.write_log("[version] this version was blocked at the last successful check");
}

VersionStatus VersionChecker::status() const {
  std::lock_guard lock(status_lock_);
  // The copy is made before the guard is destroyed, so the caller gets a consistent status and may
  // use it without the lock.
  return status_;
}

bool VersionChecker::blocked() const {
  std::lock_guard lock(status_lock_);
  return status_.state == CheckStatus::kBlocked;
}

bool VersionChecker::check_version() {
  VersionStatus next;
  {
    // Also covers the cache file's write and read and the status replacement, so overlapping calls
    // cannot mix their steps. Where both locks are held, this one is taken first; keep that order.
    std::lock_guard checking(check_lock_);
    const json::Value request = json::Map{{"p_channel", json::Value(settings_.key.channel)},
                                          {"p_platform", json::Value(settings_.key.platform)},
                                          {"p_version", json::Value(settings_.key.app_version)}};
    const CheckOutcome outcome =
        read_answer(call_rpc(settings_.auth, *client_, "check_version", request, std::nullopt));
    // One clock reading, taken after the reply, goes into both the cache record and the status, so
    // the two agree on the time.
    const std::uint64_t now = host_.now();
    const auto* answer = std::get_if<CheckResponse>(&outcome);
    // A failed check leaves the file alone, so the last real verdict is still there to be read
    // back below and at the next start.
    if (answer && cache_file_) {
      CachedCheck record{1, settings_.key.backend, settings_.key.app_version, settings_.key.platform,
                         settings_.key.channel, now, *answer};
      // A write that fails is logged and the check goes on; the new verdict still takes effect in
      // memory.
      if (auto written = write_cached_check(*cache_file_, record); !written) host_.write_log("[version] " + written.error());
    }
    std::optional<CachedCheck> cached;
    if (cache_file_) {
      std::ostringstream lines;
      cached = read_cached_check(*cache_file_, lines);
      forward_lines(host_, lines.str());
    }
    next = VersionStatus::from_check(settings_.key, configured(), outcome, cached, now);
    std::lock_guard lock(status_lock_);
    // Keeps a block that the cache could not give back, for instance when there is no cache file.
    // The old status stays, with its reason and times, but carries the new error, which is copied
    // out first because the next line overwrites it. A real answer skips this branch, so "ok" does
    // lift a block.
    if (!answer && next.state != CheckStatus::kBlocked && status_.state == CheckStatus::kBlocked) {
      std::optional<std::string> error = next.error;
      next = status_;
      next.from_cache = true;
      next.error = std::move(error);
    }
    status_ = next;
  }

  // From here on the local copy is used and neither lock is held, so a host callback or the
  // updater may call status() without a deadlock.
  if (next.error) {
    host_.write_log("[version] check failed (" + *next.error + "); " +
                    (next.from_cache ? "keeping the cached block" : "not blocking"));
  } else {
    host_.write_log("[version] " + next.platform + " " + next.current_version + ": " +
                    std::string(state_log_name(next.state)) + (next.reason ? " (" + *next.reason + ")" : ""));
  }
  if (auto sent = host_.send(kVersionStatusEvent, version_status_json(next)); !sent) {
    host_.write_log("[version] cannot emit " + std::string(kVersionStatusEvent) + ": " + sent.error());
  }
  if (next.state == CheckStatus::kUpdateAvailable) offer_update_after_policy(next);
  touch_profile();
  // Speaks for the check alone: a lost event, a failed offer or a failed check-in does not make it
  // false.
  return !next.error;
}

// The updater's offer wins; the policy's own is the fallback when no updater is set, its check
// fails or it finds nothing. With 0.6.0 announced and 0.6.1 found by the updater, the page is
// offered 0.6.1.
void VersionChecker::offer_update_after_policy(const VersionStatus& status) {
  std::optional<UpdateOffer> offer;
  if (updater_check_) {
    auto found = updater_check_();
    if (!found) {
      host_.write_log("[updates] check after the version policy failed: " + found.error());
    } else if (found.value()) {
      offer = std::move(found.value());
      // Message and link come from the policy even when it has none, so whatever the updater put
      // there is replaced.
      offer->message = status.message;
      offer->download_url = status.download_url;
    }
  }
  if (!offer) {
    // Without both a version and a link there is nothing to offer, and no event is sent.
    if (!status.latest_version || !status.download_url) return;
    offer = UpdateOffer{*status.latest_version, status.current_version, status.release_notes, std::nullopt,
                        status.message, status.download_url, false};
  }
  if (auto sent = host_.send(kUpdateAvailableEvent, update_offer_json(*offer)); !sent) {
    host_.write_log("[updates] cannot emit " + std::string(kUpdateAvailableEvent) + ": " + sent.error());
  }
}

void VersionChecker::touch_profile() {
  // Empty when no account was set or the AuthState is gone, as the checker does not keep it alive.
  auto auth = auth_.lock();
  if (!auth || !settings_.auth) return;
  auto token = auth->access_token();
  if (!token) {
    host_.write_log("[version] no access token for the profile check-in: " + token.error().message);
    return;
  }
  // A token result without an error but also without a token means nobody is signed in, so this
  // ends without a log line.
  if (!token.value()) return;
  const json::Value body = json::Map{{"p_app_version", json::Value(settings_.key.app_version)},
                                     {"p_platform", json::Value(settings_.key.platform)}};
  if (auto done = call_rpc(settings_.auth, *client_, "touch_profile", body, token.value()); !done) {
    host_.write_log("[version] profile check-in failed: " + done.error().message);
  }
}

void VersionChecker::start_loop() {
  // Every start gets a signal of its own, shared by the member and the thread. Stopping the former
  // one ends the former loop, and a later start cannot revive it.
  auto stop = std::make_shared<StopSignal>();
  {
    std::lock_guard lock(status_lock_);
    if (loop_stop_) loop_stop_->stop();
    loop_stop_ = stop;
  }
  // The captured self keeps the checker alive while the loop runs, so dropping the other pointers
  // does not end it; stop_loop does.
  std::thread([self = shared_from_this(), stop] {
    if (!self->host_.pause(kFirstCheckDelay, *stop)) return;
    while (!stop->stopped()) {
      const bool ok = self->check_version();
      if (!self->host_.pause(ok ? kCheckAfterSuccess : kCheckAfterFailure, *stop)) return;
    }
  }).detach();
}

// Signals without waiting: the thread is detached, and a check already under way runs to its end
// and may still send events. A second call finds no signal and does nothing.
void VersionChecker::stop_loop() {
  std::lock_guard lock(status_lock_);
  if (loop_stop_) loop_stop_->stop();
  loop_stop_.reset();
}

}  // namespace vantorel::shell::account
