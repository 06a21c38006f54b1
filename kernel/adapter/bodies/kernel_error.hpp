#pragma once
// The adapter implements the kernel interface, so its error value is the
// interface's own; these names let adapter code spell it without the prefix.
#include "kernel/api/kernel_error.hpp"

namespace vantorel::kernel::adapter {

using api::cancelled_error;
using api::crash_error;
using api::kCancelledMessage;
using api::KernelError;
using api::KernelErrorKind;
using api::KernelResult;
using api::kUnknownPanicText;

}  // namespace vantorel::kernel::adapter
