/*
 * Classifies an address by testing the embedded origin first and the capability's opener patterns
 * second; what matches neither is refused.
 */
#include "apps/desktop/bridge/navigation.hpp"

#include <algorithm>

namespace vantorel::apps::desktop::bridge {

bool is_embedded_address(std::string_view uri) {
  const std::string_view origin = config::kEmbeddedOrigin;
  if (!uri.starts_with(origin)) return false;
  if (uri.size() == origin.size()) return true;
  // A prefix match alone is not enough: after the origin, '.' or '@' would continue the host part
  // and name another place.
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

Navigation decide_navigation(const config::Capability& capability, std::string_view uri, bool new_window) {
  if (!new_window && is_embedded_address(uri)) return Navigation::kLoad;
  const auto in = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return config::pattern_matches(p, uri); });
  };
  // A deny pattern wins over an allow pattern. New windows reach this test too, even for embedded
  // addresses.
  if (in(capability.opener_allow) && !in(capability.opener_deny)) return Navigation::kOpenOutside;
  return Navigation::kRefuse;
}

}  // namespace vantorel::apps::desktop::bridge
