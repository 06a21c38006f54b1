#pragma once
// The text of a caught crash: what() of a standard exception, a thrown
// text as it is, else "unknown panic".
#include <exception>
#include <string>

#include "base/panic_message.hpp"

namespace vantorel::core::document {

inline std::string crash_text(const std::exception_ptr& crash) { return base::panic_message(crash); }

}  // namespace vantorel::core::document
