/*
 * Settles which model id a tool works with. resolve_model_id uses the caller's id if it has one;
 * otherwise it sends list_models through the control client and hands the reply to choose_model,
 * which succeeds only when exactly one entry qualifies. A failed call and a failed choice both
 * come back as the error side of ModelChoice.
 */
#include "apps/mcp/tools/quality/model_choice.hpp"

#include <utility>
#include <vector>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Both pointers lead into the json value given to choose_model, so a Candidate is usable only
// while that value lives.
struct Candidate {
  const std::string* id;
  const std::string* name;  // nullptr: none
};

const std::string* string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m != nullptr && m->is_string() ? &m->as_string() : nullptr;
}

}  // namespace

ModelChoice choose_model(const json::Value& models) {
  std::vector<Candidate> candidates;
  if (models.is_array()) {
    for (const json::Value& m : models.as_array()) {
      if (!m.is_object()) continue;
      const std::string* kind = string_member(m, "kind");
      const std::string* id = string_member(m, "modelId");
      if (kind == nullptr || (*kind != "part" && *kind != "imported") || id == nullptr) continue;
      candidates.push_back({id, string_member(m, "name")});
    }
  }
  if (candidates.empty()) return base::Err(bad_request("no part or imported model is open; open or create one first"));
  if (candidates.size() == 1) return *candidates.front().id;
  std::string list;
  for (const Candidate& c : candidates) {
    if (!list.empty()) list += ", ";
    // An entry reads m1 "Bracket", or m1 "" when the model has no string name.
    list += *c.id + " \"" + (c.name != nullptr ? *c.name : std::string()) + "\"";
  }
  return base::Err(bad_request("several models are open; pass model_id (one of: " + list + ")"));
}

asio::awaitable<ModelChoice> resolve_model_id(ToolContext context, std::optional<std::string> model_id) {
  if (model_id) {
    const std::string_view trimmed = control::trim_unicode(*model_id);
    // The view points into model_id, which lives in the coroutine frame, so the text is copied out
    // before the frame goes away.
    if (!trimmed.empty()) co_return std::string(trimmed);
  }
  control::ReplyOutcome reply = co_await context.control->call("list_models", json::Value(json::Map{}));
  if (!reply) co_return base::Err(std::move(reply).error());
  co_return choose_model(reply.value());
}

}  // namespace vantorel::apps::mcp::tools
