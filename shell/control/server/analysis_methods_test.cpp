/*
 * Sends analysis requests through a real control session and holds the replies against what the
 * core functions return when called directly on the harness's store. The fixture builds a small
 * block, opens one client and splices parameter text into one-line requests. One test compares
 * whole result objects and then looks for side effects on the model, the events and the running
 * operations. Another probes the faces of rounded parts and checks them against closed formulas.
 * The last pins the wording of refusals, so a changed message in the argument readers shows up
 * here.
 */
#include "shell/control/server/analysis_methods.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/store/mass_properties.hpp"
#include "core/document/store/measurement.hpp"
#include "core/document/store/model_checks.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/recognition.hpp"
#include "shell/commands/requests/check_design_request.hpp"
#include "shell/control/results/analysis_results.hpp"
#include "shell/control/results/check_results.hpp"
#include "shell/control/results/material_results.hpp"
#include "shell/control/results/recognition_results.hpp"
#include "shell/control/results/surface_results.hpp"
#include "shell/control/requests/analyze_request.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace doc = core::document;
using testing::ControlHarness;
using testing::LineClient;

// Two operations in one batch: the extrude names sketch s1, so the sketch has to come first. The
// 20 x 10 rectangle pushed out by 5 is the block whose volume is later expected to be 1000.
constexpr const char* kBoxOps =
    R"([{"op":"add_feature","feature":{"id":"s1","type":"sketch","plane":{"base":"XY"},)"
    R"("profiles":[{"kind":"rect","width":20,"height":10}]}},)"
    R"({"op":"add_feature","feature":{"id":"e1","type":"extrude","sketch":"s1","distance":5}}])";

// One request line out, one reply line back. A missing or unreadable line is recorded as a failure
// or turned into a null value instead of ending the test, so callers must look a member up before
// they use it.
json::Value call(LineClient& client, const std::string& request) {
  EXPECT_TRUE(client.send_line(request));
  const auto line = client.read_line();
  EXPECT_TRUE(line.has_value()) << request;
  auto v = json::parse(line.value_or("null"));
  return v ? *v : json::Value();
}

// A 20 × 10 × 5 block, built straight in the store.
std::string block(doc::ModelStore& store) {
  auto part = doc::new_part(store, std::nullopt, std::nullopt);
  EXPECT_TRUE(part);
  const std::string id = part->report.model_id;
  const json::Value ops = *json::parse(kBoxOps);
  auto applied = doc::apply_part_operations(store, id, ops.as_array(), false, true);
  EXPECT_TRUE(applied && applied->committed);
  return id;
}

// Takes the first body, which suffices because the block's single extrude is its one shape-making
// feature.
std::string body_of(doc::ModelStore& store, const std::string& id) {
  auto snapshot = doc::part_snapshot(store, id);
  EXPECT_TRUE(snapshot && !snapshot->report.bodies.empty());
  return snapshot->report.bodies.front().body_id;
}

// Member order matters: the client, model and body initialisers read `h` and the members before
// them, and destruction runs backwards, so the client goes before the harness it is connected to.
struct Fixture {
  ControlHarness h;
  std::unique_ptr<LineClient> client = h.admitted();
  std::string model = block(*h.store);
  std::string body = body_of(*h.store, model);

  // `params` is pasted in as JSON text, not as a string value, so it must already be valid JSON.
  // An error reply fails the expectation, prints the whole reply and yields a null value.
  json::Value result(const std::string& method, const std::string& params) {
    json::Value reply = call(*client, R"({"id":1,"method":")" + method + R"(","params":)" + params + "}");
    const json::Value* r = reply.find("result");
    EXPECT_NE(r, nullptr) << json::to_text(reply);
    return r ? *r : json::Value();
  }
  // The mirror of result(): here a reply that succeeds is the failure.
  json::Value error(const std::string& method, const std::string& params) {
    json::Value reply = call(*client, R"({"id":1,"method":")" + method + R"(","params":)" + params + "}");
    const json::Value* e = reply.find("error");
    EXPECT_NE(e, nullptr) << json::to_text(reply);
    return e ? *e : json::Value();
  }
};

