#pragma once
// Requests to the account service's remote procedures and to the
// program's own online API. Each sends one request, never retries, and
// turns every failure into a ServiceError; judging a 2xx body is the
// caller's task.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "shell/account/http_client.hpp"
#include "shell/account/service_error.hpp"
#include "shell/account/session_records.hpp"

namespace vantorel::shell::account {

class AuthState;

// "eyJ" and exactly two dots: the anon key is itself a JSON web token and
// may go as the bearer token when no user token is given.
bool is_jwt_shaped(std::string_view key);

// POST <supabase>/rest/v1/rpc/<procedure> with the body as compact JSON,
// "apikey" always, "Authorization: Bearer" with the access token or else a
// JWT-shaped anon key. The 2xx body whatever it holds.
base::Result<std::string, ServiceError> call_rpc(const std::optional<AuthConfig>& auth, const HttpClient& client,
                                                 std::string_view procedure, const base::json::Value& body,
                                                 const std::optional<std::string>& access_token);

// GET <api base>/<path> with the user's token when one can be had; the
// 2xx body.
base::Result<std::string, ServiceError> api_get(const std::optional<std::string>& api_base_url, AuthState& auth,
                                                std::string_view path);

struct Health {
  std::string status;
  std::optional<std::string> version;
};
// The body of /health; a blank body reads as null and is refused. The
// error is the reader's sentence.
base::Result<Health, std::string> parse_health(std::string_view body);

// {"status", "version"?}, compact.
std::string health_json(const Health& health);

// The api_health command: /health asked and answered.
base::Result<std::string, ServiceError> api_health(const std::optional<std::string>& api_base_url, AuthState& auth);

}  // namespace vantorel::shell::account
