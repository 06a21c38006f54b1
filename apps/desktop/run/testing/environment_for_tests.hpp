// Reading and setting one environment variable in the run library's tests,
// where "not set" and "set to empty" must stay apart.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel::apps::desktop::run::test_env {

inline std::optional<std::string> variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

inline void put(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

}  // namespace vantorel::apps::desktop::run::test_env
