/*
 * Checks solving a sketch inside an open part: the frame found for its plane, the regions, loose
 * segments and text outlines reported beside the solution, and the refusals. The tests open one
 * small part in a ModelStore, read sketch JSON through read_sketch_argument and hand the result to
 * solve_sketch_in_part, or give the raw JSON to solve_sketch, which covers both steps. The part
 * has to be opened first, since a solve finds it by the id that opening returned.
 */
#include "core/document/store/sketch_solve.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;

// The text must be valid JSON: the parse result is unwrapped without a check, so a typo in a
// literal shows up here and not as a failed expectation.
base::json::Value json(const std::string& text) { return base::json::parse(text).value(); }

// Drops the feature id that read_sketch_argument also returns; tests that need the id pass it to
// the solve separately.
part::Sketch sketch_of(const std::string& text) { return read_sketch_argument(json(text)).value().sketch; }

// The features build on each other: s1 lies on p1, which is XY raised by 3, and b1 supplies a body
// whose top face is at z = 10. The expected frame origins below come from these two heights.
std::string open_part(ModelStore& store) {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p","features":[)"
                           R"({"id":"b1","type":"box","size":[10,10,10]},)"
                           R"({"id":"p1","type":"plane","base":"XY","offset":3},)"
                           R"({"id":"s1","type":"sketch","plane":{"ref":"p1"},"profiles":[{"kind":"circle","center":[0,0],"radius":1}]}]})";
  return open_part_file(store, part::read_part_document(json(text)).value(), std::nullopt, false, {}, std::nullopt).value();
}

// Only the tail of a sketch object: the caller puts the plane in front and adds the closing brace.
// Lines a to d close a 4 by 4 square, "loose" touches none of them, and the text entity lies below
// the square, so its outline stays apart from it.
const std::string kSquare =
    R"("entities":[{"type":"line","id":"a","start":[0,0],"end":[4,0]},{"type":"line","id":"b","start":[4,0],"end":[4,4]},)"
    R"({"type":"line","id":"c","start":[4,4],"end":[0,4]},{"type":"line","id":"d","start":[0,4],"end":[0,0]},)"
    R"({"type":"line","id":"loose","start":[8,8],"end":[9,9]},)"
    R"({"type":"text","id":"t","at":[0,-5],"text":"I","height":5}])";

TEST(SketchSolveInPart, SolvesWithThePartsPlanesAndReportsWhatTheEditorShows) {
  ModelStore store(kernel::adapter::make_kernel());
  const std::string id = open_part(store);
  // The stored sketch's plane is unchanged: its report's frame is reused.
  const auto reused = solve_sketch_in_part(store, id, std::string("s1"), sketch_of(R"({"plane":{"ref":"p1"},)" + kSquare + "}"), {});
  ASSERT_TRUE(reused.has_value()) << reused.error().message;
  ASSERT_TRUE(reused.value().frame.has_value());
  // s1 sits on p1, so the origin carries the plane's offset of 3 in z.
  EXPECT_EQ(reused.value().frame->origin, (std::array<double, 3>{0, 0, 3}));
  EXPECT_EQ(reused.value().regions, 2u);  // the square and the letter
  EXPECT_EQ(reused.value().open_segments, std::vector<std::string>{"loose"});
  EXPECT_EQ(reused.value().profile_error, std::nullopt);
  ASSERT_EQ(reused.value().outlines.size(), 1u);
  EXPECT_EQ(reused.value().outlines[0].id, "t");
  EXPECT_FALSE(reused.value().outlines[0].loops.empty());
  // The lines carry no constraints, so freedom must remain; the exact count is left open.
  EXPECT_GT(reused.value().solution.dof, 0u);

  // A new sketch on the top face of the box resolves against the last regeneration's body.
  const auto face = solve_sketch_in_part(
      store, id, std::nullopt, sketch_of(R"({"plane":{"face":{"plane":"max_z"}},)" + kSquare + "}"), {});
  ASSERT_TRUE(face.has_value()) << face.error().message;
  ASSERT_TRUE(face.value().frame.has_value()) << face.value().frame_error.value_or("");
  // The box is 10 high, so its max_z face puts the frame at z = 10.
  EXPECT_NEAR(face.value().frame->origin[2], 10.0, 1e-9);

  // An unresolvable plane is no failure unless something is projected.
  const auto lost = solve_sketch_in_part(store, id, std::nullopt, sketch_of(R"({"plane":{"ref":"zz"},)" + kSquare + "}"), {});
  ASSERT_TRUE(lost.has_value());
  // The solve itself succeeds and the reason travels in frame_error, so an editor can go on
  // showing the sketch.
  EXPECT_EQ(lost.value().frame_error, "unknown plane id 'zz'");
  const auto projected = solve_sketch_in_part(
      store, id, std::nullopt,
      sketch_of(R"({"plane":{"ref":"zz"},"entities":[{"type":"point","id":"p","at":[0,0],"projected":{"edge":[5,0,10]}}]})"),
      {});
  ASSERT_FALSE(projected.has_value());
  // The same plane error now fails the whole solve, with the reason for needing the plane put
  // before it.
  EXPECT_EQ(projected.error().message, "projected geometry needs the sketch plane: unknown plane id 'zz'");

  // Profiles that overlap report why instead of failing.
  const auto overlap = solve_sketch_in_part(
      store, id, std::nullopt,
      sketch_of(R"({"plane":{"base":"XY"},"profiles":[{"kind":"circle","center":[0,0],"radius":2},{"kind":"circle","center":[1,0],"radius":2}]})"),
      {});
  ASSERT_TRUE(overlap.has_value());
  // Two circles of radius 2 with centres 1 apart cross each other, so no region is counted and
  // profile_error carries the reason.
  EXPECT_EQ(overlap.value().regions, 0u);
  EXPECT_TRUE(overlap.value().profile_error.has_value());

  EXPECT_EQ(solve_sketch_in_part(store, "m99", std::nullopt, sketch_of(R"({"plane":{"base":"XY"}})"), {}).error().code,
            ErrorCode::kNotFound);
}

