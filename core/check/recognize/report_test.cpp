/*
 * Checks hole and thread linking, the plane limit for mesh bodies, and which members the JSON
 * report writes or leaves out. The linking tests start from hole_at and counterbored, whose
 * defaults lie on one common axis, and change one property at a time to cross a tolerance. The
 * JSON tests compare exact text, so a change in member order or number format breaks them.
 */
#include "core/check/recognize/report.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

namespace vantorel::core::check {
namespace {

// Starts as through, so a test can see when linking clears the flag.
RecognizedHole hole_at(double diameter, Vector3 axis = {0, 0, 1}, Point3 center = {10, 10, 5}) {
  RecognizedHole h;
  h.id = "h1";
  h.diameter = diameter;
  h.axis = axis;
  h.center = center;
  h.through = true;
  return h;
}

// The axis points against hole_at's default and the origin lies 5 mm above its centre, so each
// default match also shows that neither the sense nor the position along the axis matters.
PartHoleRecord counterbored(std::string feature = "hole1") {
  PartHoleRecord r;
  r.feature = std::move(feature);
  r.body = "b0";
  r.kind = "counterbore";
  r.size = "M6";
  r.origin = {10, 10, 10};
  r.axis = {0, 0, -1};
  r.diameter = 6.6;
  r.through = true;
  r.counterbore_diameter = 11;
  r.callout = {"Ø6.6 THRU"};
  r.wizard = true;
  return r;
}

// Puts the role and the resulting through flag into one string, such as "drill through", or
// returns nothing when no record was linked.
std::optional<std::string> role_of(const RecognizedHole& hole, std::vector<PartHoleRecord> records,
                                   const std::string& body = "b0") {
  BodyFeatures f;
  f.body_id = body;
  f.holes = {hole};
  link_part_features(f, records, {});
  if (!f.holes[0].wizard) return std::nullopt;
  return f.holes[0].wizard->role + (f.holes[0].through ? " through" : " blind");
}

TEST(LinkPartFeatures, HolesMeetTheirFeatureOnItsAxisAndDiameter) {
  // These x components complete z to a unit vector, about 0.00173 for the outer tilt and 0.001 for
  // the inner. The two cosines lie on either side of kLinkAxisCosine, 0.999999.
  const double tilt_out = std::sqrt(1 - 0.9999985 * 0.9999985);
  const double tilt_in = std::sqrt(1 - 0.9999995 * 0.9999995);
  PartHoleRecord plain = counterbored();
  plain.wizard = false;
  PartHoleRecord drilled = counterbored();
  drilled.counterbore_diameter.reset();
  drilled.counterdrill_diameter = 8;
  // Below 1 mm the tolerance stops shrinking: 0.4009 is off by 0.0009 and links, 0.4011 is off by
  // 0.0011 and does not.
  drilled.diameter = 0.4;
  PartHoleRecord wide = counterbored();
  // At 30.029 the tolerance is 0.030029, so the difference of 0.029 still links.
  wide.diameter = 30;
  struct Case {
    const char* what;
    RecognizedHole hole;
    std::vector<PartHoleRecord> records;
    std::optional<std::string> role;
  } cases[] = {
      {"the drill", hole_at(6.6), {counterbored()}, "drill through"},
      {"the counterbore", hole_at(11), {counterbored()}, "counterbore blind"},
      {"the counterdrill", hole_at(8), {drilled}, "counterdrill blind"},
      {"another diameter", hole_at(7), {counterbored()}, std::nullopt},
      {"not from a hole feature's options", hole_at(6.6), {plain}, std::nullopt},
      {"axis off by |cos| 0.9999985", hole_at(6.6, {tilt_out, 0, 0.9999985}), {counterbored()}, std::nullopt},
      {"axis off by |cos| 0.9999995", hole_at(6.6, {tilt_in, 0, 0.9999995}), {counterbored()}, "drill through"},
      {"a small hole's tolerance is 0.001 mm", hole_at(0.4009), {drilled}, "drill through"},
      {"beyond it", hole_at(0.4011), {drilled}, std::nullopt},
      {"a 30 mm hole's is 0.03 mm", hole_at(30.029), {wide}, "drill through"},
      {"beside the axis by more than 0.0066 mm", hole_at(6.6, {0, 0, 1}, {10.007, 10, 5}), {counterbored()}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(role_of(c.hole, c.records), c.role) << c.what;
  EXPECT_EQ(role_of(hole_at(6.6), {counterbored()}, "b1"), std::nullopt) << "another body's record";
}

// Both records fit the hole equally well, so only their order decides.
TEST(LinkPartFeatures, OnlyTheFirstMatchLinksAndThreadsAreNamed) {
  BodyFeatures f;
  f.body_id = "b0";
  f.holes = {hole_at(5.0)};
  PartHoleRecord first = counterbored("first");
  first.diameter = 5.0;
  PartHoleRecord second = first;
  second.feature = "second";
  // The last value is the wall radius: twice 2.5 meets the 5.0 hole, while the major 6 and minor
  // 4.917 play no part in the match.
  RecognizedThread thread{"t", "b0", true, "ISO", "M6x1", "6H", 6, 4.917, 1, {10, 10, 0}, {0, 0, 1}, 10, false, false, 2.5};
  RecognizedThread external = thread;
  external.internal = false;
  RecognizedThread elsewhere = thread;
  elsewhere.body = "b1";
  const std::vector<PartHoleRecord> records = {first, second};
  // The external thread comes first and has the same wall, so the hole gets its name only if the
  // loop skips external ones and goes on.
  const std::vector<RecognizedThread> threads = {external, thread, elsewhere};
  link_part_features(f, records, threads);
  ASSERT_TRUE(f.holes[0].wizard.has_value());
  EXPECT_EQ(f.holes[0].wizard->feature, "first");
  EXPECT_EQ(f.holes[0].thread, "M6x1 - 6H");
  // The body's list is wider than the match: it keeps the external thread, in the given order, and
  // drops only the one on b1.
  EXPECT_EQ(f.threads, (std::vector<RecognizedThread>{external, thread}));
}

TEST(LinkPartFeatures, ACounterboreBelongsToTheDrillOfItsOwnHole) {
  // Two counterbored holes of one feature, each cylinder listed by the pass
  // on its own; a plain drilled hole beside them has no step.
  PartHoleRecord left = counterbored("cb");
  // Both records carry the feature name "cb", so matching steps to drills by name would give h4
  // the drill h1 instead of h3.
  PartHoleRecord right = counterbored("cb");
  right.origin = {30, 10, 10};
  PartHoleRecord plain = counterbored("drill");
  plain.counterbore_diameter.reset();
  plain.origin = {50, 10, 10};
  BodyFeatures f;
  f.body_id = "b0";
  const auto hole = [](std::string id, double d, Point3 c) {
    RecognizedHole h = hole_at(d, {0, 0, 1}, c);
    h.id = std::move(id);
    return h;
  };
  // h6 has the counterbore diameter but lies at x = 70, where no record has its axis, so it gets
  // neither a link nor a part_of.
  f.holes = {hole("h1", 6.6, {10, 10, 3}), hole("h2", 11, {10, 10, 8}), hole("h3", 6.6, {30, 10, 3}),
             hole("h4", 11, {30, 10, 8}), hole("h5", 6.6, {50, 10, 5}), hole("h6", 11, {70, 10, 8})};
  link_part_features(f, std::vector{left, right, plain}, {});
  std::vector<std::optional<std::string>> part_of;
  for (const RecognizedHole& h : f.holes) part_of.push_back(h.part_of);
  EXPECT_EQ(part_of, (std::vector<std::optional<std::string>>{std::nullopt, "h1", std::nullopt, "h3", std::nullopt,
                                                              std::nullopt}));
  const std::string json = recognition_report_json({"m1", 3, true, {f}, {}}, false, AbsentMembers::kOmitted);
  // The drill h3 closes right after its wizard object, which shows that an absent partOf leaves no
  // key.
  EXPECT_NE(json.find(R"("callout":["Ø6.6 THRU"]}},{"id":"h4")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("role":"counterbore","callout":["Ø6.6 THRU"]},"partOf":"h3"})"), std::string::npos) << json;
}

TEST(FittedBodyFeatures, KeepsTheHundredLargestPlanes) {
  // 150 goes past the limit and 100 meets it exactly, where nothing is omitted and the key must
  // vanish.
  for (std::size_t count : {150u, 100u}) {
    CheckModel m;
    m.body_id = "s1";
    for (std::size_t i = 0; i < count; ++i) {
      ModelFace face;
      face.kind = ModelFaceKind::kPlane;
      face.normal = Vector3{0, 0, 1};
      // Each area occurs two or three times. The largest, 49, belongs to faces 49 and 99 (and 149
      // when there are 150), so the first two planes show the tie going to the lower id.
      face.area = static_cast<double>(i % 50);  // equal areas in face-id order
      face.id = static_cast<std::uint32_t>(i);
      m.faces.push_back(face);
    }
    const BodyFeatures f = fitted_body_features(m);
    EXPECT_EQ(f.faces, count);
    ASSERT_EQ(f.planes.size(), 100u);
    EXPECT_EQ(f.planes_omitted, count - 100);
    EXPECT_EQ(f.planes[0].area, 49.0);
    EXPECT_EQ(f.planes[0].face_id, 49u);
    EXPECT_EQ(f.planes[1].face_id, 99u);
    const std::string json = recognition_report_json({"m1", std::nullopt, false, {f}, {}});
    EXPECT_EQ(json.find("planesOmitted") != std::string::npos, count == 150) << count;
  }
}

TEST(RecognitionReportJson, PresenceRules) {
  BodyFeatures body;
  body.body_id = "b0";
  body.faces = 7;
  RecognizedHole hole = hole_at(6);
  hole.face_ids = {3};
  hole.wall_face_ids = {3};
  hole.depth = 10;
  hole.near = {{1, 2, 3}};
  body.holes = {hole};
  RecognizedFillet fillet{"r1", {4}, std::nullopt, false, {{0, 0, 0}}};
  body.fillets = {fillet};
  // Pins the whole text: empty lists are still written as [], an absent wizard or radius is null
  // by default, and threads and planesOmitted do not appear.
  EXPECT_EQ(recognition_report_json({"m1", 3, true, {body}, {"n"}}),
            R"({"modelId":"m1","revision":3,"exact":true,"bodies":[{"bodyId":"b0","faces":7,"holes":[{"id":"h1",)"
            R"("faceIds":[3],"wallFaceIds":[3],"diameter":6.0,"axis":[0.0,0.0,1.0],"center":[10.0,10.0,5.0],)"
            R"("depth":10.0,"through":true,"near":[[1.0,2.0,3.0]],"wizard":null}],"bosses":[],)"
            R"("fillets":[{"id":"r1","faceIds":[4],"radius":null,"convex":false,"near":[[0.0,0.0,0.0]]}],)"
            R"("chamfers":[],"planes":[]}],"notes":["n"]})");
  // Leaves standard and fit absent, so the expected text goes from kind straight to size and from
  // size to role.
  body.holes[0].wizard = HoleWizardLink{"h", "simple", std::nullopt, "M6", std::nullopt, "drill", {"Ø6 THRU"}};
  body.holes[0].thread = "M6x1 - 6H";
  const std::string json = recognition_report_json({"m1", std::nullopt, true, {body}, {}});
  EXPECT_NE(json.find(R"("wizard":{"feature":"h","kind":"simple","size":"M6","role":"drill","callout":["Ø6 THRU"]},"thread":"M6x1 - 6H"})"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("revision"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::core::check

namespace vantorel::core::check {
namespace {

// Sets an absent radius beside a NaN one: r1 loses the key, while r2 keeps it with null, so a
// reader can tell the two apart in this form.
TEST(RecognitionReportJson, TheWindowsFormLeavesAbsentLinksAndRadiiOut) {
  BodyFeatures body;
  body.body_id = "b0";
  RecognizedHole hole = hole_at(6);
  hole.near = {{1, 2, 3}};
  body.holes = {hole};
  body.fillets = {RecognizedFillet{"r1", {4}, std::nullopt, false, {}},
                  RecognizedFillet{"r2", {5}, std::numeric_limits<double>::quiet_NaN(), true, {}}};
  const std::string json = recognition_report_json({"m1", std::nullopt, true, {body}, {}}, false, AbsentMembers::kOmitted);
  // The hole object must end right after near, with no wizard key at all.
  EXPECT_NE(json.find(R"("near":[[1.0,2.0,3.0]]}],"bosses")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"id":"r1","faceIds":[4],"convex":false,"near":[]})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"id":"r2","faceIds":[5],"radius":null,"convex":true,"near":[]})"), std::string::npos) << json;
}

}  // namespace
}  // namespace vantorel::core::check
