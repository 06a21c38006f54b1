/*
 * Walks the features of a part document and writes one accuracy note for each helical sweep that
 * the rebuild report shows as built. The document tells what a feature is, the report whether it
 * succeeded, and the two are joined by feature id. Input of an unexpected shape yields fewer notes
 * or none, not an error.
 */
#include "apps/mcp/tools/answer/sweep_accuracy.hpp"

#include <string_view>

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

bool is_text(const json::Value* v, std::string_view text) {
  return v != nullptr && v->is_string() && v->as_string() == text;
}

// Whether the report shows the feature built: a failed, suppressed or
// skipped feature made no body to speak of.
bool built(const json::Value& report, const std::string& id) {
  const json::Value* features = member(report, "features");
  if (features == nullptr || !features->is_array()) return false;
  for (const json::Value& r : features->as_array()) {
    // The first report entry with this id decides; later ones are not looked at.
    if (!is_text(member(r, "id"), id)) continue;
    const json::Value* status = member(r, "status");
    // Any text but these three counts as built, so "warning" does too.
    return status != nullptr && status->is_string() &&
           !(status->as_string() == "error" || status->as_string() == "suppressed" || status->as_string() == "skipped");
  }
  // A feature the report does not mention counts as not built.
  return false;
}

}  // namespace

std::vector<std::string> sweep_accuracy_notes(const json::Value& document, const json::Value& report) {
  std::vector<std::string> notes;
  const json::Value* features = member(document, "features");
  if (features == nullptr || !features->is_array()) return notes;
  for (const json::Value& f : features->as_array()) {
    if (!is_text(member(f, "type"), "sweep")) continue;
    const json::Value* id = member(f, "id");
    const json::Value* path = member(f, "path");
    if (id == nullptr || !id->is_string() || path == nullptr || !built(report, id->as_string())) continue;
    // A path made of segments has no helix member and gets no note.
    if (member(*path, "helix") == nullptr) continue;
    notes.push_back(id->as_string() +
                    ": a sweep along a helix, built through profile copies every 15° at most; its "
                    "body's volume and mass lie less than 0.1 % below those of the exact sweep");
  }
  return notes;
}

}  // namespace vantorel::apps::mcp::tools