TEST(SketchSolveInPart, ArgumentForms) {
  const auto feature = read_sketch_argument(json(R"({"type":"sketch","id":"s1","plane":{"base":"XY"}})"));
  ASSERT_TRUE(feature.has_value());
  EXPECT_EQ(feature.value().feature_id, "s1");
  // An empty id and no id differ: a feature without an id reads as "", while the bare sketch form,
  // which has no type, reads as nullopt.
  EXPECT_EQ(read_sketch_argument(json(R"({"type":"sketch","plane":{"base":"XY"}})")).value().feature_id, "");
  EXPECT_EQ(read_sketch_argument(json(R"({"plane":{"base":"XY"}})")).value().feature_id, std::nullopt);
  struct Row {
    const char* text;
    const char* message;
  };
  // An empty object fails on its first missing field and null on its type, both as an invalid
  // sketch; another feature type gets its own message, which names that type.
  for (const Row& row : {Row{"{}", "invalid sketch: missing field `plane`"},
                         Row{"null", "invalid sketch: invalid type: null, expected struct Sketch"},
                         Row{R"({"type":"plane","base":"XY"})", "expected a sketch feature, got a plane"}}) {
    const auto r = read_sketch_argument(json(row.text));
    ASSERT_FALSE(r.has_value()) << row.text;
    EXPECT_EQ(r.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(r.error().message, row.message);
  }
}

}  // namespace
}  // namespace vantorel::core::document

namespace vantorel::core::document {
namespace {

TEST(SketchSolveInPart, TheSolveCommandWithADrag) {
  ModelStore store(kernel::adapter::make_kernel());
  const std::string id = open_part(store);
  sketch::DragSpec drag;
  drag.entity_id = "p";
  // The point starts at the origin and nothing constrains it, so the solver can bring it fully to
  // the drag target (3, 4).
  drag.point = {3, 4};
  const auto dragged = solve_sketch(
      store, id, json(R"({"type":"sketch","plane":{"base":"XY"},"entities":[{"type":"point","id":"p","at":[0,0]}]})"), drag);
  ASSERT_TRUE(dragged.has_value()) << dragged.error().message;
  const auto& point = std::get<part::PointEntity>(dragged.value().solution.entities.at(0));
  EXPECT_NEAR(point.at[0], 3.0, 1e-6);
  EXPECT_NEAR(point.at[1], 4.0, 1e-6);
  // A wrong feature type must come back through solve_sketch with the same message that
  // read_sketch_argument gives.
  EXPECT_EQ(solve_sketch(store, id, json(R"({"type":"extrude","sketch":"s1","distance":1})"), {}).error().message,
            "expected a sketch feature, got a extrude");
}

}  // namespace
}  // namespace vantorel::core::document
