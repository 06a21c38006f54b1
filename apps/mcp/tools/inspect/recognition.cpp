/*
 * Shortens a recognition reply in place: all numbers are rounded, each object in "bodies" is
 * condensed, and advice and units are put at the top level. The order inside a body matters. Step
 * cylinders are first folded into their holes, then the holes are grouped by label, and after that
 * the lists are cut, so counts and sizes cover every folded hole while the lists show just a
 * prefix. Members of an unexpected type are not errors: they count as absent or stay as they are.
 */
#include "apps/mcp/tools/inspect/recognition.hpp"

#include <map>
#include <string_view>
#include <vector>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/drawing/drawing_summary.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Tests compare the byte length of this text with a fixed number, so an edit here has to change
// that number too.
constexpr std::string_view kNext =
    "Edit with apply_operations on the part: resize_hole {faces, diameter}, delete_face {faces}, offset_face {faces, "
    "distance}, move_face {faces, direction?, distance}. Faces: {\"ids\": faceIds} now, or {\"near\": near} / "
    "geometric filters (surface, concave, diameter, radius, normal) to keep the feature robust. modeling_reference "
    "topic \"imported\" has the details.";

// The fallback stands in for a non-object, a missing key and a non-string value alike. An empty
// string that is present is returned as it is.
std::string string_or(const json::Value& object, std::string_view key, std::string_view fallback) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v != nullptr && v->is_string() ? v->as_string() : std::string(fallback);
}

std::size_t list_length(const json::Map& body, std::string_view key) {
  const json::Value* v = body.find(key);
  return v != nullptr && v->is_array() ? v->as_array().size() : 0;
}

// A counterbore or counterdrill cylinder that the desktop marks as part of
// a drilled hole ("partOf") moves into that hole under its role, so that a
// counterbored hole is listed, counted and labelled once. A mark that names
// no listed hole, or a role the host already holds, leaves the cylinder in
// the list.
void fold_hole_steps(json::Map& body) {
  // Works on the list in place: steps are copied into their hosts first, and the list is rebuilt
  // without them afterwards.
  json::Value* holes = body.find("holes");
  if (holes == nullptr || !holes->is_array()) return;
  json::Value::Array& list = holes->as_array();
  // Finds the hole a step belongs to, or null. A candidate that has a "partOf" member itself is
  // passed over, so a host can never be folded away together with the steps it took in. The empty
  // check keeps a step without a mark from matching holes that have no id. With duplicate ids the
  // first one wins.
  const auto host_of = [&](const json::Value& step) -> json::Value* {
    const std::string host = string_or(step, "partOf", "");
    if (host.empty() || host == string_or(step, "id", "")) return nullptr;
    for (json::Value& h : list)
      if (h.is_object() && h.find("partOf") == nullptr && string_or(h, "id", "") == host) return &h;
    return nullptr;
  };
  // Folded entries are only marked in this loop. Erasing them at once would shift the elements
  // that the index and the host pointers refer to.
  std::vector<bool> folded(list.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json::Value* wizard = list[i].is_object() ? list[i].find("wizard") : nullptr;
    const std::string role = wizard != nullptr ? string_or(*wizard, "role", "") : std::string();
    if (role != "counterbore" && role != "counterdrill") continue;
    json::Value* host = host_of(list[i]);
    // The role doubles as the member name in the host, so a hole can take one counterbore and one
    // counterdrill. A second counterbore for the same hole stays in the list.
    if (host == nullptr || host->find(role) != nullptr) continue;
    host->as_object().insert_or_assign(role, list[i]);
    folded[i] = true;
  }
  // The entries that remain keep their order, so the later cut drops holes from the end of the
  // desktop's own sequence.
  json::Value::Array kept;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!folded[i]) kept.push_back(std::move(list[i]));
  list = std::move(kept);
}

