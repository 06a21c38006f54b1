/*
 * Builds a short answer from a full analysis reply. compact_surface_result fills one output map in
 * steps: the header members, then edges, faces and issues, each picked, sorted worst first and
 * cut, and at the end it rounds the floats of the finished value. The steps share only that map
 * and the const reply, whose entries they point into while sorting. A reply of an unexpected shape
 * is not an error; its lists simply come out empty.
 */
#include "apps/mcp/tools/quality/surface_compact.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "apps/mcp/tools/quality/surface_orders.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

constexpr std::string_view kHeaderKeys[] = {"schemaVersion", "modelId", "revision", "spec", "summary", "elapsedMs"};

// Null stands for a non-object, a missing key and a value that is not an array alike, so callers
// need only one test.
const json::Value::Array* array_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.is_object() ? v.find(key) : nullptr;
  return m != nullptr && m->is_array() ? &m->as_array() : nullptr;
}

// Only a boolean true passes. A missing flag, the string "true" or an entry that is not an object
// counts as failing and so can be listed.
bool edge_passes(const json::Value& edge) {
  const json::Value* p = edge.is_object() ? edge.find("passes") : nullptr;
  return p != nullptr && p->is_bool() && p->as_bool();
}

void copy_header(const json::Value& reply, json::Map& out) {
  if (!reply.is_object()) return;
  for (std::string_view key : kHeaderKeys) {
    if (const json::Value* v = reply.find(key)) out.insert_or_assign(std::string(key), *v);
  }
}

void add_failing_edges(const json::Value& reply, std::uint64_t max_listed, json::Map& out) {
  const json::Value::Array* edges = array_member(reply, "edges");
  std::vector<const json::Value*> failing;
  if (edges != nullptr) {
    for (const json::Value& e : *edges) {
      if (!edge_passes(e)) failing.push_back(&e);
    }
  }
  std::stable_sort(failing.begin(), failing.end(),
                   [](const json::Value* a, const json::Value* b) { return failing_edge_before(*a, *b); });
  // The minimum is taken in 64 bits and is bounded by the list's size, so narrowing to size_t
  // cannot lose anything even for a huge max_listed.
  const std::size_t listed = static_cast<std::size_t>(std::min<std::uint64_t>(max_listed, failing.size()));
  json::Value::Array copies;
  copies.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) copies.push_back(*failing[i]);
  out.insert_or_assign("failingEdges", std::move(copies));
  if (failing.size() > max_listed) {
    out.insert_or_assign("failingEdgesNotListed", std::to_string(failing.size() - listed) +
                                                      " more failing edges not listed; raise max_listed or use report_path");
  }
  // The failing edges are a subset of the edges, so the difference cannot wrap below zero: 5 edges
  // with 4 failing leave 1.
  const std::uint64_t total = edges != nullptr ? edges->size() : 0;
  out.insert_or_assign("passingEdges", total - failing.size());
}

// Keeps the first few entries of a face's long lists and counts the rest.
void cut_face_lists(json::Value& face) {
  // as_object needs an object here, which add_notable_faces ensures by picking nothing else. It
  // passes its own copy, so the reply keeps the full lists.
  json::Map& m = face.as_object();
  for (std::string_view key : {"ripples", "singularities", "knotJumps"}) {
    json::Value* list = m.find(key);
    if (list == nullptr || !list->is_array() || list->as_array().size() <= kListedPerFace) continue;
    json::Value::Array& items = list->as_array();
    // Taken before the resize, which discards the old length: 8 singularities become 5, with
    // singularitiesNotListed 3.
    const std::uint64_t removed = items.size() - kListedPerFace;
    items.resize(kListedPerFace);
    m.insert_or_assign(std::string(key) + "NotListed", removed);
  }
}

void add_notable_faces(const json::Value& reply, std::uint64_t max_listed, json::Map& out) {
  const json::Value::Array* faces = array_member(reply, "faces");
  std::vector<const json::Value*> notable;
  if (faces != nullptr) {
    for (const json::Value& f : *faces) {
      // A controlNet member makes a face notable whatever its value, even null. It is not an issue
      // in itself, so such a face sorts after those that have one.
      if (face_has_issue(f) || (f.is_object() && f.find("controlNet") != nullptr)) notable.push_back(&f);
    }
  }
  std::stable_sort(notable.begin(), notable.end(),
                   [](const json::Value* a, const json::Value* b) { return face_before(*a, *b); });
  const std::size_t listed = static_cast<std::size_t>(std::min<std::uint64_t>(max_listed, notable.size()));
  json::Value::Array copies;
  copies.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    copies.push_back(*notable[i]);
    cut_face_lists(copies.back());
  }
  out.insert_or_assign("notableFaces", std::move(copies));
  if (notable.size() > max_listed) out.insert_or_assign("notableFacesNotListed", std::uint64_t{notable.size() - listed});
}

// The index of a reply group's example issue, when it names a usable one.
std::optional<std::size_t> example_index(const json::Value& group, std::size_t issue_total) {
  const json::Value::Array* members = array_member(group, "issues");
  if (members == nullptr || members->empty() || !(*members)[0].is_number()) return std::nullopt;
  const json::Number& n = (*members)[0].as_number();
  // The index must be stored as an unsigned integer and lie inside the issue list: with 5 issues,
  // 3.0, -1 and 5 are all refused.
  if (!n.is_u64() || n.u64() >= issue_total) return std::nullopt;
  return static_cast<std::size_t>(n.u64());
}

struct KindCount {
  std::string kind;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t infos = 0;
};

