/*
 * Turns a compact analysis result into plain text by appending one section after another to a
 * single string. The small readers at the top take a pointer that may be null and give a fallback
 * for a missing or wrongly typed member, so lookups can be nested without checks in between. The
 * heading, the continuity line and the closing advice always appear; the other sections are left
 * out when their member is absent or has nothing to list. Lists are printed in the order received,
 * so whoever builds the result must have sorted them. The closing advice depends on the counts in
 * the result, not on the lines printed.
 */
#include "apps/mcp/tools/quality/surface_summary.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/number_text.hpp"
#include "base/saturating_cast.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// The magnitudes outside 1e-4 <= |x| < 1e6 are written in scientific form.
constexpr int kLowestFixedExponent = -4;
constexpr int kHighestFixedExponent = 5;
// The gap tolerance a curve offset is held against when the `spec` argument
// names none.
constexpr double kDefaultGapMm = 0.001;

// Passes null through, so member(member(&r, "spec"), "g0GapMm") is null if either step fails. A
// member whose value is JSON null is still found and gives a non-null pointer.
const json::Value* member(const json::Value* v, std::string_view key) {
  return v != nullptr && v->is_object() ? v->find(key) : nullptr;
}

// Takes only unsigned whole numbers: 7 counts, while -1, 7.0 and "7" give 0.
std::uint64_t count(const json::Value* v) {
  return v != nullptr && v->is_number() && v->as_number().is_u64() ? v->as_number().u64() : 0;
}

// Keeps a missing number apart from a real 0, which count cannot do; id 0 is a valid id to print.
std::optional<std::uint64_t> given_count(const json::Value* v) {
  if (v != nullptr && v->is_number() && v->as_number().is_u64()) return v->as_number().u64();
  return std::nullopt;
}

