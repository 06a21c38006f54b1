#pragma once
// The support mailbox the bug-report texts name: one build setting
// (VANTOREL_SUPPORT_EMAIL) shared with the desktop's bug-report command, so
// the draft the desktop opens and the address the AI reader is told agree.
#include <string_view>

#ifndef VANTOREL_SUPPORT_EMAIL
#error "VANTOREL_SUPPORT_EMAIL is set by the build (see the top-level CMakeLists.txt)"
#endif

namespace vantorel::apps::mcp::tools {

inline constexpr std::string_view kSupportAddress = VANTOREL_SUPPORT_EMAIL;

}  // namespace vantorel::apps::mcp::tools
