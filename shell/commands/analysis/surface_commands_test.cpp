/*
 * Sends the surface commands by name through a CommandShell and compares their answers, mostly as
 * exact JSON text, then calls the two answer writers directly. Tests that need geometry first open
 * a one-feature part in the shell's store and put the returned model id in each payload. Refusals
 * are held to a set order: arguments are read before the model is looked up. Two tests end by
 * checking that the shell's log holds no event, which covers all the calls made before in that
 * shell.
 */
#include "shell/commands/analysis/surface_commands.hpp"

#include <gtest/gtest.h>

#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::analysis {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;

// The text in `features` is spliced between the array brackets, so it must be feature objects
// separated by commas. The string returned is the model id that payloads carry.
std::string open_part(doc::ModelStore& store, const std::string& features) {
  auto document = core::part::read_part_document(
      parse(R"({"schema":"vantorel.part/1","name":"p","features":[)" + features + "]}"));
  return doc::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

// `rest` follows the id's closing quote directly, so it must be empty or begin with a comma: "m1"
// with `,"samples":3` gives `{"modelId":"m1","samples":3}`.
std::string with_id(const std::string& id, const std::string& rest) {
  return R"({"modelId":")" + id + "\"" + rest + "}";
}

// No model is opened here, so "m1" does not exist. A lookup made before the options were read
// would answer not_found instead of these messages.
TEST(AnalyzeSurfacesCommand, OptionsAreReadByShapeBeforeAnyWork) {
  CommandShell s;
  // An argument error is a bare JSON string, not an object with a code, so the prefix starts with
  // a quote and the comparison adds the closing one.
  const std::string prefix = "\"invalid args `options` for command `analyze_surfaces`: ";
  struct Case {
    const char* options;
    const char* reason;
  };
  // 4294967296 is 2^32, one past the largest u32. The quotes around "all" are escaped twice, once
  // for C++ and once for the JSON string that carries the message. Null is refused for `spec` and
  // `samplesPerEdge`, though the next test shows it accepted for `faceIds`.
  const Case cases[] = {
      {R"({"spec":{"required":"g1"}})", "unknown variant `g1`, expected one of `none`, `G0`, `G1`, `G2`"},
      {R"({"spec":null})", "invalid type: null, expected struct AcceptanceSpec"},
      {R"({"samplesPerEdge":null})", "invalid type: null, expected u64"},
      {R"({"samplesPerEdge":2.5})", "invalid type: floating point `2.5`, expected u64"},
      {R"({"samplesPerEdge":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"faceIds":[4294967296]})", "invalid value: integer `4294967296`, expected u32"},
      {R"("all")", "invalid type: string \\\"all\\\", expected struct AnalyzeOptions"},
      {R"({"spec":5})", "invalid type: integer `5`, expected struct AcceptanceSpec"},
      {"[null,null,null,16,{},false,false,1]", "invalid length 8, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call("analyze_surfaces", with_id("m1", std::string(R"(,"options":)") + c.options));
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, prefix + c.reason + "\"") << c.options;
  }
}

