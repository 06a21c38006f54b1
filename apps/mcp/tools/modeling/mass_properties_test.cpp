/*
 * Runs the mass_properties tool against scripted replies and compares the requests sent and the
 * text answered. Each case gets a fresh harness, so recorded requests belong to that case alone.
 * Together the tests cover the density range, the choice between a given density and the
 * materials' mass, the accuracy mark on curved sweeps, and number formatting. Expected texts are
 * written out in full, so a change of wording, member order or rounding shows up here.
 */
#include "apps/mcp/tools/modeling/mass_properties.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;
using testing::result;
using testing::Scripted;
using testing::ToolHarness;

// Repeated as a literal instead of shared with the tool, so a change to the tool's text fails
// these tests.
constexpr std::string_view kUnitsLine = "\"units\": \"lengths mm, area mm², volume mm³ (volumeCm3 in cm³), mass g/kg\"";

TEST(MassProperties, DensityOutsideItsRangeIsRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string_view density;
    std::string_view shown;  // empty: accepted
  };
  // The upper bound is tested on both sides, 25 and 25.0001. A null density counts as none given,
  // and negative zero is refused and printed with its sign.
  const Case cases[] = {{"25", ""}, {"8", ""}, {"null", ""}, {"25.0001", "25.0001"}, {"0", "0"}, {"-2.7", "-2.7"},
                        {"30", "30"}, {"-0.0", "-0"}};
  for (const Case& c : cases) {
    ToolHarness h;
    h.script({{"mass_properties", result(R"({"volume": 1000})")}});
    const auto a = h.call(&mass_properties_tool, R"({"model_id": "m1", "density": )" + std::string(c.density) + "}");
    if (c.shown.empty()) {
      // The scripted reply has no `exact` member, so the tool follows up with get_document to look
      // for sweeps. That request is not scripted here, and the call must still succeed.
      EXPECT_EQ(a.requests, (std::vector<std::string>{R"(mass_properties {"modelId":"m1"})",
                                                      R"(get_document {"modelId":"m1"})"}))
          << c.density;
      EXPECT_FALSE(a.is_error) << c.density;
    } else {
      // The range check has to come before the first request, so a refused density leaves the list
      // empty.
      EXPECT_TRUE(a.requests.empty()) << c.density;
      EXPECT_EQ(a.text, "Invalid arguments [bad_request]: density_g_cm3 must be between 0 and 25 g/cm³ (got " +
                            std::string(c.shown) + "); e.g. aluminium 2.70, steel 7.85");
    }
  }
  // A density of the wrong type fails while the arguments are read and becomes a refusal, unlike a
  // number outside the range, which is answered as tool error text.
  ToolHarness h;
  EXPECT_TRUE(h.call(&mass_properties_tool, R"({"model_id": "m1", "density_g_cm3": "2.7"})").refusal);
}

TEST(MassProperties, OverrideAndMaterialsMassAndTheNote) {
  struct Case {
    std::string_view arguments;
    std::string_view reply;
    std::string answer;
  };
  // The first case traces the arithmetic: 987.654321 mm³ is 0.987654 cm³, times 2.7 is 2.6667 g,
  // and the reply's mass of 5 is ignored. The later ones cover a trimmed body id, a blank one, a
  // density without a volume, a reply that renames the model, a box lacking `max` that becomes
  // null, and a reply that is no object.
  const Case cases[] = {
      {R"({"model_id": "m1", "density_g_cm3": 2.7})", R"({"volume": 987.654321, "mass": 5, "density": 1.0})",
       "{\n  \"modelId\": \"m1\",\n  " + std::string(kUnitsLine) +
           ",\n  \"volume\": 987.6543,\n  \"volumeCm3\": 0.9877,\n  \"density_g_cm3\": 2.7,\n  \"mass_g\": 2.6667,\n"
           "  \"mass_kg\": 0.0027,\n  \"massSource\": \"density_g_cm3 argument\",\n  \"scope\": \"all bodies\"\n}"},
      {R"({"model_id": "m1", "body_id": " b0 "})", R"({"volume": 987.654321, "mass": 2.6666666667, "density": 2.7})",
       "{\n  \"modelId\": \"m1\",\n  \"bodyId\": \"b0\",\n  " + std::string(kUnitsLine) +
           ",\n  \"volume\": 987.6543,\n  \"volumeCm3\": 0.9877,\n  \"density_g_cm3\": 2.7,\n  \"mass_g\": 2.6667,\n"
           "  \"mass_kg\": 0.0027,\n  \"massSource\": \"assigned material(s)\"\n}"},
      {R"({"model_id": "m1", "bodyId": "  "})", R"({"unassigned": ["b2"], "units": "inch"})",
       "{\n  \"modelId\": \"m1\",\n  " + std::string(kUnitsLine) +
           ",\n  \"massNote\": \"no material assigned to some bodies (see `unassigned`): use set_material, or pass "
           "density_g_cm3\",\n  \"scope\": \"all bodies\",\n  \"unassigned\": [\"b2\"]\n}"},
      {R"({"model_id": "m1", "density": 8})", R"({"mass": 4, "density": null, "unassigned": []})",
       "{\n  \"modelId\": \"m1\",\n  " + std::string(kUnitsLine) +
           ",\n  \"density_g_cm3\": null,\n  \"mass_g\": 4.0,\n  \"mass_kg\": 0.004,\n  \"massSource\": \"assigned "
           "material(s)\",\n  \"scope\": \"all bodies\",\n  \"unassigned\": []\n}"},
      {R"({"model_id": "m1"})", R"({"bbox": {"min": [0, 0, 0], "max": [20, 10, 5]}, "modelId": "m7"})",
       "{\n  \"modelId\": \"m7\",\n  " + std::string(kUnitsLine) +
           ",\n  \"bbox\": {\n    \"min\": [0, 0, 0],\n    \"max\": [20, 10, 5],\n    \"size\": [20.0, 10.0, 5.0]\n  },\n"
           "  \"scope\": \"all bodies\"\n}"},
      {R"({"model_id": "m1"})", R"({"bbox": {"min": [0, 0, 0]}})",
       "{\n  \"modelId\": \"m1\",\n  " + std::string(kUnitsLine) + ",\n  \"bbox\": null,\n  \"scope\": \"all bodies\"\n}"},
      {R"({"model_id": "m1", "density": 2})", "[1]",
       "{\n  \"modelId\": \"m1\",\n  " + std::string(kUnitsLine) + ",\n  \"scope\": \"all bodies\"\n}"},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    h.script({{"mass_properties", result(std::string(c.reply))}});
    const auto a = h.call(&mass_properties_tool, c.arguments);
    EXPECT_EQ(a.text, c.answer) << c.arguments << " " << c.reply;
  }
}

