/*
 * Checks the free functions and the scoped form against the two things they change on a thread:
 * the operation stack and the kernel's current token. The tests share thread state when run on one
 * thread, so each has to leave the stack empty. Token checks compare identity with ==, and
 * checkpoints show whether the kernel sees the same cancel state.
 */
#include "core/operation/scope.hpp"

#include <gtest/gtest.h>

#include "core/operation/registry.hpp"

namespace vantorel::core::operation {
namespace {

std::shared_ptr<OperationState> make_state(std::string id) {
  OperationRecord r;
  r.operation_id = std::move(id);
  return std::make_shared<OperationState>(std::move(r), kernel::CancelToken::make());
}

TEST(OperationScopeTest, NestedScopesSendStagesAndCancelToTheInnermost) {
  const auto outer = make_state("op1");
  const auto inner = make_state("op2");
  // A token of its own gives the outermost leave something to restore that differs from both
  // operations' tokens.
  const kernel::CancelToken before = kernel::CancelToken::make();
  kernel::CancelScope thread_token(before);

  PreviousToken p1 = push_current_operation(outer);
  EXPECT_TRUE(kernel::current_cancel_token() == outer->cancel_token());
  PreviousToken p2 = push_current_operation(inner);
  set_operation_stage("inner stage");
  EXPECT_EQ(inner->snapshot().stage, "inner stage");
  // The outer stage is still unset, not merely different: the text went to the top entry alone.
  EXPECT_FALSE(outer->snapshot().stage);

  // Only the innermost operation counts, for the commit question and for
  // kernel checkpoints on this thread.
  outer->cancel_token().cancel();
  // The cancelled operation is one level down. The top entry is op2, whose token is not raised, so
  // neither the query nor the checkpoint reacts.
  EXPECT_FALSE(current_operation_cancelled());
  EXPECT_NO_THROW(kernel::cancel_checkpoint());

  // Passing p2 makes op1's token current again. The cancel raised while op2 was on top was not
  // lost, so it now shows in both the query and the checkpoint.
  leave_operation_scope(std::move(p2));
  EXPECT_TRUE(kernel::current_cancel_token() == outer->cancel_token());
  EXPECT_TRUE(current_operation_cancelled());
  EXPECT_THROW(kernel::cancel_checkpoint(), kernel::Cancelled);

  // The two halves of leave_operation_scope, called separately, must end in the same state as the
  // combined call.
  pop_current_operation();
  restore_cancel_token(std::move(p1));
  EXPECT_TRUE(kernel::current_cancel_token() == before);
  EXPECT_EQ(current_operation(), nullptr);
}

TEST(OperationScopeTest, OutsideAnyScopeStagesAreDroppedAndNothingIsCancelled) {
  set_operation_stage("lost");
  EXPECT_FALSE(current_operation_cancelled());
  pop_current_operation();  // an empty stack stays empty
  EXPECT_EQ(current_operation(), nullptr);
  // Leaving with an empty stack still restores the token.
  const kernel::CancelToken t = kernel::CancelToken::make();
  leave_operation_scope(t);
  EXPECT_TRUE(kernel::current_cancel_token() == t);
  // An empty optional clears the thread's token. This also matters to later tests on this thread,
  // since the last one expects no token after its scope ends.
  restore_cancel_token(std::nullopt);
  EXPECT_FALSE(kernel::current_cancel_token());
}

TEST(OperationScopeTest, ScopeWithoutOperationTouchesNothing) {
  const kernel::CancelToken t = kernel::CancelToken::make();
  kernel::CancelScope thread_token(t);
  {
    const OperationScope scope = OperationScope::enter(nullptr);
    EXPECT_FALSE(scope.entered());
    EXPECT_TRUE(kernel::current_cancel_token() == t);
    EXPECT_EQ(current_operation(), nullptr);
  }
  // Still the same token after the scope's destructor, which must not install its empty previous_.
  EXPECT_TRUE(kernel::current_cancel_token() == t);
}

TEST(OperationScopeTest, UnwindingThroughAScopeRestoresTheThread) {
  const auto op = make_state("op1");
  try {
    const OperationScope scope = OperationScope::enter(op);
    EXPECT_EQ(current_operation(), op);
    op->cancel_token().cancel();
    // Throws because enter made op's token the current one; the scope is then destroyed during
    // unwinding, before the handler runs.
    kernel::cancel_checkpoint();
    FAIL() << "the checkpoint should have unwound";
  } catch (const kernel::Cancelled&) {
  }
  EXPECT_EQ(current_operation(), nullptr);
  EXPECT_FALSE(kernel::current_cancel_token());
  // The stack held a second reference while the scope was open; a count of 1 shows the pop
  // released it.
  EXPECT_EQ(op.use_count(), 1);
}

}  // namespace
}  // namespace vantorel::core::operation
