/*
 * Checks which members a solve or edit result carries in each situation, using results filled by
 * hand, so no solver runs. The solve tests compare the full text and thereby also catch keys that
 * should be absent.
 */
#include "shell/control/results/sketch_results.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace doc = core::document;
using base::json::to_text;

// The empty findings lists, the message, the errors and the outlines must leave no trace in the
// text; only the frame, which is set, adds an optional member.
TEST(SketchSolveResult, AFullyConstrainedSketchHasNoOptionalMembers) {
  doc::SketchSolveInPartResult r;
  r.solution.solved = true;
  r.solution.status = core::sketch::SketchSolveStatus::kFullyConstrained;
  r.regions = 1;
  r.frame = core::regen::FrameReport{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const base::json::Value v = sketch_solve_result_json(r);
  EXPECT_EQ(to_text(v),
            R"({"dof":0,"entities":[],"frame":{"normal":[0.0,0.0,1.0],"origin":[0.0,0.0,5.0],"uAxis":[1.0,0.0,0.0],)"
            R"("vAxis":[0.0,1.0,0.0]},"iterations":0,"maxResidual":0.0,"regions":1,"solved":true,)"
            R"("status":"fully_constrained"})");
}

// The opposite case: findings and errors are set while solved keeps its default, false, and no
// frame is given.
TEST(SketchSolveResult, AFailedSolveCarriesItsFindingsAndNoFrame) {
  doc::SketchSolveInPartResult r;
  r.solution.status = core::sketch::SketchSolveStatus::kFailed;
  r.solution.conflicting = {"c1"};
  r.solution.under_constrained = {"l1"};
  r.solution.message = "cannot satisfy";
  r.profile_error = "open";
  r.open_segments = {"l1"};
  r.frame_error = "no plane";
  // One outline with one loop of two points, which gives three levels of arrays under "loops".
  r.outlines = {doc::TextOutline{"t1", {{{0.0, 0.0}, {1.5, 0.0}}}}};
  EXPECT_EQ(to_text(sketch_solve_result_json(r)),
            R"({"conflicting":["c1"],"dof":0,"entities":[],"frameError":"no plane","iterations":0,"maxResidual":0.0,)"
            R"("message":"cannot satisfy","openSegments":["l1"],"outlines":[{"id":"t1","loops":[[[0.0,0.0],[1.5,0.0]]]}],)"
            R"("profileError":"open","regions":0,"solved":false,"status":"failed","underConstrained":["l1"]})");
}

TEST(SketchEditResult, ListsCreatedAlwaysAndNotesOnlyWhenGiven) {
  doc::SketchEditResult r;
  // A default result still has the created and constraints lists, as [], but no notes key, so find
  // returns nullptr.
  base::json::Value v = sketch_edit_result_json(r);
  EXPECT_EQ(to_text(*v.find("created")), "[]");
  EXPECT_EQ(to_text(*v.find("constraints")), "[]");
  EXPECT_EQ(v.find("notes"), nullptr);
  r.notes = {"removed c2"};
  EXPECT_EQ(to_text(*sketch_edit_result_json(r).find("notes")), R"(["removed c2"])");
}

}  // namespace
}  // namespace vantorel::shell::control