// For face ids, where -1 stands for no usable value. The range test comes before the cast, so an
// unsigned number above INT64_MAX also gives -1 rather than wrapping to some other negative id.
std::int64_t signed_count(const json::Value* v) {
  if (v == nullptr || !v->is_number()) return -1;
  const json::Number& n = v->as_number();
  if (n.is_i64()) return n.i64();
  if (n.is_u64() && n.u64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(n.u64());
  return -1;
}

double measure(const json::Value* v, double fallback = 0.0) {
  return v != nullptr && v->is_number() ? v->as_number().as_f64() : fallback;
}

// The pointer leads into the reply itself, so it is valid only as long as the reply lives
// unchanged.
const std::string* text(const json::Value* v) { return v != nullptr && v->is_string() ? &v->as_string() : nullptr; }

std::string text_or(const json::Value* v, std::string_view fallback) {
  const std::string* t = text(v);
  return t != nullptr ? *t : std::string(fallback);
}

bool flag(const json::Value* v) { return v != nullptr && v->is_bool() && v->as_bool(); }

// Missing, not an array and empty all give null, so one test lets a caller drop its whole section,
// title included.
const json::Value::Array* non_empty_array(const json::Value* v) {
  return v != nullptr && v->is_array() && !v->as_array().empty() ? &v->as_array() : nullptr;
}

// Letter case matters: "g0" is not weak, nor are "G2" and a missing level. A true result also
// means that the pointer is not null, which face_lines relies on.
bool weak_inside(const std::string* c) { return c != nullptr && (*c == "none" || *c == "G0" || *c == "G1"); }

void heading(const json::Value& r, std::string& out) {
  const json::Value* summary = member(&r, "summary");
  out += "Surface analysis of " + text_or(member(&r, "modelId"), "?");
  // The revision is left out unless it is an unsigned whole number: 7 is shown, 7.0 and -1 are
  // not.
  if (auto revision = given_count(member(&r, "revision"))) out += " (revision " + std::to_string(*revision) + ")";
  out += ": " + std::to_string(count(member(summary, "edgesChecked"))) + " edges checked, " +
         std::to_string(count(member(summary, "faces"))) + " faces, " +
         std::to_string(count(member(summary, "issues"))) + " issues, " +
         format_quantity(measure(member(&r, "elapsedMs"))) + " ms.\n";
}

void spec_line(const json::Value& r, std::string& out) {
  const json::Value* spec = member(&r, "spec");
  // Only an absent spec drops the line. A spec that is JSON null still prints it, with each
  // tolerance as 0.
  if (spec == nullptr) return;
  const std::string* required = text(member(spec, "required"));
  out += "Spec: " + (required != nullptr ? "required " + *required
                                         : std::string("required none (gaps and near-miss tangent joins only)"));
  // The relative curvature is a fraction and is shown in percent: 0.05 becomes 5%.
  out += "; gap " + format_quantity(measure(member(spec, "g0GapMm"))) + " mm, tangent " +
         format_quantity(measure(member(spec, "g1AngleDeg"))) + "°, curvature " +
         format_quantity(measure(member(spec, "g2CurvatureRel")) * 100) + "% (floor " +
         format_quantity(measure(member(spec, "g2CurvatureAbs"))) + " 1/mm), sliver width " +
         format_quantity(measure(member(spec, "sliverMinWidthMm"))) + " mm, ripple tol " +
         format_quantity(measure(member(spec, "rippleCurvatureTol"))) + " 1/mm, near-miss " +
         format_quantity(measure(member(spec, "nearMissAngleDeg"))) + "°.\n";
}

// The counts sit under lower-case keys (g2, g1, g0, none), unlike the levels of single edges and
// faces, which are spelt "G2" or "G0".
void continuity_line(const json::Value& r, std::string& out) {
  const json::Value* summary = member(&r, "summary");
  const json::Value* by = member(summary, "byContinuity");
  out += "Continuity achieved: G2 " + std::to_string(count(member(by, "g2"))) + ", G1 " +
         std::to_string(count(member(by, "g1"))) + ", G0 " + std::to_string(count(member(by, "g0"))) + ", none " +
         std::to_string(count(member(by, "none"))) + ". Failing the spec: " +
         std::to_string(count(member(summary, "failing"))) + ".\n";
}

void edge_lines(const json::Value& r, std::string& out) {
  const json::Value::Array* edges = non_empty_array(member(&r, "failingEdges"));
  if (edges == nullptr) return;
  // The default applies whenever g0GapMm is not a number, even when spec itself is present. The
  // spec line prints 0 in that case, so the two can differ.
  const double gap_tolerance = measure(member(member(&r, "spec"), "g0GapMm"), kDefaultGapMm);
  // Nothing is sorted here; the claim holds only if the list arrived in that order.
  out += "Failing edges, worst first:\n";
  // An element that is no object still gets its line, made of fallbacks: 5 prints as "- ? edge 0
  // (faces -1|-1): achieved none" and so on.
  for (const json::Value& e : *edges) {
    const json::Value* edge = &e;
    out += "- " + text_or(member(edge, "bodyId"), "?") + " edge " + std::to_string(count(member(edge, "edgeId"))) +
           " (faces " + std::to_string(signed_count(member(edge, "faceA"))) + "|" +
           std::to_string(signed_count(member(edge, "faceB"))) + (flag(member(edge, "seam")) ? ", seam" : "") +
           "): achieved " + text_or(member(edge, "achieved"), "none") + ", gap " +
           format_quantity(measure(member(edge, "maxGapMm"))) + " mm, normal angle " +
           format_quantity(measure(member(edge, "maxAngleDeg"))) + "°, curvature difference " +
           format_quantity(measure(member(edge, "maxCurvatureDiff"))) + " 1/mm (" +
           format_quantity(measure(member(edge, "maxCurvatureRel")) * 100) + "%), worst at " +
           format_point(member(edge, "worstPoint"));
    const double offset = measure(member(edge, "maxCurveOffsetMm"));
    // Strictly greater: with a tolerance of 0.01 an offset of 0.01 gets no remark and 0.011 does.
    if (offset > gap_tolerance) {
      out += ", the edge curve lies " + format_quantity(offset) +
             " mm off its face (tolerant edge in the source geometry)";
    }
    out += "\n";
  }
  // Reached only when at least one edge was listed, so the note never stands without a list.
  if (const std::string* note = text(member(&r, "failingEdgesNotListed"))) out += "(" + *note + ")\n";
}

void face_lines(const json::Value& r, std::string& out) {
  const json::Value* faces = member(&r, "notableFaces");
  if (faces == nullptr || !faces->is_array()) return;
  bool first = true;
  for (const json::Value& f : faces->as_array()) {
    const std::string* inside = text(member(&f, "internalContinuity"));
    if (!weak_inside(inside)) continue;
    // The title waits for the first weak face, because the list may hold faces that are notable
    // for other reasons and the section must then stay empty.
    if (first) out += "Faces that are not smooth inside (internal knot lines):\n";
    first = false;
    out += "- " + text_or(member(&f, "bodyId"), "?") + " face " + std::to_string(count(member(&f, "faceId"))) + ": " +
           (*inside == "G0" ? "creased inside" : "only G1 inside") + ", normals differ up to " +
           format_quantity(measure(member(&f, "internalAngleDeg"))) + "° and curvature jumps " +
           format_quantity(measure(member(&f, "internalCurvatureJump")) * 100) + "% across its own knot lines";
    // Only the first jump is located. One that is not a three-element array prints as "first at
    // ?", and an empty list adds nothing.
    if (const json::Value::Array* jumps = non_empty_array(member(&f, "knotJumps"))) {
      out += ", first at " + format_point(&(*jumps)[0]);
    }
    out += "\n";
  }
}

// The most specific place wins: an issue with edge 2 and face 1 is placed at the edge. An id that
// is no unsigned whole number, such as -1, is passed over, which may leave just the body or no
// place at all.
std::string issue_location(const json::Value& issue) {
  const json::Value* body = member(&issue, "bodyId");
  if (auto edge = given_count(member(&issue, "edgeId"))) {
    return " [" + text_or(body, "?") + " edge " + std::to_string(*edge) + "]";
  }
  if (auto face = given_count(member(&issue, "faceId"))) {
    return " [" + text_or(body, "?") + " face " + std::to_string(*face) + "]";
  }
  if (const std::string* b = text(body)) return " [" + *b + "]";
  return "";
}

void issue_lines(const json::Value& r, std::string& out) {
  const json::Value::Array* groups = non_empty_array(member(&r, "issueGroups"));
  // Without groups the examples and the note below are skipped too, even if the result holds some.
  if (groups == nullptr) return;
  bool from_reply = true;
  // All groups must have a "rule", of whatever type, for the message form. A single group without
  // one switches the whole list to counts by kind, so the two forms are never mixed.
  for (const json::Value& g : *groups) from_reply = from_reply && member(&g, "rule") != nullptr;
  if (from_reply) {
    out += "Issue groups:\n";
    for (const json::Value& g : *groups) {
      out += "- " + text_or(member(&g, "severity"), "?") + ": " + text_or(member(&g, "message"), "?") + "\n";
    }
    out += "One example per group:\n";
  } else {
    out += "Issues by kind: ";
    for (std::size_t i = 0; i < groups->size(); ++i) {
      const json::Value* g = &(*groups)[i];
      if (i > 0) out += "; ";
      out += text_or(member(g, "kind"), "?") + " " + std::to_string(count(member(g, "count"))) + " (" +
             std::to_string(count(member(g, "errors"))) + " error, " + std::to_string(count(member(g, "warnings"))) +
             " warning, " + std::to_string(count(member(g, "infos"))) + " info)";
    }
    out += ".\n";
  }
  if (const json::Value* issues = member(&r, "issues"); issues != nullptr && issues->is_array()) {
    for (const json::Value& issue : issues->as_array()) {
      out += "- " + text_or(member(&issue, "severity"), "?") + issue_location(issue) + ": " +
             text_or(member(&issue, "message"), "") + "\n";
    }
  }
  if (const std::string* note = text(member(&r, "issuesNotListed"))) out += "(" + *note + ")\n";
}

// Failing edges plus the errors the issue groups count.
std::uint64_t defect_total(const json::Value& r) {
  std::uint64_t total = count(member(member(&r, "summary"), "failing"));
  if (const json::Value::Array* groups = non_empty_array(member(&r, "issueGroups"))) {
    for (const json::Value& g : *groups) {
      if (!g.is_object()) continue;
      const std::string* severity = text(member(&g, "severity"));
      // An error group adds its whole count and nothing from "errors", so no issue is added twice.
      // Any other group adds only its "errors": a warning group with count 2 and errors 1 adds 1.
      const std::uint64_t add =
          severity != nullptr && *severity == "error" ? count(member(&g, "count")) : count(member(&g, "errors"));
      // Saturating: counts near 2^64 must not wrap round to "no defects".
      total = add > UINT64_MAX - total ? UINT64_MAX : total + add;
    }
  }
  return total;
}

}  // namespace

