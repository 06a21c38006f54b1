/*
 * Checks the part summary by comparing written JSON text, which fixes member names, number
 * spelling and line wording at once. Most cases go through format_part_summary with small
 * documents and reports, while the table tests call summarize_body and format_number directly.
 * Because whole texts are compared, a new member in a body summary or a changed phrase will fail
 * several tests.
 */
#include "apps/mcp/tools/answer/part_summary.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(PartSummary, WorkedExampleLines) {
  // Covers the parameter fallbacks: an empty unit, an entry that is no object, and an expression
  // without a unit.
  const json::Value document = parse(R"({"name": "Bracket", "parameters": [{"name": "width", "value": 40, "unit": "mm"},
      {"name": "count", "value": 4, "unit": ""}, 7, {"name": "w2", "value": "2*width"}],
      "features": [{"id": "s1", "type": "sketch"}, {"id": "e1", "type": "extrude"}, {"id": "c1", "type": "cut", "suppressed": true}]})");
  // The report leaves out c1, so its line depends on the document's flag, and it adds f9, which
  // the document lacks. The blanks around e1's message must be trimmed.
  const json::Value report = parse(R"({"revision": 7, "errors": 1, "features": [{"id": "s1", "status": "ok"},
      {"id": "e1", "status": "error", "message": "  profile is not closed  "}, {"id": "f9", "status": "skipped"}],
      "bodies": [{"bodyId": "b1", "name": "Body", "volume": 123.456789, "mass": 12, "faceCount": 6, "meshPath": "x",
                  "bbox": {"min": [0, 0, 0], "max": [10, 20, 5]}}]})");
  const json::Value s = format_part_summary(document, report, nullptr);
  EXPECT_EQ(json::to_text(*s.find("parameters")), R"(["width = 40 mm","count = 4","? = ? mm","w2 = 2*width mm"])");
  EXPECT_EQ(json::to_text(*s.find("features")),
            R"(["s1 (sketch) ok","e1 (extrude) ERROR: profile is not closed","c1 (cut) suppressed","f9 skipped"])");
  EXPECT_EQ(json::to_text(*s.find("totals")), R"({"mass_g":12.0,"volume":123.4568})");
  // The given corners stay integers while the computed size is made of doubles, hence 10 beside
  // 10.0. "meshPath" is gone and "mass" has become "mass_g".
  EXPECT_EQ(json::to_text(s.find("bodies")->as_array()[0]),
            R"({"bbox":{"max":[10,20,5],"min":[0,0,0],"size":[10.0,20.0,5.0]},"bodyId":"b1","faceCount":6,"mass_g":12.0,"name":"Body","volume":123.4568})");
  EXPECT_EQ(s.find("errors")->as_number().u64(), 1u);
  EXPECT_EQ(s.find("changes"), nullptr);
}

TEST(PartSummary, NullInputsGiveTheEmptySummary) {
  EXPECT_EQ(json::to_text(format_part_summary(nullptr, nullptr, nullptr)),
            R"({"bodies":[],"bodyCount":0,"errors":0,"features":[],"parameters":[]})");
  // 3.0 is parsed as a double, not as an unsigned integer, so it does not count and the errors
  // fall back to 0.
  EXPECT_EQ(format_part_summary(nullptr, parse(R"({"errors": 3.0})"), nullptr).find("errors")->as_number().u64(), 0u);
}

// The volumes of b1 differ only past the fourth decimal and its box is the same, so the face count
// is the one change reported for it.
TEST(PartSummary, ChangeLinesCompareWrittenValues) {
  const json::Value before = parse(R"({"bodies": [{"bodyId": "b1", "volume": 10.00001, "faceCount": 6,
      "bbox": {"min": [0,0,0], "max": [1,1,1]}}, {"bodyId": "gone"}]})");
  const json::Value after = parse(R"({"bodies": [{"bodyId": "b1", "volume": 10.00002, "faceCount": 7,
      "bbox": {"min": [0,0,0], "max": [1,1,1]}}, {"bodyId": "b2", "volume": 8, "bbox": {"min": [0,0,0], "max": [60,40,12.5]}}]})");
  EXPECT_EQ(json::to_text(*format_part_summary(nullptr, after, &before).find("changes")),
            R"(["b1: faces 6 -> 7","b2: new body, size 60 x 40 x 12.5, volume 8","gone: removed"])");
  // Comparing a report with itself must still give a line, not an empty list.
  EXPECT_EQ(json::to_text(*format_part_summary(nullptr, after, &after).find("changes")),
            R"(["no change in body sizes, volumes or face counts"])");
}