TEST(AnalyzeSurfacesCommand, DefaultsFillWhatIsLeftOutInEitherForm) {
  CommandShell s;
  const std::string id = open_part(*s.store, R"({"id":"b","type":"box","size":[20,10,5]})");
  // One unbroken piece of text, so the search also pins the order of the members and how the
  // numbers are spelled, not just their values.
  const std::string defaults =
      R"("spec":{"g0GapMm":0.001,"g1AngleDeg":0.1,"g2CurvatureRel":0.05,"g2CurvatureAbs":0.0001,)"
      R"("sliverMinWidthMm":0.05,"rippleCurvatureTol":0.001,"nearMissAngleDeg":2.0,"required":null})";
  // Five ways to ask for the defaults: options absent, null, an empty object, an empty array, and
  // an object whose nulls and unknown key change nothing.
  for (const char* options : {"", R"(,"options":null)", R"(,"options":{})", R"(,"options":[])",
                              R"(,"options":{"faceIds":null,"spec":{"required":null},"extra":1})"}) {
    Log::Entry answer = s.call("analyze_surfaces", with_id(id, options));
    ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
    EXPECT_NE(answer.json.find(defaults), std::string::npos) << options;
    // Checked by key and order only, because elapsedMs differs from run to run.
    EXPECT_EQ(frame::testing::written_keys(answer.json),
              (std::vector<std::string>{"schemaVersion", "modelId", "revision", "spec", "summary", "edges", "faces",
                                        "issues", "elapsedMs"}));
    // A box has 12 edges, and with no id list all of them are analysed.
    EXPECT_EQ(parse(answer.json).find("edges")->as_array().size(), 12u);
  }
  // A partly filled spec replaces only what it names: the angle becomes 0.5 while the gap keeps
  // its default 0.001. Naming edge 3 alone also leaves the faces out of the report.
  Log::Entry tuned = s.call("analyze_surfaces",
                            with_id(id, R"(,"options":{"spec":{"g1AngleDeg":0.5,"required":"G1"},"edgeIds":[3]})"));
  ASSERT_EQ(tuned.kind, Log::Entry::kResolved) << tuned.json;
  auto report = parse(tuned.json);
  EXPECT_EQ(report.find("spec")->find("g1AngleDeg")->as_number().f64(), 0.5);
  EXPECT_EQ(report.find("spec")->find("g0GapMm")->as_number().f64(), 0.001);
  EXPECT_EQ(report.find("spec")->find("required")->as_string(), "G1");
  EXPECT_EQ(report.find("edges")->as_array().size(), 1u);
  EXPECT_TRUE(report.find("faces")->as_array().empty());
  // Members that are absent are left out, never written as null.
  for (const auto& issue : report.find("issues")->as_array()) {
    for (const auto& member : issue.as_object()) EXPECT_FALSE(member.value.is_null()) << member.key;
  }
  Log::Entry faces = s.call("analyze_surfaces", with_id(id, R"(,"options":{"faceIds":[0],"includeControlNet":false})"));
  EXPECT_EQ(faces.json.find("controlNet"), std::string::npos);
  // The quotes in the search confine it to a key spelled exactly `samples`.
  EXPECT_EQ(faces.json.find("\"samples\""), std::string::npos);
}