std::string format_quantity(double x) {
  // Zero has no logarithm, so it must leave before the next line. -0.0 compares equal and also
  // prints as "0".
  if (x == 0.0) return "0";
  // m is the decimal exponent: 0.012345 has a logarithm of about -1.9, so m is -2. An infinite x
  // has an infinite logarithm, which a plain cast to an integer could not hold, hence the
  // saturating one.
  const int m = base::saturating_cast<std::int32_t>(std::floor(std::log10(std::fabs(x))));
  if (m < kLowestFixedExponent || m > kHighestFixedExponent) return base::scientific_number(x, 3);
  // 3 - m decimals leave four significant digits: m = -2 gives five decimals and "0.01235". From m
  // = 3 on there are no decimals and the whole part is kept in full, so 123456.7 gives "123457".
  std::string s = base::fixed_number(x, std::max(3 - m, 0));
  // Zeros may go only behind a decimal point; without this test 1000 would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // If only zeros followed the point, it is now last: "3.000" has become "3." and ends as "3".
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string format_point(const json::Value* point) {
  // The exact size is checked first, so the loop below can index three elements without further
  // tests.
  if (point == nullptr || !point->is_array() || point->as_array().size() != 3) return "?";
  std::string out = "[";
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) out += ", ";
    out += format_quantity(measure(&point->as_array()[i]));
  }
  return out + "]";
}

std::string surface_summary_text(const json::Value& compact) {
  std::string out;
  heading(compact, out);
  spec_line(compact, out);
  continuity_line(compact, out);
  edge_lines(compact, out);
  face_lines(compact, out);
  issue_lines(compact, out);
  if (const std::string* path = text(member(&compact, "reportPath"))) out += "Full report written to " + *path + ".\n";
  // Only the failing count and the issue groups decide. Listed edges or single issues of severity
  // "error" do not change the advice when those counts are 0.
  out += defect_total(compact) == 0
             ? "Next: every checked edge meets the spec. Show the user a zebra render (set_display_mode zebra, then "
               "render_views): continuity numbers do not prove a class A highlight flow.\n"
             : "Next: look at the defects (set_display_mode zebra or curvature, render_views, set_selection with the "
               "bodyId + edge/face ids), explain them to the user, propose fixes as apply_operations batches and ask "
               "before changing the design, then run analyze_surfaces again.\n";
  return out;
}

}  // namespace vantorel::apps::mcp::tools
