/*
 * Makes the shell's calls to its two backends: remote procedures by POST, and the online service
 * by GET. Both check their configuration first, add a bearer token where there is one, and send
 * through the shared HTTP client. Failures come back as a ServiceError, whether from missing
 * configuration, the network or a status outside 200 to 299. On success the raw body is returned,
 * and the health call goes one step further by decoding the body and writing it out anew.
 */
#include "shell/account/service_calls.hpp"

#include <algorithm>

#include "base/json/json.hpp"
#include "shell/account/auth_state.hpp"
#include "shell/files/service_url.hpp"
#include "shell/files/unicode_text.hpp"

namespace vantorel::base::json {

using vantorel::shell::account::Health;

// Tells the JSON reader which keys fill a Health. The specialization has to stand before the first
// `from_text<Health>` below, which would otherwise use the general template.
template <>
struct Mapping<Health> : RecordMapping<Health> {
  static const Record<Health>& record() {
    static const auto r = Record<Health>("Health").field("status", &Health::status).field("version", &Health::version);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

// The last field, the HTTP status, stays empty because no request was made.
ServiceError not_configured(std::string message, std::optional<std::string> hint = std::nullopt) {
  return ServiceError{"not_configured", std::move(hint), std::move(message), std::nullopt};
}

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

// Looks only at the shape, three parts joined by two dots, and verifies nothing. "eyJh.b.c"
// passes; "sb_publishable_x" does not.
bool is_jwt_shaped(std::string_view key) {
  return key.starts_with("eyJ") && std::count(key.begin(), key.end(), '.') == 2;
}

base::Result<std::string, ServiceError> call_rpc(const std::optional<AuthConfig>& auth, const HttpClient& client,
                                                 std::string_view procedure, const json::Value& body,
                                                 const std::optional<std::string>& access_token) {
  if (!auth) return base::Err(not_configured("The Vantorel backend is not configured."));
  HttpRequest request;
  request.method = "POST";
  request.url = auth->supabase_url + "/rest/v1/rpc/" + std::string(procedure);
  request.body = json::to_text(body);
  request.headers = {{"Content-Type", "application/json"}, {"apikey", auth->anon_key}};
  // The user's token comes first, and the configured key stands in only when it has the shape of a
  // JWT. Any other key goes in the apikey header alone, since it is no bearer token.
  if (access_token) {
    request.headers.emplace_back("Authorization", "Bearer " + *access_token);
  } else if (is_jwt_shaped(auth->anon_key)) {
    request.headers.emplace_back("Authorization", "Bearer " + auth->anon_key);
  }
  auto answer = client.send(request);
  // No answer at all is a network error; an answer with a bad status is decoded from its body
  // instead.
  if (!answer) return base::Err(network_error(answer.error()));
  if (!is_success(answer.value().status)) {
    return base::Err(decode_service_error(answer.value().status, answer.value().body));
  }
  return std::move(answer.value().body);
}

// Joins `path` to the configured base address and returns the body of a 2xx answer. The base is
// checked on every call, so a bad setting shows up as a "not_configured" error here and not at
// start-up.
base::Result<std::string, ServiceError> api_get(const std::optional<std::string>& api_base_url, AuthState& auth,
                                                std::string_view path) {
  if (!api_base_url) {
    return base::Err(not_configured("The Vantorel online service is not configured in this build.",
                                    "Set apiBaseUrl in config.json or VANTOREL_API_BASE_URL at build time."));
  }
  const std::string_view trimmed = files::trim_unicode_white_space(*api_base_url);
  const auto base = files::parse_url(trimmed);
  if (!base || !base->host) {
    return base::Err(not_configured("invalid API base URL: " + std::string(base ? "no host" : "not an absolute URL")));
  }
  const bool secure = base->scheme == "https" || (base->scheme == "http" && files::is_loopback_host(*base->host));
  if (!secure) return base::Err(not_configured("the API base URL must be https (http only for localhost)"));

  std::string_view rest = path;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The path goes below the base's own path, never in place of its last
  // segment; query and fragment of the base are dropped.
  std::string url = base->normalized;
  if (const auto cut = url.find_first_of("?#"); cut != std::string::npos) url.resize(cut);
  if (url.empty() || url.back() != '/') url += '/';
  url += rest;
  // The base parsed on its own, so a failure here is put down to the path and reported as
  // "bad_request".
  if (!files::parse_url(url)) {
    return base::Err(ServiceError{"bad_request", std::nullopt,
                                  "invalid API path " + std::string(path) + ": not a relative URL", std::nullopt});
  }

  HttpRequest request;
  request.url = std::move(url);
  // Without a token the request goes all the same: the health answer is
  // public.
  if (auto token = auth.access_token(); token && token.value()) {
    // Reached only if the lookup succeeded and there is a token; a failed lookup and a missing
    // token are treated alike.
    request.headers.emplace_back("Authorization", "Bearer " + *token.value());
  }
  auto answer = auth.client().send(request);
  if (!answer) return base::Err(network_error(answer.error()));
  if (!is_success(answer.value().status)) {
    return base::Err(decode_service_error(answer.value().status, answer.value().body));
  }
  return std::move(answer.value().body);
}

base::Result<Health, std::string> parse_health(std::string_view body) {
  // These four are JSON's white space characters. A body of nothing else is decoded as a JSON
  // null, so it goes through the record mapping like any other value.
  const bool blank = std::all_of(body.begin(), body.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  });
  auto read = json::from_text<Health>(blank ? std::string_view("null") : body);
  if (!read) return base::Err(read.error().text());
  return std::move(read).value();
}

std::string health_json(const Health& health) {
  json::Writer w;
  w.begin_object();
  w.key("status");
  w.string(health.status);
  // Without a version the key is left out rather than written as null.
  if (health.version) {
    w.key("version");
    w.string(*health.version);
  }
  w.end_object();
  return std::move(w).text();
}

// The answer is decoded and written again instead of passed through, so the caller gets just the
// status and perhaps the version, whatever else the service sent. Errors from the request keep
// their own code; an answer that arrives but cannot be decoded becomes "bad_response".
base::Result<std::string, ServiceError> api_health(const std::optional<std::string>& api_base_url, AuthState& auth) {
  auto body = api_get(api_base_url, auth, "/health");
  if (!body) return base::Err(body.error());
  auto health = parse_health(body.value());
  if (!health) {
    return base::Err(ServiceError{"bad_response", std::nullopt,
                                  "unexpected answer from the Vantorel service: " + health.error(), std::nullopt});
  }
  return health_json(health.value());
}

}  // namespace vantorel::shell::account
