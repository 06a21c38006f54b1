#pragma once
// Errors shared by the store's recognition and measurement entries.
#include <string>

#include "core/operation/op_error.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::document {

// A kernel error handed on to the caller: its message and advice, and the
// code that says what happened (a crash is "panic", a cancellation
// "cancelled", text that could not be read "parse", a body or shape the
// operation cannot take "unsupported", everything else "geometry").
operation::OpError op_error_from_kernel(const kernel::api::KernelError& error);

// "no open model with id '<id>'" (not_found).
operation::OpError no_model_error(const std::string& id);

// "kernel '<name>' does not support parametric modeling" (unsupported).
operation::OpError no_modeling_error(const kernel::api::Kernel& kernel);

}  // namespace vantorel::core::document
