#pragma once
// The part library's names for the trimming that base holds.
#include "base/white_space.hpp"

namespace vantorel::core::part {

using base::is_white_space;
using base::trim_white_space;

}  // namespace vantorel::core::part
