#pragma once
// Trace lines on standard error. Worker threads trace concurrently, so each
// line goes out whole: the text and its line break in one write(2), under one
// process-wide lock, never mixed with a line of another thread.
#include <string_view>

namespace vantorel::base {

// Writes `line` and '\n' to standard error. Failures to write are ignored:
// a trace must never change what the traced operation does.
void trace_line(std::string_view line);

}  // namespace vantorel::base
