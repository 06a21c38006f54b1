#pragma once
// The kernel's stop type, under the kernel's namespace so that kernel code
// can name it without reaching into base.
#include "base/panic.hpp"

namespace vantorel::kernel {

using base::KernelPanic;
using base::panic;

}  // namespace vantorel::kernel
