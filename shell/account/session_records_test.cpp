/*
 * Feeds fixed texts, HTTP statuses and clock values to the functions that read and write the
 * account records, and compares what comes back with exact records or errors. Most tests are a
 * table of rows and one loop, so a new case is usually a new row. The functions get their input
 * directly, without a network, a credential store or a real clock. The loops print the offending
 * input where a row alone would not show it.
 */
#include "shell/account/session_records.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "base/json/json.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;

// The result is not tested before value() is taken, so texts given to this helper have to be valid
// JSON even where the record in them is refused.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(AuthUserReading, TrimmedIdAndMetadataFallbacks) {
  struct Row {
    std::string_view user;
    std::optional<AuthUser> expected;
  };
  // The members of AuthUser are id, email, name and avatar address, in that order. Text is trimmed
  // before it is judged: " 42 " gives the id "42", while a space followed by U+3000 counts as
  // empty and yields no user. A blank value falls through to the next source, so a full_name of
  // two spaces gives way to name and "Ann" is taken.
  const Row rows[] = {
      {R"({"id":" 42 "})", AuthUser{"42", {}, {}, {}}},
      {R"({"id":""})", std::nullopt},
      {R"({"id":" \u3000"})", std::nullopt},
      {R"({"id":42})", std::nullopt},
      {R"({"email":"a@b"})", std::nullopt},
      {R"("u1")", std::nullopt},
      {R"({"id":"u","email":"","user_metadata":{"email":" m@x "}})", AuthUser{"u", "m@x", {}, {}}},
      {R"({"id":"u","email":null})", AuthUser{"u", {}, {}, {}}},
      {R"({"id":"u","email":"e@x","user_metadata":{"email":"m@x"}})", AuthUser{"u", "e@x", {}, {}}},
      {R"({"id":"u","user_metadata":{"full_name":"  ","name":"Ann"}})", AuthUser{"u", {}, "Ann", {}}},
      {R"({"id":"u","user_metadata":{"preferred_username":"ann_p","picture":"p.png"}})",
       AuthUser{"u", {}, "ann_p", "p.png"}},
      {R"({"id":"u","user_metadata":{"user_name":"un","avatar_url":"a.png","picture":"p.png"}})",
       AuthUser{"u", {}, "un", "a.png"}},
      {R"({"id":"u","user_metadata":"not an object","name":"top-level is not metadata"})", AuthUser{"u", {}, {}, {}}},
  };
  for (const Row& row : rows) EXPECT_EQ(AuthUser::from_supabase_user(parse(row.user)), row.expected) << row.user;
}

TEST(TokenAnswers, TakeBothTokensAnExpiryAndAUserOrFailBeforeAnything) {
  const AuthUser previous{"prev", {}, {}, {}};
  struct Row {
    std::string_view answer;
    bool with_previous;
    std::optional<std::uint64_t> expires_at;  // none: fails
    std::string_view failure;
  };
  // The rows are read at time 1000. A whole expires_at is taken as it is, even 900, which has
  // already passed; 900.5 is not whole, so expires_in counts instead and gives 1000 + 60 = 1060.
  // The last expires_in is the largest 64-bit value, so adding 1000 would overflow and the answer
  // has no expiry.
  const Row rows[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_at":900,"user":{"id":"u1"}})", false, 900, ""},
      {R"({"access_token":"a","refresh_token":"r","expires_at":900.5,"expires_in":60,"user":{"id":"u1"}})", false,
       1060, ""},
      {R"({"access_token":"a","refresh_token":"r","expires_at":-5,"expires_in":1e2,"user":{"id":"u1"}})", false,
       std::nullopt, "no expiry"},
      {R"({"access_token":"a","refresh_token":"r","user":{"id":"u1"}})", false, std::nullopt, "no expiry"},
      {R"({"access_token":" ","refresh_token":"r","expires_at":1})", false, std::nullopt, "no access_token"},
      {R"({"access_token":"a","refresh_token":7,"expires_at":1})", false, std::nullopt, "no refresh_token"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1})", false, std::nullopt, "no user"},
      {R"({"access_token":"a","refresh_token":"r","expires_at":1,"user":{"id":""}})", true, 1, ""},
      {R"(["access_token"])", true, std::nullopt, "no access_token"},
      {R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551615,"user":{"id":"u1"}})", false,
       std::nullopt, "no expiry"},
  };
  for (const Row& row : rows) {
    auto read = parse_token_response(parse(row.answer), 1000,
                                     row.with_previous ? std::optional<AuthUser>(previous) : std::nullopt);
    if (row.expires_at) {
      ASSERT_TRUE(read) << row.answer << ": " << read.error().message;
      EXPECT_EQ(read.value().expires_at, *row.expires_at);
      EXPECT_EQ(read.value().access_token, "a");
      // The row with an earlier user carries an empty id of its own, so the earlier user has to
      // step in.
      EXPECT_EQ(read.value().user.id, row.with_previous ? "prev" : "u1");
    } else {
      ASSERT_FALSE(read) << row.answer;
      EXPECT_EQ(read.error(), (ServiceError{"bad_response", std::nullopt,
                                            "unexpected answer from Supabase Auth: " + std::string(row.failure),
                                            std::nullopt}));
    }
  }
}