TEST(ControlAnalyses, AnswerWhatTheCoreMeasuresAndChangeNothing) {
  Fixture f;
  // Wrapped in quotes once, so that it can be spliced into the parameter texts as a JSON string.
  const std::string model = "\"" + f.model + "\"";
  // Taken before the first request and compared at the end, which covers all five analyses at
  // once.
  const auto revision_before = doc::part_snapshot(*f.h.store, f.model)->report.revision;

  auto mass = doc::mass_properties(*f.h.store, f.model, std::nullopt);
  ASSERT_TRUE(mass);
  const json::Value mass_reply = f.result("mass_properties", R"({"modelId":)" + model + "}");
  EXPECT_EQ(mass_reply, mass_properties_result_json(*mass));
  EXPECT_EQ(mass_reply.find("mass"), nullptr);  // no material
  EXPECT_NEAR(mass_reply.find("volume")->as_number().as_f64(), 1000.0, 1e-6);

  auto recognized = doc::recognize_features(*f.h.store, f.model, std::nullopt);
  ASSERT_TRUE(recognized);
  const json::Value features = f.result("recognize_features", R"({"modelId":)" + model + "}");
  EXPECT_EQ(features, recognition_result_json(*recognized));
  EXPECT_FALSE(features.find("bodies")->as_array().empty());

  // Names the body as a whole: no id within it and no point.
  doc::EntityRef face{core::check::EntityKind::kBody, std::nullopt, f.body, std::nullopt, std::nullopt};
  auto measured = doc::measure(*f.h.store, f.model, face, std::nullopt);
  ASSERT_TRUE(measured);
  // The request spells `id` and `b` as explicit nulls while the direct call passes std::nullopt.
  // Equal results show that a null counts as not given.
  EXPECT_EQ(f.result("measure", R"({"modelId":)" + model + R"(,"a":{"kind":"body","bodyId":")" + f.body +
                                    R"(","id":null},"b":null})"),
            measure_result_json(*measured));

  // Parsed once and used for both the direct call and the socket, so the two sides cannot drift
  // apart in their options.
  const json::Value request = *json::parse(R"({"modelId":)" + model + R"(,"process":"cnc"})");
  auto report = doc::check_design(*f.h.store, f.model, *commands::parse_check_design_request(request));
  ASSERT_TRUE(report);
  json::Value checked = f.result("check_design", json::to_text(request));
  json::Value expected = control::check_report_json(*report);
  // The check's own duration differs from run to run.
  checked.as_object().insert_or_assign("ms", json::Value(0.0));
  expected.as_object().insert_or_assign("ms", json::Value(0.0));
  EXPECT_EQ(checked, expected);

  const json::Value analyze = *json::parse(R"({"modelId":)" + model + R"(,"bodyId":")" + f.body + R"("})");
  auto surfaces = doc::analyze_surfaces(*f.h.store, f.model, parse_analyze_request(analyze)->options);
  ASSERT_TRUE(surfaces);
  json::Value analysed = f.result("analyze_surfaces", json::to_text(analyze));
  json::Value expected_surfaces = surface_analysis_json(*surfaces);
  // Elapsed time is overwritten on both sides for the same reason as `ms` above; every other
  // member still has to match.
  analysed.as_object().insert_or_assign("elapsedMs", json::Value(0.0));
  expected_surfaces.as_object().insert_or_assign("elapsedMs", json::Value(0.0));
  EXPECT_EQ(analysed, expected_surfaces);
  EXPECT_FALSE(analysed.find("edges")->as_array().empty());

  EXPECT_EQ(doc::part_snapshot(*f.h.store, f.model)->report.revision, revision_before);
  // Looks through all events the app has recorded, so a change notice sent by any of the calls
  // above would be found.
  for (const auto& [event, payload] : f.h.app->events_copy()) EXPECT_NE(event, "vantorel://model-changed");
  EXPECT_TRUE(f.h.store->registry()->running().empty());
}