TEST(MassProperties, FiguresOfACurvedSweepAreNotCalledExactAndSayHowNearTheyAre) {
  // The sweep runs along a helix and its report status is ok; this part must lead to the accuracy
  // mark.
  const std::string spring_part =
      R"({"document": {"features": [{"id": "spring", "type": "sweep", "path": {"helix": {"radius": 20}}}]},
          "report": {"features": [{"id": "spring", "status": "ok"}]}})";
  // A part with a plain extrude and no sweep, so its figures stay unmarked.
  const std::string plate_part =
      R"({"document": {"features": [{"id": "e1", "type": "extrude"}]}, "report": {"features": [{"id": "e1", "status": "ok"}]}})";
  struct Case {
    std::string reply;
    std::string document;  // empty: the model is no part
    bool marked;
    std::size_t requests;
  };
  // Two requests mean the document was asked for after the figures. The last case expects one,
  // because its reply already carries `exact`.
  const Case cases[] = {
      {R"({"volume": 4440.2203})", spring_part, true, 2},
      {R"({"volume": 4440.2203, "bodies": [{"bodyId": "b0", "volume": 4440.2203}]})", spring_part, true, 2},
      {R"({"volume": 1000})", plate_part, false, 2},
      {R"({"volume": 1000})", "", false, 2},
      // Measured on the display mesh: already not exact, with its own accuracy.
      {R"j({"volume": 1000, "exact": false, "accuracy": "approximate (from the display mesh)"})j", spring_part, false, 1},
  };
  for (const Case& c : cases) {
    ToolHarness h;
    std::map<std::string, Scripted> replies{{"mass_properties", result(c.reply)}};
    // With no document scripted, get_document has no prepared reply; the request still counts, and
    // the answer stays unmarked.
    if (!c.document.empty()) replies.insert_or_assign("get_document", result(c.document));
    h.script(std::move(replies));
    const auto a = h.call(&mass_properties_tool, R"({"model_id": "m1"})");
    const json::Value answer = json::parse(a.text).value();
    EXPECT_EQ(a.requests.size(), c.requests) << c.reply;
    // The tool's mark is an array of notes, whereas the mesh reply brings `accuracy` as a string,
    // so testing for an array tells the two apart.
    EXPECT_EQ(answer.find("accuracy") != nullptr && answer.find("accuracy")->is_array(), c.marked) << a.text;
    if (c.marked) {
      EXPECT_EQ(*answer.find("exact"), json::Value(false)) << a.text;
      EXPECT_TRUE(answer.find("accuracy")->as_array()[0].as_string().starts_with("spring: a sweep along a helix"))
          << a.text;
    }
  }
}

// Uses the spelling densityGCm3 and a whole number: 1000 mm³ is 1 cm³, so density 8 gives 8.0 g
// and 0.008 kg, with the density itself also shown as 8.0.
TEST(MassProperties, AnIntegerDensityIsAnsweredAsAFloat) {
  ToolHarness h;
  h.script({{"mass_properties", result(R"({"volume": 1000})")}});
  const auto a = h.call(&mass_properties_tool, R"({"model_id": "m1", "densityGCm3": 8})");
  EXPECT_NE(a.text.find("\"density_g_cm3\": 8.0,\n  \"mass_g\": 8.0,\n  \"mass_kg\": 0.008"), std::string::npos) << a.text;
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
