/*
 * Checks the summary of a part from its document and regeneration result through describe_part to
 * the warning list and the JSON. Some results come from regenerating small documents, others are
 * filled in by hand to reach cases one by one. The last test calls feature_warnings directly,
 * since the summary's feature warnings depend on how it takes a message apart.
 */
#include "core/regen/values/part_summary.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/regen/report/feature_warnings.hpp"
#include "core/regen/values/testing/values_test_support.hpp"

namespace vantorel::core::regen {
namespace {

namespace json = base::json;
using namespace values_test;

// PartState only refers to the document and the result, so both must live until describe_part
// returns. With `saved` left out the part counts as never saved, hence dirty.
ModelInfo summary_of(const part::PartDocument& document, const RegenResult& result, std::uint64_t revision = 1,
                     std::optional<std::uint64_t> saved = std::nullopt) {
  return describe_part("m1", PartState{document, result, std::nullopt, std::nullopt, revision, saved});
}

// A sketch is not expected to make a body, so the lack of bodies raises no warning. The box keeps
// the infinities of empty_box, which the JSON shows as nulls.
TEST(PartSummaryTest, SketchOnlyPartHasNoBodiesNoWarningAndAnEmptyBox) {
  const part::PartDocument doc = part_document(kSketch);
  const RegenResult result = regenerate(doc);
  const ModelInfo info = summary_of(doc, result, 2);
  EXPECT_TRUE(info.bodies.empty());
  EXPECT_TRUE(info.warnings.empty());
  // The load time differs from run to run, so the expected text takes it from the same result.
  EXPECT_EQ(json::to_text(to_json_value(info)),
            R"({"bbox":{"max":[null,null,null],"min":[null,null,null]},"bodies":[],"dirty":true,"kind":"part",)"
            R"("loadMs":)" + json::to_text(json::Value(result.regen_ms)) +
                R"(,"modelId":"m1","name":"Bracket","revision":2,"sourcePath":"","units":"mm","warnings":[]})");
}

TEST(PartSummaryTest, WarningsComeInTheirOrder) {
  // The extrude names a sketch that does not exist. A failed feature still counts as one that
  // could have made a body, so the part gets two warnings: no bodies, then the failure.
  const std::string failing = R"({"id":"e1","type":"extrude","sketch":"nope","distance":5})";
  const part::PartDocument doc = part_document(kSketch + "," + failing);
  const RegenResult result = regenerate(doc);
  ASSERT_EQ(result.features.at(1).status, FeatureStatus::kError);
  const ModelInfo info = summary_of(doc, result);
  ASSERT_EQ(info.warnings.size(), 2u);
  EXPECT_EQ(info.warnings[0], kNoBodiesWarning);
  EXPECT_EQ(info.warnings[1], "feature e1: " + result.features[1].message.value());

  // Records alone: an error without message, parameter errors in name order,
  // body warnings, and linked files once each.
  const std::string imports =
      R"({"id":"i1","type":"import","source":{"path":"/parts/a.step"}},)"
      R"({"id":"i2","type":"import","source":{"path":"/parts/b.step"}},)"
      R"({"id":"i3","type":"import","source":{"path":"/parts/a.step"}},)"
      R"({"id":"i4","type":"import","source":{"embedded":"f1"}})";
  // i1 and i3 share a path, which is listed once at i1's place; i4 is embedded and adds no path.
  const part::PartDocument linked = part_document(imports);
  RegenResult r;
  // Only i1 and i2 have reports: the linked files are read from the document, not from these
  // records. i1 has no message and falls back to "error"; i2 succeeded without one and adds
  // nothing.
  r.features = {{"i1", FeatureStatus::kError, std::nullopt, 0}, {"i2", FeatureStatus::kOk, std::nullopt, 0}};
  r.parameters.errors = {{"zeta", "unknown name 'q'"}, {"alpha", "division by zero"}};
  // A real body from another part, with only its id and warning changed. Its presence also keeps
  // the no-bodies warning away, although import features ran.
  operation::DisplayBody body = regenerate(part_document(kSketch + "," + kExtrude, kParams)).bodies.at(0);
  body.id = "b3";
  body.warning = "the body is not a closed solid";
  r.bodies = {body};
  EXPECT_EQ(summary_of(linked, r).warnings,
            (std::vector<std::string>{"feature i1: error", "parameter alpha: division by zero",
                                      "parameter zeta: unknown name 'q'", "body b3: the body is not a closed solid",
                                      "this part links external files: /parts/a.step, /parts/b.step"}));
}

TEST(PartSummaryTest, BodiesBoxDirtyStateAndPaths) {
  const part::PartDocument doc = part_document(kSketch + "," + kExtrude, kParams);
  const RegenResult result = regenerate(doc);
  // Revision and saved revision are both 5, so the part is clean.
  ModelInfo info = describe_part("m9", PartState{doc, result, std::string("/work/bracket.vtp"), std::string("/in/a.step"), 5, 5});
  ASSERT_EQ(info.bodies.size(), 1u);
  EXPECT_EQ(info.bodies[0].mesh_path, "mesh/m9/r5/b0");
  EXPECT_EQ(info.bbox, (operation::BodyBox{{0, 0, 0}, {20, 10, 5}}));
  EXPECT_EQ(info.dirty, false);
  EXPECT_EQ(info.source_path, "/work/bracket.vtp");
  const json::Value v = to_json_value(info);
  EXPECT_EQ(json::to_text(*v.find("dirty")), "false");
  EXPECT_EQ(json::to_text(*v.find("originPath")), R"("/in/a.step")");
  EXPECT_EQ(json::to_text(*v.find("bbox")), R"({"max":[20.0,10.0,5.0],"min":[0.0,0.0,0.0]})");
  // The same part at revision 6 with 5 saved is dirty.
  EXPECT_TRUE(describe_part("m9", PartState{doc, result, std::nullopt, std::nullopt, 6, 5}).dirty.value());

  // Without a dirty state the member is left out; notices when there are some.
  info.dirty.reset();
  info.notices = {kernel::api::ImportReportEntry{"units", {}, "millimetres assumed", 1, false}};
  // An unset dirty state leaves no member at all, neither null nor false.
  const json::Value w = to_json_value(info);
  EXPECT_EQ(w.find("dirty"), nullptr);
  EXPECT_EQ(json::to_text(*w.find("notices")), R"([{"count":1,"kind":"units","message":"millimetres assumed","severity":"info"}])");
}

// A plate 160 wide with a row of holes repeated in five rows: the row's
// pitch puts some copies past the plate's end. Those copies are warnings of
// the part (as failed features are) and leave no hole record; a pattern that
// lists the hole beside its own row drills the hole's place once.
TEST(PartSummaryTest, PatternCopiesThatCutNothingAreWarningsAndNoHoles) {
  // `holes` and `threads` count the records left in the regeneration result; `warnings` is the
  // part's complete list, so an extra warning fails the case too.
  struct Case {
    const char* pitch;
    const char* hole;  // the hole's options beyond its place
    std::size_t holes;
    std::size_t threads;
    std::vector<std::string> warnings;
  };
  const std::string simple = R"("kind":"simple","diameter":6,"through":true)";
  const std::string counterbored = R"("diameter":6,"counterbore":{"diameter":10,"depth":2},"through":true)";
  const std::string tapped = R"("kind":"tapped","size":"M6","endCondition":"through_all")";
  // At pitch 60 the row stands at x = 8, 68, 128, 188 and 248, and the plate ends at 160, so 2 of
  // p1's 4 copies miss. p2 repeats the five places in four more rows: 4 × 5 = 20 copies, of which
  // 4 × 2 = 8 miss. That leaves 3 holes in each of 5 rows, 15 in all.
  const std::vector<std::string> sixty = {"feature p1: 2 of 4 instances cut nothing: they lie off the body",
                                          "feature p2: 8 of 20 instances cut nothing: they lie off the body"};
  // At pitch 30 the last hole is at 8 + 4 × 30 = 128, so all 25 remain. At pitch 200 the first
  // copy is already at 208: only the seed column's 5 holes remain, and 4 × 4 = 16 of p2's copies
  // miss.
  const Case cases[] = {
      {"30", simple.c_str(), 25, 0, {}},
      {"60", simple.c_str(), 15, 0, sixty},
      {"60", counterbored.c_str(), 15, 0, sixty},
      {"60", tapped.c_str(), 15, 15, sixty},
      {"200", simple.c_str(), 5, 0,
       {"feature p1: 4 of 4 instances cut nothing: they lie off the body",
        "feature p2: 16 of 20 instances cut nothing: they lie off the body"}},
  };
  for (const Case& c : cases) {
    const std::string features =
        R"({"id":"b","type":"box","size":[160,100,10]},)"
        R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[[8,10]],)" + std::string(c.hole) + "},"
        R"({"id":"p1","type":"linear_pattern","features":["h1"],"direction":[1,0,0],"count":5,"spacing":"pitch_x"},)"
        R"({"id":"p2","type":"linear_pattern","features":["h1","p1"],"direction":[0,1,0],"count":5,"spacing":20})";
    // p1 takes its spacing from this parameter, so the cases share one feature list apart from the
    // hole's options.
    const part::PartDocument doc =
        part_document(features, std::string(R"("parameters":[{"name":"pitch_x","value":)") + c.pitch + "}],");
    const RegenResult result = regenerate(doc);
    ASSERT_EQ(result.features.size(), 4u);
    // Copies that miss the body do not fail the pattern: its status stays ok and the warning
    // travels in its message.
    for (const FeatureReport& f : result.features) ASSERT_EQ(f.status, FeatureStatus::kOk) << f.id << ": " << f.message.value_or("");
    // Compares just the 18 characters of "20 instances added", since a warning may follow. The
    // count includes copies that cut nothing, so it is the same at every pitch.
    EXPECT_EQ(result.features[3].message.value_or("").substr(0, 18), "20 instances added") << c.pitch;
    EXPECT_EQ(result.holes.size(), c.holes) << c.pitch << " " << c.hole;
    EXPECT_EQ(result.threads.size(), c.threads) << c.pitch << " " << c.hole;
    for (const CachedHole& h : result.holes) EXPECT_LT(h.origin[0], 160.0) << c.pitch;
    EXPECT_EQ(summary_of(doc, result).warnings, c.warnings) << c.pitch << " " << c.hole;
  }
}

