/*
 * Pins the exact JSON text of the report entries and of the streamed cache records. Small builders
 * supply a frame, a hole and a thread that the tests share, and each test compares whole strings
 * or single members. The first test covers tree values and which members are present, the second
 * covers list order and replacement, and the third covers the streamed form. Because whole strings
 * are compared, a change to a key, its position or its number format shows up as a failure here.
 */
#include "core/regen/values/report_entries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.hpp"

namespace vantorel::core::regen {
namespace {

namespace json = base::json;

// Non-finite inputs for the cases that expect null in the output.
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

// The origin is lifted to z = 5 so that it differs from the normal and a mix-up of the two vectors
// would show.
FrameReport xy_frame() { return {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Sets no optional member and leaves callout and wizard at their defaults, which the expected text
// shows as [] and false.
CachedHole plain_hole() {
  CachedHole h;
  h.feature = "h1";
  h.body = "b0";
  h.kind = "simple";
  h.origin = {10, 5, 2};
  h.axis = {0, 0, -1};
  h.diameter = 6.6;
  h.through = true;
  return h;
}

// through and wall are filled on purpose: the report entry must drop them and the streamed record
// must keep them, and one fixture proves both. modeled and leftHand stay at their defaults and
// appear as false.
CachedThread m6_thread() {
  CachedThread t;
  t.feature = "t1";
  t.body = "b0";
  t.internal = true;
  t.standard = "ISO";
  t.designation = "M6x1";
  t.thread_class = "6H";
  t.major = 6;
  t.minor = 4.917;
  t.pitch = 1;
  t.origin = {0, 0, 0};
  t.axis = {0, 0, 1};
  t.length = 10;
  t.through = true;
  t.wall = 1.5;
  return t;
}

TEST(ReportEntriesTest, EntriesWriteTheirMembersInKeyOrderWithPresenceRules) {
  SketchReport unsolved{"s1", xy_frame(), 1, std::nullopt};
  SketchReport solved = unsolved;
  // Two constraint lists are empty and one is filled, so a single case shows both outcomes. The
  // infinite residual must come out as null while its key remains.
  solved.solve = SketchSolveReport{SketchSolveStatus::kUnderConstrained, true, 2, {}, {}, {"a", "b"}, 7, kInf, "moves"};
  ReferenceReport lost{"r1", std::nullopt, "plane 'p9' not found"};
  // Starts from the plain hole and fills each optional, so the two hole cases together show every
  // such member both absent and present.
  CachedHole counterbored = plain_hole();
  counterbored.standard = "ISO";
  counterbored.size = "M6";
  counterbored.fit = "normal";
  counterbored.depth = 12;
  counterbored.drill_point = 118;
  counterbored.counterbore = std::array<double, 2>{11, 6.5};
  counterbored.countersink = std::array<double, 2>{12, 90};
  // The NaN sits inside an array, which checks that the element becomes null and the array keeps
  // its length of three.
  counterbored.counterdrill = std::array<double, 3>{7, 1, kNaN};
  counterbored.thread = "M6x1";
  counterbored.callout = {"6.6 THRU"};
  counterbored.wizard = true;
  // Subjects are given as "Body 2" before "Body 1" to show that the order of the entry is kept and
  // not sorted.
  kernel::api::ImportReportEntry merged{"merged_faces", {"Body 2", "Body 1"}, "faces were merged", 3, true};
  kernel::api::ImportReportEntry note{"units", {}, "millimetres assumed", 1, false};

  // The values are converted while the table is being built, so all conversions have run before
  // the first comparison.
  struct Case {
    const char* what;
    json::Value value;
    const char* text;
  } cases[] = {
      {"unsolved sketch: id, frame and regions only", to_json_value(unsolved),
       R"({"frame":{"normal":[0.0,0.0,1.0],"origin":[0.0,0.0,5.0],"uAxis":[1.0,0.0,0.0],"vAxis":[0.0,1.0,0.0]},)"
       R"("id":"s1","regions":1})"},
      {"solved sketch: empty lists left out, infinite residual null", to_json_value(solved),
       R"({"dof":2,"frame":{"normal":[0.0,0.0,1.0],"origin":[0.0,0.0,5.0],"uAxis":[1.0,0.0,0.0],"vAxis":[0.0,1.0,0.0]},)"
       R"("id":"s1","iterations":7,"maxResidual":null,"message":"moves","regions":1,"solved":true,)"
       R"("status":"under_constrained","underConstrained":["a","b"]})"},
      {"plane", to_json_value(PlaneReport{"p1", FrameReport{{kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}),
       R"({"frame":{"normal":[0.0,0.0,1.0],"origin":[null,0.0,0.0],"uAxis":[1.0,0.0,0.0],"vAxis":[0.0,1.0,0.0]},"id":"p1"})"},
      {"reference whose plane did not resolve", to_json_value(lost), R"({"error":"plane 'p9' not found","id":"r1"})"},
      {"hole without optional parts", hole_value(plain_hole()),
       R"({"axis":[0.0,0.0,-1.0],"body":"b0","callout":[],"diameter":6.6,"feature":"h1","kind":"simple",)"
       R"("origin":[10.0,5.0,2.0],"through":true,"wizard":false})"},
      {"hole with every member", hole_value(counterbored),
       R"({"axis":[0.0,0.0,-1.0],"body":"b0","callout":["6.6 THRU"],"counterbore":[11.0,6.5],)"
       R"("counterdrill":[7.0,1.0,null],"countersink":[12.0,90.0],"depth":12.0,"diameter":6.6,"drillPoint":118.0,)"
       R"("feature":"h1","fit":"normal","kind":"simple","origin":[10.0,5.0,2.0],"size":"M6","standard":"ISO",)"
       R"("thread":"M6x1","through":true,"wizard":true})"},
      {"thread entry has no through or wall", thread_value(m6_thread()),
       R"({"axis":[0.0,0.0,1.0],"body":"b0","class":"6H","designation":"M6x1","feature":"t1","internal":true,)"
       R"("leftHand":false,"length":10.0,"major":6.0,"minor":4.917,"modeled":false,"origin":[0.0,0.0,0.0],)"
       R"("pitch":1.0,"standard":"ISO"})"},
      {"warning notice with bodies", notice_value(merged),
       R"({"bodies":["Body 2","Body 1"],"count":3,"kind":"merged_faces","message":"faces were merged","severity":"warning"})"},
      {"info notice without bodies", notice_value(note),
       R"({"count":1,"kind":"units","message":"millimetres assumed","severity":"info"})"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
  // which one failed.
  for (const Case& c : cases) EXPECT_EQ(json::to_text(c.value), c.text) << c.what;
}

TEST(ReportEntriesTest, ListMembersKeepRecordOrderAndSingleMembersReplace) {
  json::Map m;
  // p2 stands before p1, so sorting by id would be noticed in the check on the first element.
  const std::vector<PlaneReport> planes = {{"p2", xy_frame()}, {"p1", xy_frame()}};
  add_planes_member(m, planes);
  add_kind_member(m, ModelKind::kPart);
  // The second call with the same key must overwrite "part", which the check for "imported"
  // confirms.
  add_kind_member(m, ModelKind::kImported);
  add_revision_member(m, 7);
  const json::Value v(std::move(m));
  EXPECT_EQ(json::to_text(*v.find("kind")), R"("imported")");
  // The revision is an integer and prints as 7, where a quantity would print as 7.0.
  EXPECT_EQ(json::to_text(*v.find("revision")), "7");
  const auto& list = v.find("planes")->as_array();
  // ASSERT stops the test here, because the next line indexes the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].find("id")->as_string(), "p2");
  const ModelKind kinds[] = {ModelKind::kImported, ModelKind::kPart, ModelKind::kDrawing, ModelKind::kAssembly};
  const char* words[] = {"imported", "part", "drawing", "assembly"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model_kind_word(kinds[i]), words[i]);
}

TEST(ReportEntriesTest, StreamedCacheRecordsKeepDeclarationOrderAndWriteNoneAsNull) {
  // The members are written between begin_object and end_object, since the functions under test
  // emit only a key and its value.
  json::Writer w;
  w.begin_object();
  write_frame_member(w, xy_frame());
  const std::vector<CachedThread> threads = {m6_thread()};
  write_cached_threads_member(w, threads);
  CachedBody body;
  body.id = "b0";
  body.name = "Body 1";
  body.face_count = json::Usize{6};
  body.edge_count = json::Usize{12};
  body.triangle_count = json::Usize{12};
  // A NaN volume must be streamed as null; bbox and warning are left unset and must also come out
  // as null, not disappear.
  body.volume = cached_volume(kNaN);
  const std::vector<CachedBody> bodies = {body};
  write_cached_bodies_member(w, bodies);
  w.end_object();
  // text() is called on an rvalue, so the writer is finished with after this line.
  EXPECT_EQ(std::move(w).text(),
            R"({"frame":{"origin":[0.0,0.0,5.0],"uAxis":[1.0,0.0,0.0],"vAxis":[0.0,1.0,0.0],"normal":[0.0,0.0,1.0]},)"
            R"("threads":[{"feature":"t1","body":"b0","internal":true,"standard":"ISO","designation":"M6x1","class":"6H",)"
            R"("major":6.0,"minor":4.917,"pitch":1.0,"origin":[0.0,0.0,0.0],"axis":[0.0,0.0,1.0],"length":10.0,)"
            R"("modeled":false,"leftHand":false,"through":true,"wall":1.5}],)"
            R"("bodies":[{"id":"b0","name":"Body 1","bbox":null,"faceCount":6,"edgeCount":12,"triangleCount":12,)"
            R"("volume":null,"warning":null}]})");
}

}  // namespace
}  // namespace vantorel::core::regen