void condense_body(json::Map& body, std::size_t m, bool include_planes) {
  fold_hole_steps(body);
  // Labels are taken before the cut below, so the sizes add up to the full number of holes. The
  // map sorts them by label.
  std::map<std::string, std::uint64_t> hole_sizes;
  if (const json::Value* holes = body.find("holes"); holes != nullptr && holes->is_array()) {
    for (const json::Value& h : holes->as_array()) ++hole_sizes[hole_label(h)];
  }
  json::Map counts;
  for (std::string_view key : {"holes", "bosses", "fillets", "chamfers"}) {
    const std::size_t n = list_length(body, key);
    counts.insert_or_assign(std::string(key), static_cast<std::uint64_t>(n));
    json::Value* list = body.find(key);
    // Exactly m entries still fit; the remainder is reported just when something was cut. With 75
    // holes and m = 60 the list keeps 60, "holesNotListed" is 15 and counts.holes is 75.
    if (list != nullptr && list->is_array() && n > m) {
      list->as_array().resize(m);
      body.insert_or_assign(std::string(key) + "NotListed", static_cast<std::uint64_t>(n - m));
    }
  }
  body.insert_or_assign("counts", json::Value(std::move(counts)));
  if (!hole_sizes.empty()) {
    json::Map sizes;
    for (auto& [label, count] : hole_sizes) sizes.insert_or_assign(label, count);
    body.insert_or_assign("holeSizes", json::Value(std::move(sizes)));
  }
  // When planes are wanted the function ends here, so "planarFaces" appears only where the list
  // itself is removed.
  if (include_planes) {
    json::Value* planes = body.find("planes");
    if (planes != nullptr && planes->is_array() && planes->as_array().size() > m) planes->as_array().resize(m);
    return;
  }
  // The total is the listed planes plus those the desktop had left out: 4 listed and
  // "planesOmitted" 12 give 16. A value that is no unsigned integer, such as -3, adds nothing.
  // Both members must be read before they are erased.
  std::uint64_t planar = list_length(body, "planes");
  if (const json::Value* omitted = body.find("planesOmitted");
      omitted != nullptr && omitted->is_number() && omitted->as_number().is_u64()) {
    planar += omitted->as_number().u64();
  }
  body.erase("planes");
  body.erase("planesOmitted");
  body.insert_or_assign("planarFaces", planar);
}

}  // namespace

// Only a wizard entry with the role "drill" gets the wizard label; a tap or a lone counterbore is
// named by its diameter. Without a usable number the diameter is 0, and without a boolean
// "through" the hole is called blind.
std::string hole_label(const json::Value& hole) {
  const json::Value* wizard = hole.is_object() ? hole.find("wizard") : nullptr;
  if (wizard != nullptr && wizard->is_object() && string_or(*wizard, "role", "") == "drill") {
    return string_or(*wizard, "size", "custom") + " " + string_or(*wizard, "kind", "hole") + " (" +
           string_or(*wizard, "feature", "?") + ")";
  }
  double diameter = 0.0;
  bool through = false;
  if (hole.is_object()) {
    if (const json::Value* d = hole.find("diameter"); d != nullptr && d->is_number()) diameter = d->as_number().as_f64();
    if (const json::Value* t = hole.find("through"); t != nullptr && t->is_bool()) through = t->as_bool();
  }
  // The two escaped bytes are the UTF-8 form of Ø.
  return "\xC3\x98" + format_trimmed_number(diameter) + (through ? " through" : " blind");
}

void condense_recognition(json::Value& reply, std::size_t max_items, bool include_planes) {
  // Rounding comes first, so it also reaches replies that are no object, and labels and folded
  // steps are built from rounded values.
  round_result_numbers(reply);
  if (!reply.is_object()) return;
  json::Map& top = reply.as_object();
  if (json::Value* bodies = top.find("bodies"); bodies != nullptr && bodies->is_array()) {
    for (json::Value& b : bodies->as_array()) {
      if (b.is_object()) condense_body(b.as_object(), max_items, include_planes);
    }
  }
  // Replaces members of these names that came with the reply.
  top.insert_or_assign("next", std::string(kNext));
  top.insert_or_assign("units", "mm, mm²");
}

}  // namespace vantorel::apps::mcp::tools
