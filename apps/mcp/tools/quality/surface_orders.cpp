/*
 * Ranks issues, faces and edges so that the worst sort first. Small readers fetch a member or
 * report it missing, the rank and key functions turn a record into numbers, and the three _before
 * functions compare those numbers. No state is kept, so an order depends on nothing but the two
 * records compared.
 */
#include "apps/mcp/tools/quality/surface_orders.hpp"

#include <string_view>

#include "base/total_order.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

const std::string* text_member(const json::Value& record, std::string_view key) {
  const json::Value* v = record.is_object() ? record.find(key) : nullptr;
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

const json::Value::Array* array_member(const json::Value& record, std::string_view key) {
  const json::Value* v = record.is_object() ? record.find(key) : nullptr;
  return v != nullptr && v->is_array() ? &v->as_array() : nullptr;
}

// Unlike the two readers above, this one does not check that the record is an object;
// edge_worst_measure does so before calling it.
double number_member(const json::Value& record, std::string_view key) {
  const json::Value* v = record.find(key);
  return v != nullptr && v->is_number() ? v->as_number().as_f64() : 0.0;
}

// The match is exact and case-sensitive: "g1" is not weak, and neither is a face without the
// member.
bool weak_inside(const json::Value& face) {
  const std::string* c = text_member(face, "internalContinuity");
  return c != nullptr && (*c == "none" || *c == "G0" || *c == "G1");
}

bool non_empty(const json::Value::Array* list) { return list != nullptr && !list->empty(); }

}  // namespace

unsigned severity_rank(const json::Value& issue) {
  const std::string* s = text_member(issue, "severity");
  if (s == nullptr) return 2;
  if (*s == "error") return 0;
  if (*s == "warning") return 1;
  return 2;
}

bool face_has_issue(const json::Value& face) {
  if (!face.is_object()) return false;
  const json::Value* sliver = face.find("sliver");
  if (sliver != nullptr && sliver->is_bool() && sliver->as_bool()) return true;
  return weak_inside(face) || non_empty(array_member(face, "ripples")) ||
         non_empty(array_member(face, "singularities"));
}

// The ripple count is stored as it is, so comparing whole keys with < would put the fewest ripples
// first; face_before compares the parts one by one for that reason.
std::tuple<unsigned, unsigned, std::uint64_t> face_sort_key(const json::Value& face) {
  const json::Value::Array* ripples = array_member(face, "ripples");
  return {face_has_issue(face) ? 0u : 1u, weak_inside(face) ? 0u : 1u, ripples != nullptr ? ripples->size() : 0u};
}

unsigned edge_continuity_rank(const json::Value& edge) {
  const std::string* a = text_member(edge, "achieved");
  if (a == nullptr) return 0;
  if (*a == "G2") return 3;
  if (*a == "G1") return 2;
  if (*a == "G0") return 1;
  return 0;
}

double edge_worst_measure(const json::Value& edge) {
  if (!edge.is_object()) return 0.0;
  switch (edge_continuity_rank(edge)) {
    case 3:
    case 2:
      return number_member(edge, "maxCurvatureRel");
    case 1:
      return number_member(edge, "maxAngleDeg");
    default:
      return number_member(edge, "maxGapMm");
  }
}

bool severity_before(const json::Value& a, const json::Value& b) { return severity_rank(a) < severity_rank(b); }

bool face_before(const json::Value& a, const json::Value& b) {
  const auto [a_clean, a_strong, a_ripples] = face_sort_key(a);
  const auto [b_clean, b_strong, b_ripples] = face_sort_key(b);
  if (a_clean != b_clean) return a_clean < b_clean;
  if (a_strong != b_strong) return a_strong < b_strong;
  return a_ripples > b_ripples;  // the one component that runs high to low
}

// Measures are compared only between edges of equal rank, so an angle never meets a gap. The
// swapped arguments put the larger value first: of two G0 edges at 2 and 8 degrees, the one at 8
// leads. std::stable_sort needs a strict weak ordering, which a plain < on doubles does not give
// once a NaN is among them.
bool failing_edge_before(const json::Value& a, const json::Value& b) {
  const unsigned ra = edge_continuity_rank(a);
  const unsigned rb = edge_continuity_rank(b);
  if (ra != rb) return ra < rb;
  return base::total_order_less(edge_worst_measure(b), edge_worst_measure(a));
}

}  // namespace vantorel::apps::mcp::tools
