#pragma once
// What a design check report says it checked: every catalogue rule as
// performed (with its finding count, capped ones included) or not performed
// (with the reason), then the fixed limitations.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"

namespace vantorel::base::json {
class Writer;
}

namespace vantorel::core::check {

struct PerformedCheck {
  std::string rule;
  std::string what;
  std::uint64_t findings = 0;
  bool operator==(const PerformedCheck&) const = default;
};

struct SkippedCheck {
  std::string rule;
  std::string reason;
  bool operator==(const SkippedCheck&) const = default;
};

struct CheckCoverage {
  std::vector<PerformedCheck> performed;
  std::vector<SkippedCheck> not_performed;
};

CheckCoverage build_check_coverage(const CheckLimits& limits, ProcessKind process, const std::vector<CheckIssue>& kept,
                                   const std::map<std::string, std::uint64_t>& omitted);

void write_coverage(base::json::Writer& w, const CheckCoverage& coverage);

}  // namespace vantorel::core::check
