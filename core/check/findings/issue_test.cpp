/*
 * Pins down the exact texts, ordering and JSON of design-check findings. The order test sorts a
 * shuffled list with the same stable sort the comparison is meant for, then checks the positions
 * one by one. The JSON test writes one finding twice, first with its optional members unset and
 * then with them filled in, so key order and omission are both fixed.
 */
#include "core/check/findings/issue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/json/writer.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;

TEST(IssueTextTest, FormatMm) {
  // The halfway-looking cases follow the stored binary value: 12.345 is held slightly above the
  // half and gives 12.35, while 2.675 is held slightly below it and gives 2.67.
  const std::pair<double, const char*> cases[] = {
      {3, "3"},       {0.5, "0.5"},   {12.345, "12.35"}, {2.675, "2.67"}, {100, "100"},
      {6.6, "6.6"},   {10, "10"},     {0.05, "0.05"},    {1.503, "1.5"},  {-2, "-2"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_mm(v), text) << v;
  EXPECT_EQ(format_point_mm(Point3{1, 0, 0}), "[1, 0, 0]");
  EXPECT_EQ(format_point_mm(Point3{0.25, -2, 10.004}), "[0.25, -2, 10]");
}

// Sets just the members that issue_before compares; id and message stay empty, so tests can use
// the message as a marker.
CheckIssue finding(IssueSeverity s, std::string body, std::string rule, std::optional<double> value,
                   Point3 p = {0, 0, 0}) {
  CheckIssue i;
  i.severity = s;
  i.body_id = std::move(body);
  i.rule = std::move(rule);
  i.value = value;
  i.point = p;
  return i;
}

TEST(IssueOrderTest, KeysInTurnAndStableTies) {
  using S = IssueSeverity;
  std::vector<CheckIssue> list = {
      finding(S::kWarning, "a", "a", 0),
      finding(S::kError, "z", "z", 9),
      finding(S::kWarning, "b10", "r", 1),
      finding(S::kWarning, "b1", "r", 1),
      finding(S::kWarning, "B", "r", 1),
      finding(S::kInfo, "B", "r", std::nullopt),
      finding(S::kInfo, "B", "r", -1.0),
      finding(S::kInfo, "B", "r", -0.0),
      finding(S::kInfo, "B", "s", 0, {0, -0.0, 0}),
      finding(S::kInfo, "B", "s", 0, {0, 0, 0}),
  };
  list[9].message = "first";
  // The twin matches list[9] in each sort key and differs in its message alone, so its final place
  // shows whether ties keep their insertion order.
  std::vector<CheckIssue> twin = {list[9]};
  twin[0].message = "second";
  list.push_back(twin[0]);
  std::stable_sort(list.begin(), list.end(), issue_before);
  std::vector<std::string> order;
  for (const CheckIssue& i : list) order.push_back(i.body_id + "/" + i.rule + "/" + i.message);
  EXPECT_EQ(list[0].severity, S::kError);
  EXPECT_EQ(list[1].body_id, "B");  // 0x42 before 'a' and 'b'
  EXPECT_EQ(list[2].body_id, "a");
  // "b1" is a prefix of "b10", and a prefix sorts first.
  EXPECT_EQ(list[3].body_id, "b1");
  EXPECT_EQ(list[4].body_id, "b10");
  EXPECT_EQ(list[5].value, -1.0);
  EXPECT_TRUE(std::signbit(*list[6].value));  // -0 before the absent value (+0)
  EXPECT_FALSE(list[7].value.has_value());
  EXPECT_TRUE(std::signbit(list[8].point.y));
  EXPECT_EQ(list[9].message, "first");
  EXPECT_EQ(list[10].message, "second");
}

TEST(IssueJsonTest, MinimalAndFullObjects) {
  CheckIssue i;
  i.id = "i1";
  i.body_id = "b";
  i.rule = "tiny_face";
  i.message = "m";
  i.point = {1, 0.5, 0};
  base::json::Writer w;
  write_issue(w, i);
  EXPECT_EQ(w.text(),
            R"({"id":"i1","severity":"warning","rule":"tiny_face","message":"m","location":{"bodyId":"b","point":[1.0,0.5,0.0]}})");
  i.suggestion = "s";
  i.face_id = 3;
  i.edge_id = 4;
  i.face_ids = {5};
  i.size = 4;
  i.feature = "f";
  // NaN has no JSON number, so the expected text holds null for the value.
  i.value = std::nan("");
  i.limit = 0.8;
  i.severity = IssueSeverity::kError;
  base::json::Writer full;
  write_issue(full, i);
  EXPECT_EQ(full.text(),
            R"({"id":"i1","severity":"error","rule":"tiny_face","message":"m","suggestion":"s","location":{"bodyId":"b","point":[1.0,0.5,0.0],"faceId":3,"edgeId":4,"faceIds":[5],"size":4.0},"feature":"f","value":null,"limit":0.8})");
}

TEST(IssueTextTest, RoundMicroHalvesAway) {
  EXPECT_EQ(round_micro(0.5000001), 0.5);
  // Scaling gives -0.5, a tie, which rounds away from zero to -1 and so to -0.000001.
  EXPECT_EQ(round_micro(-0.0000005), -0.000001);
  EXPECT_TRUE(std::isnan(round_micro(std::nan(""))));
  EXPECT_EQ(round_micro(INFINITY), INFINITY);
}

}  // namespace
}  // namespace vantorel::core::check