TEST(PartSummary, MeshOnlyBodiesAreFlagged) {
  // The second body is exact and gets no label; the third has neither name nor id and shows both
  // placeholders.
  const json::Value report = parse(R"({"bodies": [{"bodyId": "b1", "name": "Imported", "exact": false},
      {"bodyId": "b2", "exact": true}, {"exact": false}]})");
  const json::Value s = format_part_summary(nullptr, report, nullptr);
  EXPECT_EQ(json::to_text(*s.find("meshOnlyBodies")), R"j(["Imported (b1)","? (?)"])j");
  EXPECT_EQ(s.find("meshOnlyNote")->as_string().size(), 177u);
  // No body has a mass, so the totals must not claim one.
  EXPECT_EQ(s.find("totals")->find("mass_g"), nullptr);
}

TEST(PartSummary, BodySummaryMaterialAndAppearance) {
  struct Row {
    std::string_view record;
    std::string_view summary;
  };
  // Rows cover the material's name and id pairing, members of the wrong type that are ignored,
  // dropped appearance members, face rows filled with null, and a record that is no object.
  const Row rows[] = {
      {R"j({"material": {"name": "Steel", "id": "steel"}})j", R"j({"material":"Steel (steel)"})j"},
      {R"({"material": {"name": "Steel", "id": "Steel"}})", R"({"material":"Steel"})"},
      {R"j({"material": {"id": "steel"}})j", R"j({"material":"? (steel)"})j"},
      {R"({"material": "Steel", "warning": 3, "exact": true})", "{}"},
      {R"({"appearance": {"clearcoat": 1, "color": "#fff"}})", R"({"appearance":{"color":"#fff"}})"},
      {R"({"faceAppearances": [{"faceIds": [3, 4], "appearance": {"color": "#f00"}}, 5]})",
       R"({"faceAppearances":[{"color":"#f00","faceIds":[3,4],"finish":null},{"color":null,"faceIds":null,"finish":null}]})"},
      {"[1.23456]", "[1.23456]"},
  };
  for (const Row& r : rows) EXPECT_EQ(json::to_text(summarize_body(parse(r.record))), r.summary) << r.record;
}

TEST(PartSummary, BodySummarySaysAFitAsTheWindowDoes) {
  // The bound is written in words after the rounding to four decimals,
  // which would make it 0; a body with no fit, or a fit of 0, says nothing.
  struct Row {
    std::string_view record;
    std::string_view summary;
  };
  // A fit given as text is ignored just like a fit of 0.
  const Row rows[] = {
      {R"({"volume": 120, "exact": true, "fit": 2e-5})",
       R"({"fit":"curved faces fitted as B-splines within 2.0e-5 mm","volume":120})"},
      {R"({"fit": 8.1e-4})", R"({"fit":"curved faces fitted as B-splines within 8.1e-4 mm"})"},
      {R"({"volume": 120, "exact": true})", R"({"volume":120})"},
      {R"({"fit": 0})", "{}"},
      {R"({"fit": "2e-5"})", "{}"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(json::to_text(summarize_body(parse(r.record))), r.summary) << r.record;
}

TEST(PartSummary, FormatNumberTable) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  // 2.99996 turns whole through rounding, -0.00001 loses its sign, and 1e15 is the first value
  // past the integer path that must still be written without an exponent.
  const Row rows[] = {{"2.718281828", "2.7183"}, {"2.99996", "3"}, {"-0.00001", "0"}, {"0.30000000000000004", "0.3"},
                      {"1e15", "1000000000000000"}, {"1e20", "100000000000000000000"}, {"\"t\"", "\"t\""},
                      {"null", "null"}, {"true", "true"}};
  for (const Row& r : rows) EXPECT_EQ(format_number(parse(r.in)), r.out) << r.in;
  EXPECT_EQ(format_size({12.345678, 3, 0.5}), "12.3457 x 3 x 0.5");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
