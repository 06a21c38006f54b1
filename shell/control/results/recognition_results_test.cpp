/*
 * Checks the printed recognition result at its two ends: a body with nothing found, and a body
 * holding holes, a fillet, a plane and a thread. The first test compares the whole text, the
 * second picks out members so that a failure points at one row converter.
 */
#include "shell/control/results/recognition_results.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace check = core::check;
using base::json::to_text;

// Separates the two kinds of empty: the five feature lists must print as [], while
// "planesOmitted", "threads" and the unset "revision" must be missing.
TEST(RecognitionResult, AnEmptyBodyHasEmptyListsAndNoOmittedPlanesOrThreads) {
  check::RecognitionReport r;
  r.model_id = "m1";
  r.exact = false;
  // Filled by position: body id, 6 faces, the five empty feature lists, 0 omitted planes and no
  // threads.
  r.bodies.push_back(check::BodyFeatures{"mesh", 6, {}, {}, {}, {}, {}, 0, {}});
  r.notes = {"fitted from the tessellation"};
  EXPECT_EQ(to_text(recognition_result_json(r)),
            R"({"bodies":[{"bodyId":"mesh","bosses":[],"chamfers":[],"faces":6,"fillets":[],"holes":[],"planes":[]}],)"
            R"("exact":false,"modelId":"m1","notes":["fitted from the tessellation"]})");
}

TEST(RecognitionResult, LeavesOutAbsentMatchesAndRadiiButWritesEveryPresentMember) {
  check::RecognitionReport r;
  r.model_id = "m1";
  r.revision = 3;
  check::BodyFeatures body;
  body.body_id = "e1";
  body.faces = 10;
  // Faces 4 and 5 go with the two near points, in that order. The last two members, thread and
  // part_of, are left unset here.
  check::RecognizedHole plain{"h1", {4, 5}, {4}, 6.0, {0, 0, 1}, {1, 2, 3}, 5.0, true, {{1, 2, 0}, {1, 2, 5}}, {}, {}};
  check::RecognizedHole tapped = plain;
  // The copy changes only the id and adds the wizard link and thread, so h1 proves the keys absent
  // and h2 proves them present.
  tapped.id = "h2";
  tapped.wizard = check::HoleWizardLink{"hole1", "tapped", std::string("iso"), std::string("M6"), std::nullopt,
                                        "drill", {"M6x1 - 6H"}};
  tapped.thread = "M6x1 - 6H";
  body.holes = {plain, tapped};
  // The nullopt is the radius; the expected row has no "radius" key.
  body.fillets = {check::RecognizedFillet{"r1", {7}, std::nullopt, true, {{0, 0, 0}}}};
  body.planes = {check::RecognizedPlane{1, {0, 0, 1}, 200.0, {0, 0, 5}}};
  body.planes_omitted = 2;
  // Members not assigned below keep their defaults, which is why length, minor and pitch are
  // expected as 0.0 and the flags as false.
  check::RecognizedThread thread;
  thread.feature = "hole1";
  thread.body = "e1";
  thread.internal = true;
  thread.standard = "iso";
  thread.designation = "M6x1";
  thread.thread_class = "6H";
  thread.major = 6.0;
  body.threads = {thread};
  r.bodies = {body};
  // v has to stay a named value: row is a reference into its tree.
  const base::json::Value v = recognition_result_json(r);
  const base::json::Value& row = v.find("bodies")->as_array().front();
  EXPECT_EQ(to_text(row.find("holes")->as_array()[0]),
            R"({"axis":[0.0,0.0,1.0],"center":[1.0,2.0,3.0],"depth":5.0,"diameter":6.0,"faceIds":[4,5],"id":"h1",)"
            R"("near":[[1.0,2.0,0.0],[1.0,2.0,5.0]],"through":true,"wallFaceIds":[4]})");
  EXPECT_EQ(to_text(*row.find("holes")->as_array()[1].find("wizard")),
            R"({"callout":["M6x1 - 6H"],"feature":"hole1","kind":"tapped","role":"drill","size":"M6","standard":"iso"})");
  EXPECT_EQ(row.find("holes")->as_array()[1].find("thread")->as_string(), "M6x1 - 6H");
  EXPECT_EQ(to_text(*row.find("fillets")), R"([{"convex":true,"faceIds":[7],"id":"r1","near":[[0.0,0.0,0.0]]}])");
  EXPECT_EQ(row.find("planesOmitted")->as_number().u64(), 2u);
  EXPECT_EQ(to_text(*row.find("threads")),
            R"([{"axis":[0.0,0.0,0.0],"body":"e1","class":"6H","designation":"M6x1","feature":"hole1",)"
            R"("internal":true,"leftHand":false,"length":0.0,"major":6.0,"minor":0.0,"modeled":false,)"
            R"("origin":[0.0,0.0,0.0],"pitch":0.0,"standard":"iso"}])");
  EXPECT_EQ(v.find("revision")->as_number().u64(), 3u);
}

}  // namespace
}  // namespace vantorel::shell::control
