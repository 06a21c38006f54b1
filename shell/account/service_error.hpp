#pragma once
// The error record of the account, version-check and service operations,
// and the sentence made from a failed answer of the hosted service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::shell::account {

struct ServiceError {
  std::string code;  // snake_case word: bad_request, unauthorized, server, http, not_configured, ...
  std::optional<std::string> hint;
  std::string message;
  std::optional<std::uint16_t> status;  // the HTTP status, when an answer carried one

  friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

// {"code", "message", "hint"?, "status"?} in this order, compact.
std::string service_error_json(const ServiceError& error);

// The error of an answer whose status lies outside 200-299: the body's
// top-level "detail" (a text, or the "msg" texts of a list of items joined
// by "; ") or else its "message", else "HTTP <status>"; the code and hint
// by status. Any body, of any size or encoding, gives an error.
ServiceError decode_service_error(std::uint16_t status, std::string_view body);

// A request that got no answer (not built, not sent, time-out, body not
// read): "cannot reach the server: <transport error>" with the hint to
// check the connection.
ServiceError network_error(std::string_view transport_error);

}  // namespace vantorel::shell::account
