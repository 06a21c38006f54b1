/*
 * Checks which service addresses accept_service_url lets through, how parse_url splits and
 * normalizes a URL, and the shape of the tokens from random_url_token. The first test runs a table
 * and also compares the log, so an accepted value must stay silent and a refused one must write
 * exactly one line. The three tests share no changing state and can run in any order.
 */
#include "shell/files/service_url.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace vantorel::shell::files {
namespace {

// The refused value and a newline are appended to this text, so the whole logged line is compared:
// a change of wording in the logger has to be made here too.
constexpr std::string_view kRefusal = "[config] ignoring supabaseUrl: only https URLs are accepted (http only for localhost): ";

TEST(ServiceUrl, AcceptsHttpsAndLoopbackHttpAsGivenWithoutTrailingSlashes) {
  struct Row {
    std::string value;
    std::optional<std::string> accepted;
  };
  const Row rows[] = {
      {"https://api.example.com//", "https://api.example.com"},
      {"https://api.example.com", "https://api.example.com"},
      {"https://API.example.com:443/v1/", "https://API.example.com:443/v1"},
      {"http://LOCALHOST:54321", "http://LOCALHOST:54321"},
      {"http://localhost", "http://localhost"},
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"http://127.0.0.2:8080/", "http://127.0.0.2:8080"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"http://[::1]", "http://[::1]"},
      {"http://10.0.0.1", std::nullopt},
      {"http://localhost.example", std::nullopt},
      {"http://127.example.com", std::nullopt},
      {"http://128.0.0.1", std::nullopt},
      {"ftp://files.example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"ws://localhost", std::nullopt},
      {"api.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
  };
  for (const Row& row : rows) {
    // A new stream for each row keeps one row's refusal out of the next row's expected log.
    std::ostringstream log;
    EXPECT_EQ(accept_service_url("supabaseUrl", row.value, log), row.accepted) << row.value;
    if (row.accepted) {
      EXPECT_EQ(log.str(), "") << row.value;
    } else {
      EXPECT_EQ(log.str(), std::string(kRefusal) + row.value + "\n") << row.value;
    }
  }
}

TEST(ServiceUrl, NormalFormLowersSchemeAndHostAndDropsTheDefaultPort) {
  auto url = parse_url("HTTPS://Downloads.Example.COM:443/get?x=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "downloads.example.com");
  EXPECT_EQ(url->port, std::nullopt);
  EXPECT_EQ(url->normalized, "https://downloads.example.com/get?x=1");
  auto other_port = parse_url("https://example.com:8443");
  ASSERT_TRUE(other_port);
  EXPECT_EQ(other_port->port, "8443");
  // An address without a path gets "/" in its normal form, whereas accept_service_url strips that
  // slash.
  EXPECT_EQ(parse_url("https://example.com")->normalized, "https://example.com/");
  auto with_user = parse_url("https://me:pw@example.com/");
  ASSERT_TRUE(with_user);
  EXPECT_TRUE(with_user->has_user);
  EXPECT_TRUE(with_user->has_password);
  EXPECT_FALSE(parse_url(std::string_view("https://a\0b.com", 15)));
  auto deep_link = parse_url("vantorel://auth/callback?code=1");
  ASSERT_TRUE(deep_link);
  EXPECT_EQ(deep_link->host, "auth");
  EXPECT_EQ(deep_link->path, "/callback");
}

TEST(RandomUrlToken, IsUrlSafeBase64OfTheAskedLengthAndDiffersEachTime) {
  const std::string a = random_url_token(32);
  // 32 bytes are 256 bits, which at 6 bits a character need 43 characters without padding; 24
  // bytes are 192 bits and fill 32 exactly.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_EQ(random_url_token(24).size(), 32u);
  for (char c : a) {
    EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        << c;
  }
  EXPECT_NE(a, random_url_token(32));
}

}  // namespace
}  // namespace vantorel::shell::files
