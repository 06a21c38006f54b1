#pragma once
// Where the signed-in session is kept between runs: one named entry of the
// system's credential store (the Secret Service), never a file. Without a
// Secret Service every operation fails with a sentence; nothing falls back
// to plain text.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::account {

// The store of the saved-session text, behind an interface so that the
// account code can be tested without a Secret Service.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The entry's text; none when there is no entry.
  virtual base::Result<std::optional<std::string>, std::string> read() const = 0;
  // Creates the entry or replaces its text.
  virtual base::Result<void, std::string> write(std::string_view text) const = 0;
  // Removes the entry; a missing entry counts as removed. (`delete` is a
  // keyword here.)
  virtual base::Result<void, std::string> remove() const = 0;
};

inline constexpr std::string_view kCredentialAccountPrefix = "supabase-session";

// "supabase-session:<host>" with the host of the configured Supabase
// address in the URL parser's normal form, or "supabase-session" when none
// is configured, it is no URL or it has no host.
std::string credential_account(const std::optional<std::string>& supabase_url);

// One item of the default collection with the schema "com.vantorel.desktop"
// and the attributes service and account. Each call opens the Secret
// Service afresh; the text itself is never logged.
//   unavailable: "credential store unavailable: <error>"
//   read:   "cannot read from the credential store: <error>"
//   write:  "cannot write to the credential store: <error>"
//   remove: "cannot remove the credential: <error>"
class CredentialEntry final : public CredentialStore {
 public:
  CredentialEntry(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  const std::string& service() const { return service_; }
  const std::string& account() const { return account_; }

  base::Result<std::optional<std::string>, std::string> read() const override;
  base::Result<void, std::string> write(std::string_view text) const override;
  base::Result<void, std::string> remove() const override;

 private:
  std::string service_;
  std::string account_;
};

}  // namespace vantorel::shell::account
