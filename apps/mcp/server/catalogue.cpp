/*
 * Finds tools by a linear scan of a fixed list, where the first of equal names wins, and hands out
 * pointers into that list, valid only while the table keeps it unchanged.
 */
#include "apps/mcp/server/catalogue.hpp"

namespace vantorel::apps::mcp::server {

std::string ToolRoute::name() const {
  const base::json::Value* n = record.find("name");
  return n != nullptr && n->is_string() ? n->as_string() : std::string();
}

const ToolRoute* ToolTable::find(std::string_view name) const {
  for (const ToolRoute& r : routes_) {
    if (r.name() == name) return &r;
  }
  return nullptr;
}

std::vector<const ToolRoute*> ToolTable::routes() const {
  std::vector<const ToolRoute*> out;
  for (const ToolRoute& r : routes_) out.push_back(&r);
  return out;
}

}  // namespace vantorel::apps::mcp::server
