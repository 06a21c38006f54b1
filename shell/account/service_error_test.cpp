/*
 * Pins down how decode_service_error picks message, code and hint, and the exact JSON that
 * service_error_json writes. The table crosses odd bodies with the status ranges, and the second
 * test covers the optional members both present and absent.
 */
#include "shell/account/service_error.hpp"

#include <gtest/gtest.h>

namespace vantorel::shell::account {
namespace {

TEST(ServiceErrorAnswers, MessageCodeAndHintFollowTheBodyAndTheStatus) {
  struct Row {
    std::uint16_t status;
    std::string_view body;
    std::string_view code;
    std::string_view message;
    std::optional<std::string_view> hint;
  };
  // The 422 rows show that a list decides alone: items without a text "msg" are skipped, a list
  // without one gives "HTTP 422" even beside a "message", and a single empty "msg" gives an empty
  // message. In the 400 rows an empty or null "detail" passes the choice on to "message", and
  // spaces are kept untrimmed. An array, a bare string, trailing text, a nested "detail" or bytes
  // that are not UTF-8 all end at the status text. 499 and 600 mark the outer edges of the server
  // range.
  const Row rows[] = {
      {503, "<html><body>down</body></html>", "server", "the Vantorel service has a problem: HTTP 503",
       "Try again later."},
      {422, R"({"detail":[{"msg":"A"},{"loc":[1]},{"msg":7},{"msg":"B"}]})", "bad_request", "A; B", std::nullopt},
      {422, R"({"detail":[{"loc":1}],"message":"ignored"})", "bad_request", "HTTP 422", std::nullopt},
      {422, R"({"detail":[{"msg":""}]})", "bad_request", "", std::nullopt},
      {400, R"({"detail":"","message":"from message"})", "bad_request", "from message", std::nullopt},
      {400, R"({"detail":null,"message":""})", "bad_request", "HTTP 400", std::nullopt},
      {400, R"({"detail":"  spaced  "})", "bad_request", "  spaced  ", std::nullopt},
      {401, R"({"message":"token expired"})", "unauthorized", "token expired", "Sign in again."},
      {403, R"({"detail":"no"})", "forbidden", "no", std::nullopt},
      {404, "", "not_found", "HTTP 404", std::nullopt},
      {409, R"({"detail":"taken"} )", "conflict", "taken", std::nullopt},
      {429, "", "rate_limited", "HTTP 429", "Wait a moment and try again."},
      {500, R"({"message":"db"})", "server", "the Vantorel service has a problem: db", "Try again later."},
      {418, R"(["detail"])", "http", "HTTP 418", std::nullopt},
      {451, R"("a string")", "http", "HTTP 451", std::nullopt},
      {499, R"({"detail":"x"} trailing)", "http", "HTTP 499", std::nullopt},
      {600, R"({"outer":{"detail":"deep"}})", "http", "HTTP 600", std::nullopt},
      {402, "\xff\xfe", "http", "HTTP 402", std::nullopt},
      {405, R"({"detail":"x"})", "http", "x", std::nullopt},
      {410, R"({"detail":{"msg":"obj"},"message":"m"})", "http", "m", std::nullopt},
  };
  for (const Row& row : rows) {
    const ServiceError e = decode_service_error(row.status, row.body);
    // The status and body are streamed because several rows share a status, and the number alone
    // would not name the failing one.
    EXPECT_EQ(e.code, row.code) << row.status << " " << row.body;
    EXPECT_EQ(e.message, row.message) << row.status << " " << row.body;
    EXPECT_EQ(e.hint, row.hint ? std::optional<std::string>(*row.hint) : std::nullopt) << row.status;
    EXPECT_EQ(e.status, row.status);
  }
}

TEST(ServiceErrorAnswers, JsonFormHasCodeMessageThenOptionalHintAndStatus) {
  // Text is compared, not parsed members, so the member order and the compact form are part of
  // what is checked.
  EXPECT_EQ(service_error_json(decode_service_error(401, R"({"message":"m"})")),
            R"({"code":"unauthorized","message":"m","hint":"Sign in again.","status":401})");
  // An error without hint and status must leave both members out.
  EXPECT_EQ(service_error_json(ServiceError{"not_configured", std::nullopt, "none", std::nullopt}),
            R"({"code":"not_configured","message":"none"})");
}

}  // namespace
}  // namespace vantorel::shell::account
