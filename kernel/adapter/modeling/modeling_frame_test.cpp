/*
 * Checks how framed_on_face turns the outcome of its callback into an answer: a returned face
 * becomes a new handle, a panic or foreign throw a crash error, a cancel the cancelled error. The
 * first test drives the callback through these endings under a fresh token per row. The second
 * raises the token beforehand and shows that refusals are answered first, without running the
 * callback.
 */
#include "kernel/adapter/modeling/modeling_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/panic.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using modeling_testing::square_profile;

// Refusal check that lets any face through, so the answer depends on the work alone.
std::optional<KernelError> accept(const topology::Face&) { return std::nullopt; }

TEST(ModelingFrame, WorkOutcomesBecomeTheOperationsAnswer) {
  const ShapeHandle profile = make_face_handle(square_profile(1));
  struct Case {
    const char* name;
    int work;  // 0 finishes, 1 stops with text, 2 stops without text, 3 cancelled marker
    bool raise_flag;
    std::optional<KernelError> expected;  // none: a new face handle
  };
  const KernelError crashed{"kernel crashed during extrude: no such curve", std::nullopt,
                            KernelErrorKind::Crashed};
  const KernelError unknown{"kernel crashed during extrude: unknown panic", std::nullopt,
                            KernelErrorKind::Crashed};
  const KernelError cancelled{"the operation was cancelled", std::nullopt,
                              KernelErrorKind::Cancelled};
  const Case cases[] = {
      {"finished", 0, false, std::nullopt},
      {"a stop with a text", 1, false, crashed},
      {"a stop without a text", 2, false, unknown},
      {"the cancel marker", 3, false, cancelled},
      {"a raised flag discards a finished body", 0, true, cancelled},
      {"a raised flag wins over a crash", 1, true, cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new token per row keeps a cancel raised in one case from reaching the next.
    const CancelToken token = CancelToken::make();
    CancelScope scope(token);
    auto answer = framed_on_face(kExtrudeLabel, profile, accept, [&](const topology::Face& face) {
      // Raised from inside the work, so a cancelled answer shows that the flag is read after the
      // work ends, be it by return or by panic.
      if (c.raise_flag) token.cancel();
      if (c.work == 1) base::panic("no such curve");
      // An int carries no text, hence the "unknown panic" wording.
      if (c.work == 2) throw 7;
      if (c.work == 3) throw Cancelled{};
      return face;
    });
    if (c.expected) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), *c.expected);
    } else {
      ASSERT_TRUE(answer.has_value());
      // The work hands back the face it was given, yet the answer must hold a different shape
      // object from the input.
      EXPECT_NE(kernel_shape(answer.value()), kernel_shape(profile));
      EXPECT_NE(face_from_shape(answer.value()).value(), nullptr);
    }
  }
}

TEST(ModelingFrame, RefusalsComeBeforeTheWorkAndTheCancelRead) {
  const ShapeHandle solid = make_solid_handle(topology::Solid::new_unchecked({}));
  const ShapeHandle profile = make_face_handle(square_profile(1));
  const CancelToken token = CancelToken::make();
  // With the flag already up, a frame that read it before the refusals would answer "cancelled" to
  // both calls below.
  token.cancel();
  CancelScope scope(token);
  bool worked = false;
  auto work = [&](const topology::Face& face) {
    worked = true;
    return face;
  };
  auto wrong_kind = framed_on_face(kExtrudeLabel, solid, accept, work);
  ASSERT_FALSE(wrong_kind.has_value());
  EXPECT_EQ(wrong_kind.error().message, "expected a face, got a solid");
  auto refused = framed_on_face(
      kExtrudeLabel, profile,
      [](const topology::Face&) -> std::optional<KernelError> {
        return KernelError::invalid("bad argument");
      },
      work);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), KernelError::invalid("bad argument"));
  EXPECT_FALSE(worked);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
