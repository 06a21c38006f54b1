/*
 * Feeds JSON texts through the parser and checks the options that come out or the exact refusal.
 * The accepted cases cover defaults and alternative spellings, the refused ones the order of the
 * checks and the hint each carries. A last case checks that the caller's value is left unchanged.
 */
#include "shell/control/requests/analyze_request.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
using core::check::ContinuityLevel;

// Dereferences the parse result unchecked, so the text must be valid JSON.
Read<AnalyzeRequest> read(const std::string& text) { return parse_analyze_request(*json::parse(text)); }

TEST(AnalyzeRequest, AModelIdAloneGivesEveryDefault) {
  auto r = read(R"({"modelId":"m1"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->model_id, "m1");
  EXPECT_FALSE(r->options.face_ids || r->options.edge_ids || r->options.body_ids);
  EXPECT_EQ(r->options.samples_per_edge, 16u);
  EXPECT_EQ(r->options.spec.g0_gap_mm, 0.001);
  EXPECT_EQ(r->options.spec.near_miss_angle_deg, 2.0);
  EXPECT_FALSE(r->options.spec.required);
  EXPECT_FALSE(r->options.include_control_net || r->options.include_samples);
}

TEST(AnalyzeRequest, ReadsBodyIdsRequiredLevelsSpecArraysAndIgnoresUnknownMembers) {
  // The null bodyIds is dropped before the either-or check, so bodyId alone counts. 4294967295 is
  // the largest 32-bit unsigned value and must still fit.
  auto one = read(R"({"modelId":"m1","bodyId":"b2","bodyIds":null,"other":1,"faceIds":[4294967295]})");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->options.body_ids, std::optional(std::vector<std::string>{"b2"}));
  EXPECT_EQ(one->options.face_ids, std::optional(std::vector<std::uint32_t>{4294967295u}));
  // A level may also be written as an object with the level as its key and null as its value.
  auto tagged = read(R"({"modelId":"m1","spec":{"required":{"G1":null}}})");
  ASSERT_TRUE(tagged);
  EXPECT_EQ(tagged->options.spec.required, ContinuityLevel::kG1);
  auto absent = read(R"({"modelId":"m1","spec":{"required":null}})");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->options.spec.required);
  // An array fills the spec fields in order, and those beyond its end keep their defaults: two
  // numbers set the gap and the first angle, and the curvature stays at 0.05.
  auto positional = read(R"({"modelId":"m1","spec":[0.5,3]})");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->options.spec.g0_gap_mm, 0.5);
  EXPECT_EQ(positional->options.spec.g1_angle_deg, 3.0);
  EXPECT_EQ(positional->options.spec.g2_curvature_rel, 0.05);
  for (const char* empty : {R"({"modelId":"m1","spec":null})", R"({"modelId":"m1","spec":{}})",
                            R"({"modelId":"m1","spec":[]})"}) {
    auto r = read(empty);
    ASSERT_TRUE(r) << empty;
    EXPECT_EQ(r->options.spec.g0_gap_mm, 0.001) << empty;
  }
}

TEST(AnalyzeRequest, RefusesWithTheStepsSentenceAndHint) {
  struct Case {
    const char* params;
    std::string message;  // a prefix for the reader's own text
    std::optional<std::string> hint;
  };
  const std::optional<std::string> options = std::string(kAnalyzeOptionsHint);
  // In the two-typo case "g1AngleDegs" is named although "zeta" is written first, because the map
  // goes through its keys in byte order. Further down, 8.0 fails as a float where a whole number
  // is needed, 4294967296 is one past the 32-bit range, and the last spec array has nine entries
  // for eight fields.
  const Case cases[] = {
      {R"([1])", "analyze_surfaces params must be an object", std::nullopt},
      {R"({"modelId":null})", "missing string parameter 'modelId'", std::nullopt},
      {R"({"modelId":7,"bodyId":"b"})", "missing string parameter 'modelId'", std::nullopt},
      {R"({"modelId":"m1","bodyId":"a","bodyIds":["b"]})", "give bodyId or bodyIds, not both", std::nullopt},
      {R"({"modelId":"m1","spec":{"zeta":1,"g1AngleDegs":2}})", "unknown spec field 'g1AngleDegs'",
       std::string(kSpecFieldsHint)},
      {R"({"modelId":"m1","spec":{"g0GapMm":null}})", "invalid analyze_surfaces request: ", options},
      {R"({"modelId":"m1","spec":{"required":"g1"}})", "invalid analyze_surfaces request: ", options},
      {R"({"modelId":"m1","spec":[1,2,3,4,5,6,7,"G0",9]})", "invalid analyze_surfaces request: ", options},
      {R"({"modelId":"m1","samplesPerEdge":8.0})", "invalid analyze_surfaces request: ", options},
      {R"({"modelId":"m1","samplesPerEdge":-1})", "invalid analyze_surfaces request: ", options},
      {R"({"modelId":"m1","faceIds":[4294967296]})", "invalid analyze_surfaces request: ", options},
      {R"({"modelId":"m1","bodyId":5})", "invalid analyze_surfaces request: ", options},
  };
  for (const Case& c : cases) {
    auto r = read(c.params);
    ASSERT_FALSE(r) << c.params;
    EXPECT_EQ(r.error().code, "bad_request");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.params << " → " << r.error().message;
    // A trailing space marks a sentence that the reader completes, so some text of its own must
    // follow.
    if (c.message.back() == ' ') {
      EXPECT_GT(r.error().message.size(), c.message.size()) << c.params;
    }
    EXPECT_EQ(r.error().hint, c.hint) << c.params;
  }
}

TEST(AnalyzeRequest, LeavesTheCallersParamsAsTheyWere) {
  // Holds both things the parser rewrites, a bodyId and a null member, so an edit made in place
  // would show.
  const json::Value params = *json::parse(R"({"modelId":"m1","bodyId":"b","x":null})");
  const json::Value copy = params;
  ASSERT_TRUE(parse_analyze_request(params));
  EXPECT_EQ(params, copy);
}

}  // namespace
}  // namespace vantorel::shell::control
