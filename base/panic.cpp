/*
 * Builds and throws the KernelPanic; control never comes back to the caller.
 */
#include "base/panic.hpp"

namespace vantorel::base {

void panic(const std::string& text) { throw KernelPanic(text); }

}  // namespace vantorel::base
