/*
 * Turns a check request and its bodies into a finished report. Parameters are resolved first, then
 * each body is modelled, the rules run over all models, and the raw findings are post-processed.
 * That last stage depends on its order: order_and_cap assigns ids and rounds numbers, group_issues
 * reads both, and the coverage is built from the capped list together with the omitted counts.
 */
#include "core/check/design/report.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/json/writer.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"

namespace vantorel::core::check {
namespace {

// Values of one group closer than this print no range.
constexpr double kValueRangeEpsilon = 1e-9;

// Added to the notes only when at least one model is not exact.
constexpr const char* kImportedNote =
    "Imported model: faces and edges are classified from the tessellation, so radii and corner detection are "
    "approximate.";
// Added to the notes of every report that gets built, after the imported-model note if there is
// one.
constexpr const char* kWallNote =
    "Wall thickness is measured by casting a ray inward from each surface point (ray method); thin regions between "
    "curved faces may be slightly underestimated.";

// An empty optional stays empty, so a missing value never turns into 0.
std::optional<double> rounded(std::optional<double> v) {
  if (v) *v = round_micro(*v);
  return v;
}

// The limit matters beyond display: group_issues compares limits with ==, so 1 and 1.0000004 share
// a group only because both are 1 after this step.
void round_issue(CheckIssue& issue) {
  issue.size = rounded(issue.size);
  for (std::size_t i = 0; i < 3; ++i) issue.point[i] = round_micro(issue.point[i]);
  issue.value = rounded(issue.value);
  issue.limit = rounded(issue.limit);
}

// Two missing limits count as equal; a missing and a present one do not. Exact comparison works
// because the limits were rounded beforehand.
bool same_limit(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

// Replaces the list in place. The omitted and severity counts are added to, not reset, so pass
// them in empty to get the numbers of this call alone.
void order_and_cap(std::vector<CheckIssue>& issues, std::map<std::string, std::uint64_t>& omitted,
                   SeverityCounts& counts) {
  // Sorting before capping decides which findings survive: the first ones of each rule in
  // issue_before order. Ties keep their input order.
  if (issues.size() >= 2) std::stable_sort(issues.begin(), issues.end(), issue_before);
  std::map<std::string, std::uint64_t> per_rule;
  std::vector<CheckIssue> kept;
  kept.reserve(issues.size());
  for (CheckIssue& issue : issues) {
    // The finding is counted before the test, so the 25th passes and the 26th is omitted; 30
    // findings leave 25 kept and 5 omitted.
    if (++per_rule[issue.rule] <= kFindingsPerRule) {
      kept.push_back(std::move(issue));
    } else {
      ++omitted[issue.rule];
    }
  }
  // Ids run without gaps across all rules, and the severity counts cover kept findings only.
  for (std::size_t k = 0; k < kept.size(); ++k) {
    CheckIssue& issue = kept[k];
    issue.id = "i" + std::to_string(k + 1);
    switch (issue.severity) {
      case IssueSeverity::kError: ++counts.errors; break;
      case IssueSeverity::kWarning: ++counts.warnings; break;
      case IssueSeverity::kInfo: ++counts.infos; break;
    }
    // Rounded after the sort, so the order follows the full-precision values.
    round_issue(issue);
  }
  issues = std::move(kept);
}

// Groups appear in the order of their first finding, whose message and suggestion stand for the
// whole group.
std::vector<IssueGroup> group_issues(const std::vector<CheckIssue>& kept) {
  std::vector<IssueGroup> groups;
  for (const CheckIssue& issue : kept) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const IssueGroup& g) {
      return g.rule == issue.rule && g.severity == issue.severity && same_limit(g.limit, issue.limit);
    });
    if (it == groups.end()) {
      IssueGroup g;
      g.limit = issue.limit;
      g.message = issue.message;
      g.suggestion = issue.suggestion;
      g.rule = issue.rule;
      g.severity = issue.severity;
      groups.push_back(std::move(g));
      // push_back may have moved the storage, so the iterator has to be taken again.
      it = groups.end() - 1;
    }
    IssueGroup& g = *it;
    ++g.count;
    if (issue.value) {
      const double v = *issue.value;
      // A finding without a value still counts but leaves the range alone.
      if (!g.value_min || v < *g.value_min) g.value_min = v;
      if (!g.value_max || v > *g.value_max) g.value_max = v;
    }
    if (std::find(g.body_ids.begin(), g.body_ids.end(), issue.body_id) == g.body_ids.end())
      g.body_ids.push_back(issue.body_id);
    if (issue.feature && std::find(g.features.begin(), g.features.end(), *issue.feature) == g.features.end())
      g.features.push_back(*issue.feature);
    g.issue_ids.push_back(issue.id);
  }
  // A second pass, because the prefix needs the final count and range. A group of one keeps its
  // plain message.
  for (IssueGroup& g : groups) {
    if (g.count < 2) continue;
    std::string suffix;
    if (g.value_min && g.value_max && std::abs(*g.value_min - *g.value_max) > kValueRangeEpsilon)
      suffix = " (values " + base::plain_number(round_micro(*g.value_min)) + " to " +
               base::plain_number(round_micro(*g.value_max)) + ")";
    g.message = std::to_string(g.count) + " occurrences: " + g.message + suffix;
  }
  return groups;
}

base::Result<CheckReport, std::string> build_check_report(const std::string& model_id,
                                                          std::optional<std::uint64_t> revision,
                                                          const std::vector<ReportBody>& bodies,
                                                          const CheckRequest& request, unsigned processors) {
  const auto started = std::chrono::steady_clock::now();
  auto resolved = resolve_check_params(request);
  if (!resolved) return base::Err(resolved.error());
  const Vector3 build = resolved->build_direction;
  std::vector<Vector3> setups;
  if (request.params.setups) {
    for (const DirectionSpec& s : *request.params.setups) setups.push_back(*parse_direction(s));
  } else {
    // Applies only when no setups were given; a list that is present but empty stays empty.
    setups = {build, -build};
  }
  std::vector<CheckModel> models;
  models.reserve(bodies.size());
  for (const ReportBody& b : bodies) models.push_back(build_check_model(b.body));
  RuleRunOutput run = run_check_rules(models, request.process, resolved->limits, build, setups,
                                      request.heatmap.value_or(HeatmapKind::kNone), processors);

  CheckReport report;
  report.model_id = model_id;
  report.revision = revision;
  report.process = request.process;
  report.build_direction = build;
  report.limits = resolved->limits;
  report.issues = std::move(run.issues);
  order_and_cap(report.issues, report.omitted, report.summary);
  report.groups = group_issues(report.issues);
  // Needs both inputs, since the omitted findings are no longer in the list.
  report.checks = build_check_coverage(report.limits, request.process, report.issues, report.omitted);
  report.holes = std::move(run.holes);
  report.stats = run.stats;
  report.heatmap = std::move(run.heatmap);
  // With no bodies this is true, so the imported-model note is not added.
  report.exact = std::all_of(models.begin(), models.end(), [](const CheckModel& m) { return m.exact; });
  for (const ReportBody& b : bodies)
    for (const std::string& note : b.query_notes) report.notes.push_back(note);
  if (!report.exact) report.notes.emplace_back(kImportedNote);
  report.notes.emplace_back(kWallNote);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
  // Keeps one decimal: 12.345 becomes 123.45, rounds to 123 and gives 12.3.
  report.ms = std::round(elapsed.count() * 10) / 10;
  return report;
}

}  // namespace vantorel::core::check
