/*
 * Exercises the ordering, capping, numbering, rounding and grouping steps on hand-made findings,
 * without running any rule. Both tests call order_and_cap first, and the second passes its result
 * to group_issues, the same sequence the report builder uses.
 */
#include "core/check/design/report.hpp"

#include <gtest/gtest.h>

#include "base/json/writer.hpp"

namespace vantorel::core::check {
namespace {

CheckIssue finding(std::string rule, std::optional<double> value, std::optional<double> limit,
                   IssueSeverity s = IssueSeverity::kWarning, std::string body = "b1") {
  CheckIssue i;
  // Built before the next line moves the rule text away.
  i.message = "m " + rule;
  i.rule = std::move(rule);
  i.value = value;
  i.limit = limit;
  i.severity = s;
  i.body_id = std::move(body);
  return i;
}

TEST(CheckReportTest, CapKeepsTwentyFiveOfARuleInOrder) {
  std::vector<CheckIssue> issues;
  // Values go in from 0.30 down to 0.01, so the expected ascending order can only come from the
  // sort.
  for (int k = 30; k >= 1; --k) issues.push_back(finding("min_wall", k * 0.01, 0.8, IssueSeverity::kError));
  issues.push_back(finding("tiny_face", 1, 1));
  std::map<std::string, std::uint64_t> omitted;
  SeverityCounts counts;
  order_and_cap(issues, omitted, counts);
  ASSERT_EQ(issues.size(), 26u);
  EXPECT_EQ(issues[0].id, "i1");
  EXPECT_EQ(issues[0].value, 0.01);  // thinnest first
  // The 25th smallest value; 0.26 to 0.30 are the five dropped.
  EXPECT_EQ(issues[24].value, 0.25);
  EXPECT_EQ(issues[25].id, "i26");
  EXPECT_EQ(issues[25].rule, "tiny_face");
  EXPECT_EQ(omitted, (std::map<std::string, std::uint64_t>{{"min_wall", 5}}));
  EXPECT_EQ(counts.errors, 25u);
  EXPECT_EQ(counts.warnings, 1u);
  const CheckCoverage coverage = build_check_coverage(default_limits(ProcessKind::kCnc), ProcessKind::kCnc, issues,
                                                      omitted);
  // The coverage count is 25 kept plus 5 omitted. The index relies on this rule being fourth among
  // those performed.
  EXPECT_EQ(coverage.performed[3].rule, "min_wall");
  EXPECT_EQ(coverage.performed[3].findings, 30u);
}

TEST(CheckReportTest, GroupsShareRuleSeverityAndRoundedLimit) {
  // Limits 1 and 1.0000004 both round to 1, while 1.000002 stays separate and the error is split
  // off by severity, so five findings make three groups.
  std::vector<CheckIssue> issues = {
      finding("min_wall", 0.8, 1), finding("min_wall", 1.25, 1.0000004), finding("min_wall", 0.5000001, 1.000002),
      finding("min_wall", 0.5000004, 1.000002), finding("min_wall", 3, 1, IssueSeverity::kError, "b2")};
  // Moving this finding to b3 places it after the b1 warnings.
  issues[1].body_id = "b3";
  issues[1].feature = "f1";
  std::map<std::string, std::uint64_t> omitted;
  SeverityCounts counts;
  order_and_cap(issues, omitted, counts);
  const std::vector<IssueGroup> groups = group_issues(issues);
  ASSERT_EQ(groups.size(), 3u);
  // Report order: the error first, then the warnings by body and value.
  EXPECT_EQ(groups[0].severity, IssueSeverity::kError);
  EXPECT_EQ(groups[0].message, "m min_wall");
  const IssueGroup& near_one = groups[2];
  EXPECT_EQ(near_one.count, 2u);
  EXPECT_EQ(near_one.value_min, 0.8);
  EXPECT_EQ(near_one.value_max, 1.25);
  EXPECT_EQ(near_one.message, "2 occurrences: m min_wall (values 0.8 to 1.25)");
  EXPECT_EQ(near_one.body_ids, (std::vector<std::string>{"b1", "b3"}));
  EXPECT_EQ(near_one.features, std::vector<std::string>{"f1"});
  // Both values round to 0.5, so the message shows no range.
  const IssueGroup& rounded = groups[1];
  EXPECT_EQ(rounded.limit, 1.000002);
  EXPECT_EQ(rounded.message, "2 occurrences: m min_wall");
  EXPECT_TRUE(rounded.features.empty());
  EXPECT_EQ(rounded.issue_ids, (std::vector<std::string>{"i2", "i3"}));
}

}  // namespace
}  // namespace vantorel::core::check
