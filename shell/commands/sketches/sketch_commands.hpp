#pragma once
// The sketch editor's commands: solve a sketch the page holds (also at each
// step of a drag) and apply sketch edits to it, both in the context of an
// open part and without changing it.
#include <string>

#include "core/document/store/sketch_edit_command.hpp"
#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::sketches {

void solve_sketch(CommandCall& call);
void edit_sketch(CommandCall& call);

// The answers, written straight from the records in the page's order.
std::string solve_answer_text(const core::document::SketchSolveInPartResult& result);
std::string edit_answer_text(const core::document::SketchEditResult& result);

}  // namespace vantorel::shell::commands::sketches