TEST(PartSummaryTest, AFeaturesWarningsAreFoundInItsMessage) {
  // This warning holds semicolons inside and after its parentheses, so splitting at each one would
  // break it. A case below expects it back whole from between two other pieces of a message.
  const std::string pieces =
      "warning: body b0 now has 2 disconnected pieces (1 detached from the main piece; main piece 6 faces, volume 8.00 "
      "mm3; detached: piece 2 has 6 faces, volume 1.00 mm3, bbox [0, 0, 0]..[1, 1, 1]); anchor them (overlap the pieces, "
      "add a connecting feature) or this is probably unintended";
  // Plain information such as region or instance counts yields no warning. The last case resembles
  // a warning but has "many" where the total should be a number, and is not taken as one.
  const struct {
    std::string message;
    std::vector<std::string> warnings;
  } cases[] = {
      {"3 region(s); fully defined", {}},
      {"its cut does nothing: it lies off the body", {"its cut does nothing: it lies off the body"}},
      {"5 holes; 2 of 5 instances cut nothing: they lie off the body", {"2 of 5 instances cut nothing: they lie off the body"}},
      {"20 instances added; " + pieces + "; 1 of 20 instances cut nothing: it lies off the body",
       {pieces, "1 of 20 instances cut nothing: it lies off the body"}},
      {"2 of many instances cut nothing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(feature_warnings(c.message), c.warnings) << c.message;
}

}  // namespace
}  // namespace vantorel::core::regen
