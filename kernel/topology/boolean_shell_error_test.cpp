/*
 * Pins the exact display texts of BooleanShellError and its equality. A table covers the
 * alternatives with short texts, a second test renders one diagnostics record first sparse and
 * then filled in, and the last compares errors that differ in alternative or payload. The strings
 * are compared whole, so a changed word or full stop fails here.
 */
#include "kernel/topology/boolean_shell_error.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::kernel::topology {
namespace {

using E = BooleanShellError;

TEST(BooleanShellError, EveryCaseHasItsText) {
  struct Case {
    BooleanShellError error;
    std::string text;
  };
  // InvalidOutputShell has no row, as the next test covers it. The five PipelinePhaseFailed rows
  // reach each form of the location: face pair, operand 0, operand 1, answer, and none of them.
  const std::vector<Case> cases{
      {E::ToleranceTooSmall{}, "`tol` must be at least `TOLERANCE`."},
      {E::ClipTransformNotInvertible{},
       "`world_to_clip` must be invertible for `clip_half_space_z`."},
      {E::NoBooleanBackend{},
       "no boolean backend available: enable `marching-ssi` (default) or link an external SSI "
       "backend."},
      {E::DivideFacesFailed{2}, "failed to divide faces for shell 2."},
      {E::ClassifyFacesFailed{0}, "failed to classify unknown faces for shell 0."},
      {E::TemporaryShellConversionFailed{"or"}, "failed to convert temporary shell for `or`."},
      {E::NoBoundaryShells{"and"}, "invalid output shell for `and`: no boundary shells."},
      {E::PipelinePhaseFailed{"and", "loops_store", 3, 5, {}, ""},
       "no result for `and`: the loops_store phase failed at face 3 of the body and face 5 of the "
       "tool."},
      {E::PipelinePhaseFailed{"or", "divide", {}, {}, 0, ""},
       "no result for `or`: the divide phase failed on the faces of the body."},
      {E::PipelinePhaseFailed{"and", "classify", {}, {}, 1, ""},
       "no result for `and`: the classify phase failed on the faces of the tool."},
      {E::PipelinePhaseFailed{"or", "sew", {}, {}, {}, "and"},
       "no result for `or`: the sew phase failed on the `and` answer."},
      {E::PipelinePhaseFailed{"and", "imprint", {}, {}, {}, ""},
       "no result for `and`: the imprint phase failed."},
      {E::OutputShellTopology{"and", TopologyError::NotClosedShell},
       "invalid output shell for `and`: This shell is not oriented and closed."},
  };
  // EXPECT rather than ASSERT, so one wrong text does not hide the rows after it.
  for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

TEST(BooleanShellError, DiagnosticsPrintOptionalsAndPointsInDebugForm) {
  OutputShellDiagnostics d;
  d.op = "or";
  d.index = 1;
  d.empty = false;
  d.connected = true;
  d.condition = ShellCondition::Oriented;
  d.boundary_loops = 0;
  // The five optionals are still unset and must each print None, while the counters print 0.
  EXPECT_EQ(to_string(E::InvalidOutputShell{d}),
            "invalid output shell for `or` at index 1: empty=false, connected=true, "
            "condition=Oriented, boundary_loops=0, first_boundary_len=None, "
            "first_boundary_front=None, first_boundary_back=None, singular_vertices=0, "
            "first_singular=None.");
  // The same record again, now with the optionals filled; op, index and condition keep their
  // values, so only the later part of the text changes.
  d.boundary_loops = 2;
  d.first_boundary_len = 4;
  d.first_boundary_front = core::Point3(1, 0.5, 0);
  // The coordinates cover both number forms: -2 keeps a decimal as -2.0, while 0.00001 and 1e16
  // switch to exponents, 1e-5 and 1e16.
  d.first_boundary_back = core::Point3(0.00001, 1e16, -2);
  d.singular_vertices = 1;
  d.first_singular = core::Point3(2.5e-5, 0, 3);
  EXPECT_EQ(to_string(E::InvalidOutputShell{d}),
            "invalid output shell for `or` at index 1: empty=false, connected=true, "
            "condition=Oriented, boundary_loops=2, first_boundary_len=Some(4), "
            "first_boundary_front=Some(Point3 [1.0, 0.5, 0.0]), "
            "first_boundary_back=Some(Point3 [1e-5, 1e16, -2.0]), singular_vertices=1, "
            "first_singular=Some(Point3 [2.5e-5, 0.0, 3.0]).");
}

TEST(BooleanShellError, ComparesByCaseAndPayload) {
  EXPECT_EQ(BooleanShellError(E::DivideFacesFailed{1}), BooleanShellError(E::DivideFacesFailed{1}));
  // Both hold shell 1, so only the alternative tells them apart; the next pair shares alternative
  // and op and differs in the TopologyError alone.
  EXPECT_NE(BooleanShellError(E::DivideFacesFailed{1}), BooleanShellError(E::ClassifyFacesFailed{1}));
  EXPECT_NE(BooleanShellError(E::OutputShellTopology{"or", TopologyError::NotManifold}),
            BooleanShellError(E::OutputShellTopology{"or", TopologyError::NotConnected}));
}

}  // namespace
}  // namespace vantorel::kernel::topology
