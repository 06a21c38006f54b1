#pragma once
// Operation scopes: bind the calling thread to a tracked operation.
//
// Inside a scope the operation's cancel token is the thread's current token
// (so kernel checkpoints on the thread, and kernel jobs started from it, see
// a cancel request), and the operation is the innermost entry of the
// thread's active-operation stack, which receives stage texts and answers
// whether a commit should still happen. Scopes nest; leaving one restores
// exactly the token that was current when it was entered.
#include <memory>
#include <optional>
#include <string>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::operation {

class OperationState;

// What entering a scope displaced; handed back when leaving it.
using PreviousToken = std::optional<kernel::CancelToken>;

// Appends the operation to the thread's stack and makes its token current;
// answers the token that was current before.
[[nodiscard]] PreviousToken push_current_operation(const std::shared_ptr<OperationState>& operation);
// Drops the innermost entry of the thread's stack (none: nothing happens).
void pop_current_operation();
// pop_current_operation, then restore_cancel_token.
void leave_operation_scope(PreviousToken previous);
// Puts `previous` back as the thread's current token.
void restore_cancel_token(PreviousToken previous);

// The innermost operation of this thread, or none.
std::shared_ptr<OperationState> current_operation();
// Replaces the innermost operation's stage text; outside any scope the
// text is dropped.
void set_operation_stage(std::string stage);
// The innermost operation's cancel flag; false outside any scope.
bool current_operation_cancelled();

// The scoped form, for threads that take part in another thread's
// operation. Entered without an operation it does nothing.
class OperationScope {
 public:
  static OperationScope enter(const std::shared_ptr<OperationState>& operation);
  OperationScope(OperationScope&& other) noexcept
      : entered_(std::exchange(other.entered_, false)), previous_(std::move(other.previous_)) {}
  OperationScope& operator=(OperationScope&&) = delete;
  OperationScope(const OperationScope&) = delete;
  ~OperationScope();

  bool entered() const { return entered_; }

 private:
  OperationScope(bool entered, PreviousToken previous) : entered_(entered), previous_(std::move(previous)) {}

  bool entered_;
  PreviousToken previous_;
};

}  // namespace vantorel::core::operation
