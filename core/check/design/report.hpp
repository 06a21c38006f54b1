#pragma once
// The design check report: the runner's findings in canonical order,
// capped at 25 per rule, numbered, rounded, counted and grouped, with the
// coverage, the statistics, the notes and the elapsed time.
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/panic_message.hpp"
#include "base/result.hpp"
#include "core/check/design/coverage.hpp"
#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/model/check_model.hpp"
#include "core/check/rules/runner.hpp"

namespace vantorel::core::check {

// Findings of one rule beyond this many are dropped and counted in "omitted".
inline constexpr std::uint64_t kFindingsPerRule = 25;

struct IssueGroup {
  std::optional<double> limit;
  std::optional<double> value_min;
  std::optional<double> value_max;
  std::string message;
  std::vector<std::string> body_ids;
  std::vector<std::string> features;
  std::vector<std::string> issue_ids;
  std::optional<std::string> suggestion;
  std::string rule;
  std::uint64_t count = 0;
  IssueSeverity severity = IssueSeverity::kWarning;
};

struct SeverityCounts {
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t infos = 0;
};

struct CheckReport {
  std::string model_id;
  std::optional<std::uint64_t> revision;
  ProcessKind process = ProcessKind::kGeneral;
  Vector3 build_direction{0, 0, 1};
  CheckLimits limits;
  SeverityCounts summary;
  std::vector<CheckIssue> issues;
  std::map<std::string, std::uint64_t> omitted;  // ascending by bytes
  std::vector<IssueGroup> groups;
  CheckCoverage checks;
  std::vector<CheckHole> holes;
  CheckStats stats;
  std::optional<Heatmap> heatmap;
  bool exact = false;
  std::vector<std::string> notes;
  double ms = 0.0;
};

// Body inputs of the report builder: the check body and the sentences that
// say which kernel queries could not run for it.
struct ReportBody {
  CheckBody body;
  std::vector<std::string> query_notes;
};

// Sorts, caps, numbers, rounds and groups findings (steps shared by the
// report and its tests).
void order_and_cap(std::vector<CheckIssue>& issues, std::map<std::string, std::uint64_t>& omitted,
                   SeverityCounts& counts);
std::vector<IssueGroup> group_issues(const std::vector<CheckIssue>& kept);

// `processors` is handed to the wall passes. Answers the parameter refusal
// when the request's parameters are refused; everything else either
// reports or throws (the entry's guard catches it).
base::Result<CheckReport, std::string> build_check_report(const std::string& model_id,
                                                          std::optional<std::uint64_t> revision,
                                                          const std::vector<ReportBody>& bodies,
                                                          const CheckRequest& request, unsigned processors);

// The text of a caught failure: a text payload as it is, else "unknown panic".
using base::panic_message;

}  // namespace vantorel::core::check
