/*
 * Sends measuring requests as JSON through a test shell and checks the keys, numbers and refusals
 * that come back. One test measures free points without opening a model, the others open a small
 * box first. Two kinds of refusal are told apart: a plain string for arguments that can't be read,
 * and an object with a code for requests that were read but can't be met.
 */
#include "shell/commands/analysis/measure_commands.hpp"

#include <gtest/gtest.h>

#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"

namespace vantorel::shell::commands::analysis {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;

// `members` is spliced in directly before "features", so it must be empty or end with a comma.
std::string open_part(doc::ModelStore& store, const std::string& members, const std::string& features) {
  auto document = core::part::read_part_document(
      parse(R"({"schema":"vantorel.part/1","name":"p",)" + members + R"("features":[)" + features + "]}"));
  return doc::open_part_file(store, document.value(), std::nullopt, true, {}, std::nullopt).value();
}

TEST(MeasureCommand, TwoFreePointsGiveDistanceAndCentresButNoAngle) {
  CommandShell s;
  // The same point once as an object and once as the array form, where the unused places are null.
  // Both must give the same answer, and no model "m7" is open: free points don't need one. The
  // distance is the root of 9 + 16 + 144 = 169, so 13.
  for (const char* b : {R"({"kind":"point","point":[3,4,12],"label":"x"})", R"(["point",null,null,null,[3,4,12]])"}) {
    Log::Entry answer =
        s.call("measure", std::string(R"({"modelId":"m7","a":{"kind":"point","point":[0,0,0]},"b":)") + b + "}");
    ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
    EXPECT_EQ(frame::testing::written_keys(answer.json),
              (std::vector<std::string>{"exact", "method", "a", "b", "distance", "centerDistance", "warnings"}));
    EXPECT_NE(answer.json.find(R"("distance":{"value":13.0,"pointA":[0.0,0.0,0.0],"pointB":[3.0,4.0,12.0],)"
                               R"("delta":[3.0,4.0,12.0]},"centerDistance":13.0)"),
              std::string::npos)
        << answer.json;
  }
  // A null `b` counts as not given, so both distances and the key "b" are missing from the answer.
  Log::Entry alone = s.call("measure", R"({"modelId":"m7","a":{"kind":"point","point":[1,2,3]},"b":null})");
  EXPECT_EQ(frame::testing::written_keys(alone.json), (std::vector<std::string>{"exact", "method", "a", "warnings"}));
  EXPECT_TRUE(s.log->events().empty());
}

TEST(MeasureCommand, RefusalsOfArgumentsAndOfResolution) {
  CommandShell s;
  const std::string id = open_part(*s.store, "", R"({"id":"b","type":"box","size":[20,10,5]})");
  const std::string prefix = "\"invalid args `";
  struct Case {
    std::string payload;
    bool plain;
    std::string starts;
  };
  // The rows with `plain` set fail while an argument is read, before the command starts. The
  // others have readable references that lack something their kind needs: a point its coordinates,
  // a face its body or its numeric id.
  const Case cases[] = {
      {R"({"modelId":"m1"})", true, prefix + "a` for command `measure`: command measure missing required key a\""},
      {R"({"modelId":"m1","a":{"kind":"vertex"}})", true, prefix + "a` for command `measure`: unknown variant `vertex`"},
      {R"({"modelId":"m1","a":{"kind":"point","point":[1,2,3]},"b":{"kind":"edge","id":1.5}})", true,
       prefix + "b` for command `measure`: "},
      {R"({"modelId":"m1","a":{"kind":"point","point":[1,2]}})", true, prefix + "a` for command `measure`: invalid length 2"},
      {R"({"modelId":"m1","a":{"kind":"point"}})", false,
       R"({"code":"bad_request","message":"a point needs 'point': [x, y, z]"})"},
      {R"({"modelId":")" + id + R"(","a":{"kind":"face","id":0}})", false,
       R"({"code":"bad_request","message":"a face needs 'bodyId'"})"},
      {R"({"modelId":")" + id + R"(","a":{"kind":"face","bodyId":"b0"}})", false,
       R"j({"code":"bad_request","message":"faces and edges need a numeric 'id' (from get_selection or the viewport)"})j"},
  };
  for (const Case& c : cases) {
    Log::Entry answer = s.call("measure", c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << c.payload;
    // rfind with position 0 can only match at the very start, which makes this a prefix test. The
    // plain rows stop there, since the rest of their message is not pinned; the others must match
    // in full.
    EXPECT_EQ(answer.json.rfind(c.starts, 0), 0u) << answer.json;
    if (!c.plain) {
      EXPECT_EQ(answer.json, c.starts);
    }
  }
}

TEST(MassPropertiesCommand, ABlockWeighedByItsMaterialAndRefusals) {
  CommandShell s;
  const std::string id =
      open_part(*s.store, R"("material":"aluminium_6061",)", R"({"id":"b","type":"box","size":[20,10,5]})");
  // A missing body, a null one and the box's only body "b0" all have to give the same figures.
  for (const char* body : {"", R"(,"bodyId":null)", R"(,"bodyId":"b0")"}) {
    Log::Entry answer = s.call("mass_properties", R"({"modelId":")" + id + "\"" + body + "}");
    ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
    EXPECT_EQ(frame::testing::written_keys(answer.json),
              (std::vector<std::string>{"volume", "area", "centerOfMass", "bbox", "mass", "density", "material"}));
    auto m = parse(answer.json);
    EXPECT_NEAR(m.find("volume")->as_number().f64(), 1000.0, 1e-6);
    // A volume of 1000 and a mass of 2.7 mean a density of 0.0027 per unit of volume, so this also
    // shows that the part's material was used.
    EXPECT_NEAR(m.find("mass")->as_number().f64(), 2.7, 1e-9);
  }
  struct Case {
    std::string payload;
    std::string answer;
  };
  // An unknown body and an unknown model are both "not_found", but a body id of the wrong type is
  // already refused as an argument.
  const Case cases[] = {
      {R"({"modelId":")" + id + R"(","bodyId":"b4"})",
       R"({"code":"not_found","message":"no body 'b4' in model ')" + id + R"('"})"},
      {R"({"modelId":")" + id + R"(","bodyId":4})",
       "\"invalid args `bodyId` for command `mass_properties`: invalid type: integer `4`, expected a string\""},
      {R"({"modelId":"m99"})", R"({"code":"not_found","message":"no open model with id 'm99'"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.call("mass_properties", c.payload).json, c.answer);
}

}  // namespace
}  // namespace vantorel::shell::commands::analysis
