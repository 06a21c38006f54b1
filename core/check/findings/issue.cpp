/*
 * Renders one design-check finding as message text and JSON, and decides where it stands in the
 * report. The text helpers feed each other: a point is written through format_mm, and the vector
 * overload goes through the point one. Sorting and writing are independent steps that read the
 * finding without changing it. No state is kept between calls.
 */
#include "core/check/findings/issue.hpp"

#include <cmath>

#include "base/json/writer.hpp"
#include "base/number_text.hpp"
#include "base/total_order.hpp"

namespace vantorel::core::check {

std::string_view severity_word(IssueSeverity severity) {
  switch (severity) {
    case IssueSeverity::kError: return "error";
    case IssueSeverity::kWarning: return "warning";
    case IssueSeverity::kInfo: return "info";
  }
  return "info";
}

std::string format_mm(double value) {
  std::string text = base::fixed_number(value, 2);
  // Without a point the zeros are significant: "100" must not be stripped to "1". With one,
  // "10.00" loses its zeros and then the point, giving "10".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string format_point_mm(const kernel::core::Point3& p) {
  return "[" + format_mm(p.x) + ", " + format_mm(p.y) + ", " + format_mm(p.z) + "]";
}

std::string format_point_mm(const kernel::core::Vector3& v) { return format_point_mm(kernel::core::Point3{v.x, v.y, v.z}); }

bool issue_before(const CheckIssue& a, const CheckIssue& b) {
  // Severities compare by their enumerator values, so errors (0) come before warnings (1) and
  // infos (2).
  if (a.severity != b.severity) return a.severity < b.severity;
  // std::string compares its chars as unsigned bytes through char_traits.
  if (const int c = a.body_id.compare(b.body_id); c != 0) return c < 0;
  if (const int c = a.rule.compare(b.rule); c != 0) return c < 0;
  const double va = a.value.value_or(0.0), vb = b.value.value_or(0.0);
  // Comparing order keys rather than doubles separates -0 from +0 and gives NaN a fixed place,
  // which keeps this a valid ordering for a sort.
  if (base::total_order_key(va) != base::total_order_key(vb)) return base::total_order_less(va, vb);
  for (std::size_t i = 0; i < 3; ++i) {
    if (base::total_order_key(a.point[i]) != base::total_order_key(b.point[i]))
      return base::total_order_less(a.point[i], b.point[i]);
  }
  return false;
}

double round_micro(double x) {
  if (!std::isfinite(x)) return x;
  return std::round(x * 1e6) / 1e6;
}

void write_point(base::json::Writer& w, const kernel::core::Point3& p) {
  w.begin_array();
  w.f64(p.x);
  w.f64(p.y);
  w.f64(p.z);
  w.end_array();
}

void write_issue(base::json::Writer& w, const CheckIssue& issue) {
  w.begin_object();
  w.key("id");
  w.string(issue.id);
  w.key("severity");
  w.string(severity_word(issue.severity));
  w.key("rule");
  w.string(issue.rule);
  w.key("message");
  w.string(issue.message);
  if (issue.suggestion) {
    w.key("suggestion");
    w.string(*issue.suggestion);
  }
  w.key("location");
  w.begin_object();
  w.key("bodyId");
  w.string(issue.body_id);
  w.key("point");
  write_point(w, issue.point);
  if (issue.face_id) {
    w.key("faceId");
    w.u64(*issue.face_id);
  }
  if (issue.edge_id) {
    w.key("edgeId");
    w.u64(*issue.edge_id);
  }
  // Optional members are left out entirely when unset, and an empty face list counts as unset, so
  // no empty array is written.
  if (!issue.face_ids.empty()) {
    w.key("faceIds");
    w.begin_array();
    for (const std::uint32_t f : issue.face_ids) w.u64(f);
    w.end_array();
  }
  if (issue.size) {
    w.key("size");
    w.f64(*issue.size);
  }
  w.end_object();
  if (issue.feature) {
    w.key("feature");
    w.string(*issue.feature);
  }
  // A value that is present but NaN still gets its key; the writer prints it as null, which
  // differs from an absent value.
  if (issue.value) {
    w.key("value");
    w.f64(*issue.value);
  }
  if (issue.limit) {
    w.key("limit");
    w.f64(*issue.limit);
  }
  w.end_object();
}

}  // namespace vantorel::core::check
