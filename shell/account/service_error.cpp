/*
 * Turns a failed HTTP answer, or the lack of one, into a ServiceError and writes such an error as
 * JSON. In decode_service_error the body decides only the message, through message_of, and the
 * status alone decides code and hint. A body that does not parse is no failure of its own; it just
 * leaves the message at "HTTP <status>". The functions share no state.
 */
#include "shell/account/service_error.hpp"

#include <vector>

#include "base/json/json.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

std::optional<std::string> message_of(const json::Value& body) {
  if (!body.is_object()) return std::nullopt;
  // An empty, null or object "detail" falls through to "message"; an array returns from inside
  // this block either way.
  if (const json::Value* detail = body.find("detail")) {
    if (detail->is_string() && !detail->as_string().empty()) return detail->as_string();
    if (detail->is_array()) {
      // A list of validation items decides alone: without one "msg" text
      // the fallback applies and "message" is not asked.
      std::string joined;
      // Tells "no text found" from "found an empty text", which joined.empty() could not:
      // [{"msg":""}] yields an empty message, not the fallback. It also places the separators, so
      // items skipped below leave no stray "; ".
      bool any = false;
      for (const json::Value& item : detail->as_array()) {
        const json::Value* msg = item.find("msg");
        if (msg == nullptr || !msg->is_string()) continue;
        if (any) joined += "; ";
        joined += msg->as_string();
        any = true;
      }
      if (any) return joined;
      return std::nullopt;
    }
  }
  if (const json::Value* message = body.find("message"); message && message->is_string() &&
                                                          !message->as_string().empty()) {
    return message->as_string();
  }
  return std::nullopt;
}

}  // namespace

std::string service_error_json(const ServiceError& error) {
  json::Writer w;
  w.begin_object();
  w.key("code");
  w.string(error.code);
  w.key("message");
  w.string(error.message);
  // Absent members are left out, not written as null.
  if (error.hint) {
    w.key("hint");
    w.string(*error.hint);
  }
  if (error.status) {
    w.key("status");
    w.u64(*error.status);
  }
  w.end_object();
  return std::move(w).text();
}

ServiceError decode_service_error(std::uint16_t status, std::string_view body) {
  std::optional<std::string> found;
  if (auto parsed = json::parse(body)) found = message_of(parsed.value());
  std::string message = found ? std::move(*found) : "HTTP " + std::to_string(status);

  ServiceError error;
  error.status = status;
  if (status == 400 || status == 422) {
    error.code = "bad_request";
  } else if (status == 401) {
    error.code = "unauthorized";
    error.hint = "Sign in again.";
  } else if (status == 403) {
    error.code = "forbidden";
  } else if (status == 404) {
    error.code = "not_found";
  } else if (status == 409) {
    error.code = "conflict";
  } else if (status == 429) {
    error.code = "rate_limited";
    error.hint = "Wait a moment and try again.";
  } else if (status >= 500 && status <= 599) {
    error.code = "server";
    error.hint = "Try again later.";
    // The prefix goes on after the fallback was chosen, so a 503 with an HTML page reads "the
    // Vantorel service has a problem: HTTP 503".
    message = "the Vantorel service has a problem: " + message;
  } else {
    // Whatever has no branch above lands here without a hint, for example 402, 418 and also 600,
    // which is past the server range.
    error.code = "http";
  }
  error.message = std::move(message);
  return error;
}

// The status stays empty, which lets a caller tell this from an error that the service answered.
ServiceError network_error(std::string_view transport_error) {
  return ServiceError{"network", "Check your internet connection and try again.",
                      "cannot reach the server: " + std::string(transport_error), std::nullopt};
}

}  // namespace vantorel::shell::account
