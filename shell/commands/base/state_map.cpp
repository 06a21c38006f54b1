#include "shell/commands/base/state_map.hpp"

#include <cstdio>
#include <cstdlib>

namespace vantorel::shell::commands {

void StateMap::put(std::type_index type, std::shared_ptr<void> value, const char* type_name) {
  std::unique_lock lock(lock_);
  if (!values_.emplace(type, std::move(value)).second) {
    // Two values of one type would make every lookup ambiguous: a broken
    // start-up, not something to run on with.
    std::fprintf(stderr, "state of type %s is registered twice\n", type_name);
    std::abort();
  }
}

std::shared_ptr<void> StateMap::find(std::type_index type) const {
  std::shared_lock lock(lock_);
  const auto it = values_.find(type);
  return it == values_.end() ? nullptr : it->second;
}

}  // namespace vantorel::shell::commands
