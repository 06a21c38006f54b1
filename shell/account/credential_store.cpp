/*
 * Keeps one secret text in the Secret Service through libsecret's blocking calls, found again by
 * its service and account attributes. Reading, writing and removing each first connect through one
 * shared probe, so a missing service gives the same "unavailable" sentence everywhere, and only
 * then do the operation itself. GLib errors are turned into strings and freed on the way out. No
 * state is kept between calls beyond the two names and a constant schema.
 */
#include "shell/account/credential_store.hpp"

#include <libsecret/secret.h>

#include "base/utf8.hpp"
#include "shell/files/service_url.hpp"

namespace vantorel::shell::account {
namespace {

// Built once, on first use, and then shared. With SECRET_SCHEMA_NONE libsecret matches the schema
// name as well as the attributes, so changing the name would make entries already saved impossible
// to find.
const SecretSchema& entry_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.vantorel.desktop";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry with a null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

// Takes over a GError and gives its message.
std::string take_message(GError* error) {
  // Copies the message before the error is freed below. A null error is allowed and gives "unknown
  // error".
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// Connects to the Secret Service; the failure is the "unavailable" one for
// every operation.
base::Result<void, std::string> open_service() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) return base::Err("credential store unavailable: " + take_message(error));
  // The connection serves only as a probe; the reference is dropped and the password calls find
  // the service themselves.
  g_object_unref(service);
  return {};
}

}  // namespace

std::string credential_account(const std::optional<std::string>& supabase_url) {
  std::string account(kCredentialAccountPrefix);
  if (!supabase_url) return account;
  const auto url = files::parse_url(*supabase_url);
  if (!url || !url->host) return account;
  return account + ":" + *url->host;
}

base::Result<std::optional<std::string>, std::string> CredentialEntry::read() const {
  if (auto opened = open_service(); !opened) return base::Err(opened.error());
  GError* error = nullptr;
  gchar* text = secret_password_lookup_sync(&entry_schema(), nullptr, &error, "service", service_.c_str(),
                                            "account", account_.c_str(), nullptr);
  // The error is looked at first, because a null text alone means only that there is no such
  // entry.
  if (error != nullptr) return base::Err("cannot read from the credential store: " + take_message(error));
  if (text == nullptr) return std::optional<std::string>{};
  std::string out(text);
  // Text from a lookup must go back through libsecret's own free function, after the copy is made.
  secret_password_free(text);
  return std::optional<std::string>(std::move(out));
}

base::Result<void, std::string> CredentialEntry::write(std::string_view text) const {
  // The Secret Service holds text; a NUL would cut it short.
  if (!base::is_valid_utf8(text) || text.find('\0') != std::string_view::npos) {
    return base::Err(std::string("cannot write to the credential store: the text is not valid UTF-8"));
  }
  if (auto opened = open_service(); !opened) return base::Err(opened.error());
  // A string_view need not end in a NUL, but libsecret takes a C string, so an owned copy is made.
  const std::string owned(text);
  const std::string label = "Vantorel session (" + account_ + ")";
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(&entry_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), owned.c_str(), nullptr,
                                 &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
  // A refusal that sets no error still fails here, with "unknown error" as its reason.
  if (!stored || error != nullptr) return base::Err("cannot write to the credential store: " + take_message(error));
  return {};
}

base::Result<void, std::string> CredentialEntry::remove() const {
  if (auto opened = open_service(); !opened) return base::Err(opened.error());
  GError* error = nullptr;
  // False without an error: there was no such item, which counts as removed.
  secret_password_clear_sync(&entry_schema(), nullptr, &error, "service", service_.c_str(), "account",
                             account_.c_str(), nullptr);
  if (error != nullptr) return base::Err("cannot remove the credential: " + take_message(error));
  return {};
}

}  // namespace vantorel::shell::account
