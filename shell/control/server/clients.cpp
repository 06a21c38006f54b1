/*
 * Keeps the list of admitted sessions under one mutex and turns it into the JSON that clients are
 * counted by.
 */
#include "shell/control/server/clients.hpp"

#include <algorithm>

namespace vantorel::shell::control {

namespace json = base::json;

void ControlClientRegistry::add(ControlClientEntry entry) {
  std::lock_guard lock(lock_);
  entries_.push_back(std::move(entry));
}

void ControlClientRegistry::remove(std::uint64_t session_id) {
  std::lock_guard lock(lock_);
  // An unknown id removes nothing, so a second removal does no harm.
  std::erase_if(entries_, [&](const ControlClientEntry& e) { return e.session_id == session_id; });
}

std::size_t ControlClientRegistry::size() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

json::Value ControlClientRegistry::clients_json() const {
  json::Value::Array names;
  std::size_t count = 0;
  {
    // Count and names are read under one lock and so describe the same moment. Sessions without a
    // name still count: three sessions, one unnamed, give 3 and two names.
    std::lock_guard lock(lock_);
    count = entries_.size();
    for (const auto& e : entries_) {
      if (e.ai_client && e.ai_client->name) names.emplace_back(*e.ai_client->name);
    }
  }
  json::Map out;
  out.insert_or_assign("clients", json::Value(count));
  out.insert_or_assign("names", json::Value(std::move(names)));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
