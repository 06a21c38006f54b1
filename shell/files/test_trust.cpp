/*
 * Keeps one process-wide path under a mutex; the getter returns a copy, so callers hold no
 * reference into the guarded string.
 */
#include "shell/files/test_trust.hpp"

#include <mutex>

namespace vantorel::shell::files {
namespace {

std::mutex trust_lock;
std::string trust_file;

}  // namespace

void set_test_trusted_authorities(std::string file) {
  std::lock_guard lock(trust_lock);
  trust_file = std::move(file);
}

std::optional<std::string> test_trusted_authorities() {
  std::lock_guard lock(trust_lock);
  if (trust_file.empty()) return std::nullopt;
  return trust_file;
}

}  // namespace vantorel::shell::files