// An issue without a string kind is filed under "issue", while an empty kind stays a group of its
// own.
std::string issue_kind(const json::Value& issue) {
  const json::Value* k = issue.is_object() ? issue.find("kind") : nullptr;
  return k != nullptr && k->is_string() ? k->as_string() : std::string("issue");
}

// Groups come out in the order in which their kinds first appear. The search is linear, so the
// cost grows with issues times distinct kinds.
json::Value::Array groups_by_kind(const json::Value::Array& issues) {
  std::vector<KindCount> groups;
  for (const json::Value& issue : issues) {
    std::string kind = issue_kind(issue);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const KindCount& g) { return g.kind == kind; });
    // Inserting may reallocate the vector, so the iterator is replaced by the one insert returns
    // and the counting below works for old and new groups alike.
    if (it == groups.end()) it = groups.insert(groups.end(), KindCount{std::move(kind)});
    switch (severity_rank(issue)) {
      case 0: ++it->errors; break;
      case 1: ++it->warnings; break;
      default: ++it->infos; break;
    }
  }
  json::Value::Array out;
  out.reserve(groups.size());
  for (KindCount& g : groups) {
    out.emplace_back(json::Map{{"kind", std::move(g.kind)},
                               {"count", g.errors + g.warnings + g.infos},
                               {"errors", g.errors},
                               {"warnings", g.warnings},
                               {"infos", g.infos}});
  }
  return out;
}

// Takes the groups from the reply's summary when it has some, with one example issue for each;
// otherwise counts the issues by kind and lists the most severe ones.
void add_issues(const json::Value& reply, std::uint64_t max_listed, json::Map& out) {
  const json::Value::Array* all = array_member(reply, "issues");
  const std::size_t total = all != nullptr ? all->size() : 0;
  const json::Value* summary = reply.is_object() ? reply.find("summary") : nullptr;
  const json::Value::Array* reply_groups = summary != nullptr ? array_member(*summary, "groups") : nullptr;
  json::Value::Array listed;
  std::string_view hint;
  if (reply_groups != nullptr && !reply_groups->empty()) {
    json::Value::Array groups;
    groups.reserve(reply_groups->size());
    for (const json::Value& g : *reply_groups) {
      if (listed.size() < max_listed) {
        // A group without a usable index takes up no slot, so a later group can still supply an
        // example. The list pointer cannot be null here: without a list total is 0, and
        // example_index then refuses every index.
        if (auto at = example_index(g, total)) listed.push_back((*all)[*at]);
      }
      groups.push_back(g);
      // The indexes refer to positions in the reply's full issue list, which the result does not
      // carry, so they are dropped from the copy.
      if (groups.back().is_object()) groups.back().as_object().erase("issues");
    }
    out.insert_or_assign("issueGroups", std::move(groups));
    // The groups now stand under issueGroups, and leaving them in the summary would send them
    // twice. The summary is there to edit only because copy_header has already run.
    if (json::Value* copied = out.find("summary"); copied != nullptr && copied->is_object()) {
      copied->as_object().erase("groups");
    }
    hint = "the groups above count them; report_path has every one";
  } else {
    json::Value::Array groups = all != nullptr ? groups_by_kind(*all) : json::Value::Array{};
    out.insert_or_assign("issueGroups", std::move(groups));
    // Sorted as pointers, so only the listed issues are copied.
    std::vector<const json::Value*> order;
    order.reserve(total);
    if (all != nullptr) {
      for (const json::Value& issue : *all) order.push_back(&issue);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const json::Value* a, const json::Value* b) { return severity_before(*a, *b); });
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(max_listed, order.size()));
    listed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) listed.push_back(*order[i]);
    hint = "raise max_listed or use report_path";
  }
  // Read before the next line moves the list away.
  const std::size_t shown = listed.size();
  out.insert_or_assign("issues", std::move(listed));
  if (shown < total) {
    out.insert_or_assign("issuesNotListed", std::to_string(total - shown) +
                                                " more issues not listed (issues shows one example per group); " +
                                                std::string(hint));
  }
}

}  // namespace

void round_significant(json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::kNumber: {
      const json::Number& n = value.as_number();
      if (!n.is_f64()) return;
      const double v = n.f64();
      // The logarithm of zero is minus infinity, so zeros leave before it is taken, and -0.0 keeps
      // its sign.
      if (v == 0.0 || !std::isfinite(v)) return;
      // For 1234.5678, k is 3 and s is 10; 12345.678 rounds to 12346, which gives 1234.6.
      const double k = std::floor(std::log10(std::fabs(v)));
      const double s = std::pow(10.0, 4.0 - k);
      const double r = std::round(v * s) / s;
      // For 1e-310 the scale 10^314 overflows to infinity and the quotient is NaN, so the value is
      // left alone.
      if (std::isfinite(r)) value = json::Value(r);
      return;
    }
    case json::Value::Kind::kArray:
      for (json::Value& e : value.as_array()) round_significant(e);
      return;
    case json::Value::Kind::kObject: {
      json::Map& m = value.as_object();
      for (const json::Member& member : m.members()) round_significant(*m.find(member.key));
      return;
    }
    default:
      return;
  }
}

// copy_header must come before add_issues, which edits the copied summary, and rounding must come
// last to reach the floats that every step has added.
json::Value compact_surface_result(const json::Value& reply, std::uint64_t max_listed,
                                   const std::optional<std::string>& report_path) {
  json::Map out;
  copy_header(reply, out);
  add_failing_edges(reply, max_listed, out);
  add_notable_faces(reply, max_listed, out);
  add_issues(reply, max_listed, out);
  if (report_path) out.insert_or_assign("reportPath", base::lossy_utf8(*report_path));
  json::Value result(std::move(out));
  round_significant(result);
  return result;
}

}  // namespace vantorel::apps::mcp::tools