// `measure` of each face of rounded parts over the socket: every area is
// exact to its closed form and adds up to the body's, and a round is named
// by its form with its radius (it was "surface", its area and the sides it
// ends on 5e-5 short, all as exact).
TEST(ControlAnalyses, MeasuredFacesOfRoundedPartsAreExactAndNamed) {
  constexpr double pi = 3.14159265358979323846;
  // Faces named `geometry` (with `radius`, 0: none): `faces` of them of
  // area `area`, or with `faces` 0 all of them together.
  struct Named {
    const char* geometry;
    double radius;
    double area;
    std::size_t faces;
  };
  // `features` are applied in order, a solid and then its fillet; `area` is the closed form for
  // the whole body.
  struct Case {
    const char* name;
    std::vector<const char*> features;
    double area;
    std::vector<Named> named;
  };
  // First case, traced: the plain block has 2 * (1200 + 800 + 600) = 5200. The round takes a strip
  // of 5 * 40 = 200 from each of two faces, leaving 4800, and 25 - 6.25 pi from each 600 end,
  // which gives the 575 + 6.25 pi below. The quarter cylinder adds pi / 2 * 5 * 40 = 100 pi, so
  // the total is 4750 + 112.5 pi. For the torus, the tube radius is 2 and its centre circle has
  // radius 8 - 2 = 6.
  const Case cases[] = {
      {"block 40 x 30 x 20, top front edge rounded 5",
       {R"({"id":"b","type":"box","size":[40,30,20]})",
        R"({"id":"r","type":"fillet","edges":{"near":[[20,0,20]]},"radius":5})"},
       4750 + 112.5 * pi,
       {{"plane", 0, 575 + 6.25 * pi, 2}, {"cylinder", 5, 100 * pi, 1}}},
      {"block 70 x 20 x 10, an upright edge rounded 4",
       {R"({"id":"b","type":"box","size":[70,20,10]})",
        R"({"id":"r","type":"fillet","edges":{"near":[[70,20,5]]},"radius":4})"},
       2 * (1400 + 700 + 200) - 2 * (16 - 4 * pi) - 80 + 20 * pi,
       {{"plane", 0, 1400 - (16 - 4 * pi), 2}, {"cylinder", 4, 20 * pi, 1}}},
      {"cylinder r 8 h 12, top rim rounded 2",
       {R"({"id":"c","type":"cylinder","radius":8,"height":12})",
        R"({"id":"r","type":"fillet","edges":{"type":"circle","plane":"max_z"},"radius":2})"},
       64 * pi + 36 * pi + 2 * pi * 8 * 10 + 2 * pi * 2 * (6 * pi / 2 + 2),
       {{"plane", 0, 36 * pi, 1}, {"plane", 0, 64 * pi, 1}, {"torus", 2, 2 * pi * 2 * (6 * pi / 2 + 2), 0}}},
  };
  // A new harness for each case keeps models and sessions from carrying over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlHarness h;
    std::unique_ptr<LineClient> client = h.admitted();
    auto part = doc::new_part(*h.store, std::nullopt, std::nullopt);
    ASSERT_TRUE(part);
    const std::string model = part->report.model_id;
    std::string ops = "[";
    // `ops` starts as "[", so a size above 1 means that an operation is already in it and a comma
    // is due.
    for (const char* feature : c.features)
      ops += std::string(ops.size() > 1 ? "," : "") + R"({"op":"add_feature","feature":)" + feature + "}";
    const json::Value parsed = *json::parse(ops + "]");
    auto applied = doc::apply_part_operations(*h.store, model, parsed.as_array(), false, true);
    ASSERT_TRUE(applied && applied->committed);
    const std::string body = body_of(*h.store, model);
    struct Face {
      std::string geometry;
      double radius, area;
    };
    std::vector<Face> faces;
    // Face ids are not listed by the reply, so they are probed from 0 to 63. An id without a face
    // answers with an error and is skipped, which is why call() is used here and not a helper that
    // would report it as a failure. A face missed by the probe would make the area sum below fall
    // short.
    for (int id = 0; id < 64; ++id) {
      const json::Value reply = call(*client, R"({"id":1,"method":"measure","params":{"modelId":")" + model +
                                                   R"(","a":{"kind":"face","bodyId":")" + body +
                                                   R"(","id":)" + std::to_string(id) + "}}}");
      const json::Value* r = reply.find("result");
      if (!r) continue;
      EXPECT_TRUE(r->find("exact")->as_bool());
      const json::Value& a = *r->find("a");
      // A reply without `radius`, as expected for planes, is stored as 0 and so matches the
      // table's "none".
      const json::Value* radius = a.find("radius");
      faces.push_back({a.find("geometry")->as_string(), radius ? radius->as_number().as_f64() : 0.0,
                       a.find("area")->as_number().as_f64()});
    }
    double sum = 0.0;
    for (const Face& f : faces) sum += f.area;
    // The tolerance is relative: for the first case, an area of about 5103.43 may be off by about
    // 5.1e-6.
    EXPECT_NEAR(sum, c.area, 1e-9 * c.area);
    for (const Named& n : c.named) {
      SCOPED_TRACE(std::string(n.geometry) + " of area " + std::to_string(n.area));
      std::size_t count = 0;
      double total = 0.0;
      for (const Face& f : faces) {
        // The radius tolerance scales with the radius but never drops below 1e-6, so that a radius
        // of 0 can be compared too.
        if (f.geometry != n.geometry || std::abs(f.radius - n.radius) > 1e-6 * std::max(n.radius, 1.0)) continue;
        total += f.area;
        // Tight enough to tell neighbours apart: in the first case the two ends have about 594.63
        // and the cut front face 600, so exactly two planes count.
        if (std::abs(f.area - n.area) <= 1e-9 * n.area) ++count;
      }
      // With `faces` 0 the number of pieces is left open and just their total is checked, so a
      // torus split into several faces passes as well.
      if (n.faces == 0)
        EXPECT_NEAR(total, n.area, 1e-9 * n.area);
      else
        EXPECT_EQ(count, n.faces);
    }
  }
}