TEST(SavedSession, TextIsCompactWithNullsAndReadsBack) {
  const StoredSession session{1, "r-1", AuthUser{"u", {}, {}, {}}};
  const std::string text = stored_session_text(session);
  // Absent members are written as null rather than left out, and the text is compared character by
  // character, so a change of key order or spacing shows here.
  EXPECT_EQ(text, R"({"v":1,"refreshToken":"r-1","user":{"id":"u","email":null,"name":null,"avatarUrl":null}})");
  EXPECT_EQ(parse_stored_session(text).value(), session);

  // A saved text needs a non-empty refresh token and a user, and a repeated key refuses the whole
  // text. The version is not held to 1: 9 is read further down, while 300 is refused.
  const std::string_view unreadable[] = {
      R"({"v":1,"refreshToken":"","user":{"id":"u"}})",
      R"({"v":1,"refreshToken":"r"})",
      R"({"v":300,"refreshToken":"r","user":{"id":"u"}})",
      R"({"v":1,"refreshToken":"r","user":{"id":"u"},"v":1})",
      "not json",
  };
  for (std::string_view text_row : unreadable) EXPECT_FALSE(parse_stored_session(text_row)) << text_row;
  // A user may also be an array read by position, which puts the third element, "N", in name.
  EXPECT_EQ(parse_stored_session(R"({"v":9,"refreshToken":"r","user":["u",null,"N",null]})").value().user.name, "N");
  EXPECT_FALSE(parse_stored_session(std::string(kMaxStoredSessionBytes + 1, ' ')));
}

TEST(AuthCallback, OnlyTheCallbackPathOnTheAuthHost) {
  struct Row {
    std::string_view url;
    bool callback;
  };
  const Row rows[] = {
      {"vantorel://auth/callback", true},        {"vantorel://auth/callback/", true},
      {"vantorel://auth/callback?code=x#f", true}, {"vantorel://auth/callbacks", false},
      {"vantorel://auth", false},                {"vantorel://auth/", false},
      {"vantorel://other/callback", false},      {"https://auth/callback", false},
  };
  for (const Row& row : rows) {
    auto url = files::parse_url(row.url);
    // Refused addresses must still parse, so that a false comes from the callback check and not
    // from a malformed URL.
    ASSERT_TRUE(url) << row.url;
    EXPECT_EQ(is_auth_callback_url(*url), row.callback) << row.url;
  }
}

TEST(AuthErrors, DetailAndCodeByStatusAndSessionFlag) {
  struct Row {
    std::uint16_t status;
    std::string_view body;
    bool session;
    ServiceError expected;
  };
  // The members are code, hint, message and HTTP status. The session flag turns a 401 from "auth"
  // into "session_expired", but 429 and 302 keep their own codes with it set. An empty msg gives
  // way to error, hence "slow"; a body without usable text yields "HTTP 503".
  const Row rows[] = {
      {401, R"({"error_description":"Invalid Refresh Token"})", true,
       {"session_expired", "Sign in again.", "your session has ended: Invalid Refresh Token", 401}},
      {401, R"({"error_description":"Invalid Refresh Token"})", false,
       {"auth", std::nullopt, "sign-in failed: Invalid Refresh Token", 401}},
      {503, "", false, {"server", std::nullopt, "Supabase Auth error: HTTP 503", 503}},
      {302, R"({"msg":" moved "})", true, {"server", std::nullopt, "Supabase Auth error: moved", 302}},
      {429, R"({"msg":"","error":"slow"})", true,
       {"rate_limited", "Wait a minute and try again.", "too many sign-in attempts: slow", 429}},
      {400, R"(["msg"])", false, {"auth", std::nullopt, "sign-in failed: HTTP 400", 400}},
  };
  for (const Row& row : rows) EXPECT_EQ(auth_error_from_response(row.status, row.body, row.session), row.expected);
}

TEST(AuthConfigGuard, RefusesWithoutAConfiguration) {
  auto refused = require_auth_config(std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(service_error_json(refused.error()),
            R"({"code":"not_configured","message":"Sign-in is not configured in this build of Vantorel.",)"
            R"("hint":"Set VANTOREL_SUPABASE_URL and VANTOREL_SUPABASE_ANON_KEY (see docs/accounts-setup.md)."})");
  EXPECT_EQ(require_auth_config(AuthConfig{"https://x", "k"}).value().anon_key, "k");
}

}  // namespace
}  // namespace vantorel::shell::account
