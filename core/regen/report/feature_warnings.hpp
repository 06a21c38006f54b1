#pragma once
// The warnings a regeneration appends to the message of a feature that
// succeeded, after its notes ("3 region(s)", "fully defined"): a body split
// into disconnected pieces, cuts that lie off the body. Reports and the
// geometry cache keep only the message, so the warnings are found again by
// how each one starts.
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::core::regen {

// The warnings of one successful feature's message, in their order. A
// warning's own text may hold "; ", so the message is cut only where a
// warning starts.
std::vector<std::string> feature_warnings(std::string_view message);

}  // namespace vantorel::core::regen
