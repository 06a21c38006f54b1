/*
 * Checks decide_navigation against a table of addresses that share one capability. Several rows
 * are near misses, which begin like an accepted address and differ only in the character that
 * follows it.
 */
#include "apps/desktop/bridge/navigation.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::desktop::bridge {
namespace {

TEST(Navigation, StaysInTheInterfaceAndSendsTheSiteToTheBrowser) {
  const auto cap = config::program_capability("https://vantorel.com", false, "");
  // new_window matters for the embedded address, which goes from kLoad to kRefuse, but not for the
  // site, whose pages open outside either way.
  struct Case {
    const char* uri;
    bool new_window;
    Navigation expected;
  } cases[] = {
      {"webshell://localhost/", false, Navigation::kLoad},
      {"webshell://localhost/index.html#part", false, Navigation::kLoad},
      {"webshell://localhost", false, Navigation::kLoad},
      {"webshell://localhost/", true, Navigation::kRefuse},  // no new windows, not even of the interface
      {"webshell://localhost.example/", false, Navigation::kRefuse},
      {"webshell://localhost@evil/", false, Navigation::kRefuse},
      {"https://vantorel.com", false, Navigation::kOpenOutside},
      {"https://vantorel.com/pricing", true, Navigation::kOpenOutside},
      {"https://vantorel.com.evil/", false, Navigation::kRefuse},
      {"http://example.invalid/", false, Navigation::kRefuse},
      {"file:///etc/passwd", false, Navigation::kRefuse},
      {"about:blank", false, Navigation::kRefuse},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rest.
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(cap, c.uri, c.new_window), c.expected) << c.uri;
}

}  // namespace
}  // namespace vantorel::apps::desktop::bridge
