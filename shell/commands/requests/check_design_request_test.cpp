/*
 * Feeds JSON text to parse_check_design_request and checks both outcomes: the refusals with their
 * usage hint, and the values read from accepted requests, where absent and null must stay apart.
 */
#include "shell/commands/requests/check_design_request.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {
namespace {

namespace check = core::check;

// The text must be valid JSON, since value() needs a successful parse; the refusals under test
// come from the request reader.
base::Result<check::CheckRequest, core::operation::OpError> read(std::string_view text) {
  return parse_check_design_request(base::json::parse(text).value());
}

TEST(CheckDesignRequest, RefusesWithTheReadersSentence) {
  struct Row {
    const char* request;
    // Null where the prefix and the hint are checked but not the full sentence.
    const char* message;
    bool usage_hint;
  };
  // Keys and names are matched by case, so "modelid" counts as missing and "CNC" as unknown.
  const Row rows[] = {
      {"[]", "check_design params must be an object", false},
      {"{}", "missing string parameter 'modelId'", false},
      {R"({"modelId":null})", "missing string parameter 'modelId'", false},
      {R"({"modelid":"m1"})", "missing string parameter 'modelId'", false},
      {R"({"modelId":"m1","process":"CNC"})",
       "invalid check_design request: unknown variant `CNC`, expected one of `cnc`, `print_fdm`, `print_sla`, "
       "`injection`, `sheet_metal`, `general`",
       true},
      {R"({"modelId":"m1","colour":1})",
       "invalid check_design request: unknown field `colour`, expected one of `process`, `params`, "
       "`buildDirection`, `heatmap`, `bodyId`",
       true},
      {R"({"modelId":"m1","buildDirection":[0,1]})",
       "invalid check_design request: data did not match any variant of untagged enum DirectionArg", true},
      {R"({"modelId":"m1","params":{"minWall":"2"}})",
       "invalid check_design request: invalid type: string \"2\", expected f64", true},
      {R"({"modelId":"m1","params":{"wall":2}})", nullptr, true},
      {R"({"modelId":"m1","params":{"buildVolume":[1,2]}})", nullptr, true},
      {R"({"modelId":"m1","params":{"undercuts":1}})", nullptr, true},
      {R"({"modelId":"m1","params":{"setups":[null]}})",
       "invalid check_design request: data did not match any variant of untagged enum DirectionArg", true},
      // Faults are met in key order: "heatmap" sorts before "process".
      {R"({"modelId":"m1","process":"x","heatmap":"y"})",
       "invalid check_design request: unknown variant `y`, expected one of `thickness`, `overhang`, `none`", true},
  };
  for (const Row& row : rows) {
    auto got = read(row.request);
    // ASSERT stops the test here, because error() below needs a refusal.
    ASSERT_FALSE(got) << row.request;
    EXPECT_EQ(got.error().code, core::operation::ErrorCode::kBadRequest);
    if (row.message) {
      EXPECT_EQ(got.error().message, row.message) << row.request;
    }
    // An empty prefix matches any text, so this line tells something only for rows with a hint.
    EXPECT_TRUE(got.error().message.starts_with(row.usage_hint ? "invalid check_design request: " : ""));
    EXPECT_EQ(got.error().hint.has_value(), row.usage_hint) << row.request;
    if (row.usage_hint) {
      EXPECT_EQ(*got.error().hint, kCheckDesignUsage);
    }
  }
}

TEST(CheckDesignRequest, NullsAtTheTopAreNotGivenAndInsideParamsSwitchLimitsOff) {
  // The five nulls behave like {"modelId":"m1"}: process falls back to general and the optionals
  // stay empty.
  auto bare = read(R"({"modelId":"m1","process":null,"params":null,"buildDirection":null,"heatmap":null,"bodyId":null})");
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(bare->model_id, "m1");
  EXPECT_EQ(bare->process, check::ProcessKind::kGeneral);
  EXPECT_FALSE(bare->params.min_wall.has_value());
  EXPECT_FALSE(bare->build_direction || bare->heatmap || bare->body_id);

  // A name may also come as an object with one key and null, so {"cnc":null} reads as cnc. That
  // null is nested and not dropped with the top-level ones.
  auto full = read(R"({"modelId":"","process":{"cnc":null},"heatmap":"overhang","bodyId":"b1","buildDirection":"-x",)"
                   R"("params":{"minWall":null,"maxWall":3,"buildVolume":[1,2,3],"minFeature":null,"undercuts":true,)"
                   R"("setups":["+Z",[0,0,1]]}})");
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->process, check::ProcessKind::kCnc);
  EXPECT_EQ(full->heatmap, check::HeatmapKind::kOverhang);
  // std::in_place builds a filled outer optional with an empty inner one, meaning switched off;
  // std::nullopt alone would give an empty outer one, meaning absent.
  EXPECT_EQ(full->params.min_wall, std::optional<std::optional<double>>(std::in_place, std::nullopt));
  EXPECT_EQ(full->params.max_wall, std::optional<std::optional<double>>(3.0));
  EXPECT_EQ(full->params.build_volume, std::optional<std::optional<std::vector<double>>>(std::vector<double>{1, 2, 3}));
  // Unlike minWall, a null minFeature leaves nothing set.
  EXPECT_FALSE(full->params.min_feature);
  EXPECT_EQ(full->params.undercuts, true);
  ASSERT_TRUE(full->params.setups);
  EXPECT_EQ(full->params.setups->size(), 2u);
  // std::get throws unless the string alternative is held, so this also checks that "-x" was read
  // as a word.
  EXPECT_EQ(std::get<std::string>(*full->build_direction), "-x");
}

}  // namespace
}  // namespace vantorel::shell::commands