// Covers the argument readers' refusals, one value that is ignored instead of refused, and a
// well-formed request for an unknown model.
TEST(ControlAnalyses, RefuseBadArgumentsWithTheirSentence) {
  Fixture f;
  const std::string m = "\"" + f.model + "\"";
  struct Case {
    const char* method;
    std::string params;
    std::string message;
  };
  // Ends with the colon and space because the reader's own detail comes after it.
  const std::string shape = "must be {kind: \"face\"|\"edge\"|\"body\"|\"point\", bodyId?, id?, point?}: ";
  // An absent `a` and a null `a` must give the same sentence. The id 4294967296 is 2^32, one past
  // the largest 32-bit unsigned value; it must be refused, since cut to 32 bits it would become 0
  // and name another face.
  const Case cases[] = {
      {"measure", R"({"a":{"kind":"face"}})", "missing string parameter 'modelId'"},
      {"measure", R"({"modelId":)" + m + "}", "missing parameter 'a' (the entity to measure)"},
      {"measure", R"({"modelId":)" + m + R"(,"a":null})", "missing parameter 'a' (the entity to measure)"},
      {"measure", R"({"modelId":)" + m + R"(,"a":5})", "parameter 'a' " + shape},
      {"measure", R"({"modelId":)" + m + R"(,"a":{"kind":"face","id":4294967296}})", "parameter 'a' " + shape},
      {"measure", R"({"modelId":)" + m + R"(,"a":{"kind":"point","point":[0,0,0]},"b":{"kind":"vertex"}})",
       "parameter 'b' " + shape},
      {"check_design", R"({"process":"cnc"})", "missing string parameter 'modelId'"},
      {"list_materials", R"({"category":"wood"})", R"(category must be "metal", "plastic" or "other")"},
      {"analyze_surfaces", R"({"modelId":)" + m + R"(,"spec":{"g1AngleDegs":1}})", "unknown spec field 'g1AngleDegs'"},
      {"mass_properties", R"({"modelId":)" + m + R"(,"bodyId":7})", "parameter 'bodyId' must be a string"},
  };
  for (const Case& c : cases) {
    const json::Value e = f.error(c.method, c.params);
    EXPECT_EQ(e.find("code")->as_string(), "bad_request") << c.params;
    // The entity reader's own detail follows the fixed start.
    EXPECT_EQ(e.find("message")->as_string().rfind(c.message, 0), 0u) << json::to_text(e);
  }
  // A category that is no text counts as not given.
  EXPECT_EQ(f.result("list_materials", R"({"category":5,"query":"steel"})"),
            material_list_json(core::part::material_list(std::string_view("steel"), std::nullopt)));
  // The arguments are readable here, so the failure comes from the model lookup and carries a
  // different code from the refusals above.
  EXPECT_EQ(f.error("measure", R"({"modelId":"m404","a":{"kind":"body","bodyId":"x"}})").find("code")->as_string(),
            "not_found");
}

}  // namespace
}  // namespace vantorel::shell::control
