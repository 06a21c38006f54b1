/*
 * Keeps, for each thread, a stack of the operations it is working on, in step with the kernel's
 * current cancel token. Entering pushes the operation and swaps its token in, handing back the
 * displaced one; leaving pops and puts that token back. Displaced tokens live with the caller or
 * in the scope object, not on the stack, so nested entries must be left in reverse order.
 */
#include "core/operation/scope.hpp"

#include <utility>
#include <vector>

#include "core/operation/registry.hpp"

namespace vantorel::core::operation {
namespace {

// Used only by its own thread, so it needs no lock; released with every
// handle it still holds when the thread ends.
thread_local std::vector<std::shared_ptr<OperationState>> t_active_operations;

}  // namespace

PreviousToken push_current_operation(const std::shared_ptr<OperationState>& operation) {
  t_active_operations.push_back(operation);
  return kernel::swap_cancel_token(operation->cancel_token());
}

void pop_current_operation() {
  if (!t_active_operations.empty()) t_active_operations.pop_back();
}

// The token is restored even when the pop finds an empty stack.
void leave_operation_scope(PreviousToken previous) {
  pop_current_operation();
  restore_cancel_token(std::move(previous));
}

void restore_cancel_token(PreviousToken previous) { kernel::install_cancel_token(previous); }

std::shared_ptr<OperationState> current_operation() {
  return t_active_operations.empty() ? nullptr : t_active_operations.back();
}

void set_operation_stage(std::string stage) {
  if (!t_active_operations.empty()) t_active_operations.back()->set_stage(std::move(stage));
}

bool current_operation_cancelled() {
  return !t_active_operations.empty() && t_active_operations.back()->cancel_token().is_raised();
}

OperationScope OperationScope::enter(const std::shared_ptr<OperationState>& operation) {
  // With entered_ false the destructor leaves both stack and token alone.
  if (!operation) return OperationScope(false, std::nullopt);
  PreviousToken previous = kernel::swap_cancel_token(operation->cancel_token());
  t_active_operations.push_back(operation);
  return OperationScope(true, std::move(previous));
}

OperationScope::~OperationScope() {
  // A moved-from scope has entered_ false, so one entry is popped once.
  if (entered_) leave_operation_scope(std::move(previous_));
}

}  // namespace vantorel::core::operation
