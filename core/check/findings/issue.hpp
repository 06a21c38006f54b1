#pragma once
// One design-check finding, its severity scale, its JSON object, the order
// the report puts findings in, and the number and point texts of messages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::base::json {
class Writer;
}

namespace vantorel::core::check {

enum class IssueSeverity : std::uint8_t { kError = 0, kWarning = 1, kInfo = 2 };

std::string_view severity_word(IssueSeverity severity);

struct CheckIssue {
  std::optional<double> size;
  std::string body_id;
  std::vector<std::uint32_t> face_ids;
  std::optional<std::uint32_t> face_id;
  std::optional<std::uint32_t> edge_id;
  kernel::core::Point3 point;
  std::optional<double> value;
  std::optional<double> limit;
  std::string id;
  std::string message;
  std::optional<std::string> suggestion;
  std::optional<std::string> feature;
  std::string rule;
  IssueSeverity severity = IssueSeverity::kWarning;

  bool operator==(const CheckIssue&) const = default;
};

// Two decimals, then trailing zeros and a trailing point dropped: 6.6, 10, 1.5.
std::string format_mm(double value);
// "[x, y, z]" with each coordinate through format_mm.
std::string format_point_mm(const kernel::core::Point3& p);
std::string format_point_mm(const kernel::core::Vector3& v);

// Whether a sorts before b: severity, body id and rule by bytes, value
// (absent as +0) and then the point in IEEE total order. Used with a stable
// sort, so equal findings keep their emitted order.
bool issue_before(const CheckIssue& a, const CheckIssue& b);

// round(x * 1e6) / 1e6 with halves away from zero; non-finite values as given.
double round_micro(double x);

void write_issue(base::json::Writer& w, const CheckIssue& issue);
void write_point(base::json::Writer& w, const kernel::core::Point3& p);

}  // namespace vantorel::core::check