TEST(AnalyzeSurfacesCommand, FailuresAnswerTheErrorBody) {
  CommandShell s;
  const std::string id = open_part(*s.store, R"({"id":"b","type":"box","size":[2,2,2]})");
  struct Case {
    std::string payload;
    std::string body;
  };
  // These payloads are well formed, so they get past argument reading and fail on a value, a body
  // or the model. The answer is then an object with code and message.
  const Case cases[] = {
      {with_id(id, R"(,"options":{"spec":{"g0GapMm":-0.01}})"),
       R"({"code":"bad_request","message":"spec.g0GapMm must be a non-negative number"})"},
      {with_id(id, R"(,"options":{"bodyIds":["b9"]})"),
       R"({"code":"not_found","message":"no body 'b9' in model ')" + id + R"('"})"},
      {with_id("m99", ""), R"({"code":"not_found","message":"no open model with id 'm99'"})"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call("analyze_surfaces", c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, c.body);
  }
  // Zero is the edge of the permitted range, accepted where -0.01 was refused. An empty `bodyIds`
  // selects nothing, unlike an absent list, which selects everything.
  Log::Entry zero = s.call("analyze_surfaces", with_id(id, R"(,"options":{"spec":{"g0GapMm":0},"bodyIds":[]})"));
  ASSERT_EQ(zero.kind, Log::Entry::kResolved) << zero.json;
  EXPECT_NE(zero.json.find(R"("edges":[],"faces":[],"issues":[])"), std::string::npos);
  EXPECT_TRUE(s.log->events().empty());
}

TEST(CurvatureCommands, AnswersAreWrittenInTheirOrderAndArgumentsReadStrictly) {
  CommandShell s;
  const std::string id = open_part(*s.store, R"({"id":"c","type":"cylinder","radius":4,"height":10})");
  Log::Entry combs = s.call("curvature_combs", with_id(id, R"(,"edgeIds":[0],"samples":3,"bodyId":null)"));
  ASSERT_EQ(combs.kind, Log::Entry::kResolved) << combs.json;
  // The combs answer is an array of objects, so the keys to compare lie one level below the top.
  EXPECT_EQ(frame::testing::written_keys(combs.json, 2),
            (std::vector<std::string>{"bodyId", "edgeId", "points", "dirs", "curvature"}));
  EXPECT_EQ(parse(combs.json).as_array().at(0).find("points")->as_array().size(), 3u);
  EXPECT_EQ(s.call("curvature_combs", with_id(id, R"(,"edgeIds":[])")).json, "[]");

  Log::Entry field = s.call("curvature_field", with_id(id, R"(,"bodyId":"b0","kind":"mean")"));
  ASSERT_EQ(field.kind, Log::Entry::kResolved) << field.json;
  EXPECT_EQ(frame::testing::written_keys(field.json),
            (std::vector<std::string>{"bodyId", "kind", "values", "min", "max", "p5", "p95", "exact", "unknown"}));
  auto answer = parse(field.json);
  // On the wall of a cylinder of radius 4 the principal curvatures are 1/4 and 0, so the mean is
  // 1/8; the flat caps give 0 and leave the maximum alone.
  EXPECT_NEAR(answer.find("max")->as_number().f64(), 1.0 / 8, 1e-3);
  EXPECT_TRUE(answer.find("exact")->as_bool());

  const std::string prefix = "\"invalid args `";
  struct Case {
    const char* name;
    std::string payload;
    std::string answer;
  };
  // The "Mean" row also names an unopened model, so its bad_request shows that the kind, matched
  // by case, is checked first. That row needs the `j` delimiter because its text contains `)"`. In
  // the last row edge 0 exists, yet the unknown edge 77 refuses the whole request.
  const Case cases[] = {
      {"curvature_combs", with_id(id, R"(,"edgeIds":[-1])"),
       prefix + "edgeIds` for command `curvature_combs`: invalid value: integer `-1`, expected u32\""},
      {"curvature_combs", with_id(id, R"(,"edgeIds":[0],"samples":1.5)"),
       prefix + "samples` for command `curvature_combs`: invalid type: floating point `1.5`, expected u64\""},
      {"curvature_field", with_id("m99", R"(,"bodyId":"b0","kind":"Mean")"),
       R"j({"code":"bad_request","message":"unknown curvature kind 'Mean' (use gaussian, mean, max, min or maxAbs)"})j"},
      {"curvature_field", with_id(id, R"(,"kind":"mean")"),
       prefix + "bodyId` for command `curvature_field`: command curvature_field missing required key bodyId\""},
      {"curvature_combs", with_id(id, R"(,"edgeIds":[0,77])"), R"({"code":"not_found","message":"no edge 77"})"},
  };
  for (const Case& c : cases) {
    Log::Entry refused = s.call(c.name, c.payload);
    EXPECT_EQ(refused.kind, Log::Entry::kRejected);
    EXPECT_EQ(refused.json, c.answer);
  }
  EXPECT_TRUE(s.log->events().empty());
}

TEST(CurvatureAnswers, NonFiniteNumbersAreNullAndValuesSinglePrecision) {
  core::check::CurvatureField f;
  f.body_id = "b0";
  f.kind = core::check::CurvatureKind::kMaxAbs;
  // 0.1f widened to double would print as 0.10000000149..., so the expected 0.1 holds only while
  // the values are written in single precision.
  f.values = {0.1f, 2.0f};
  // JSON has no spelling for NaN or infinity, hence null; the members not set here show their
  // initial values.
  f.min = NAN;
  EXPECT_EQ(curvature_field_text(f),
            R"({"bodyId":"b0","kind":"maxAbs","values":[0.1,2.0],"min":null,"max":0.0,"p5":0.0,"p95":0.0,)"
            R"("exact":false,"unknown":0})");
  core::check::EdgeCurvatureComb c{"b1", 4, {{0, 0, 0}}, {{0, 0, 1}}, {INFINITY}};
  EXPECT_EQ(curvature_combs_text({c}),
            R"([{"bodyId":"b1","edgeId":4,"points":[[0.0,0.0,0.0]],"dirs":[[0.0,0.0,1.0]],"curvature":[null]}])");
}

}  // namespace
}  // namespace vantorel::shell::commands::analysis
