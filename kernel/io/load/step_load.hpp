#pragma once
// The load of a STEP file: bytes -> LoadedStepModel, or a StepLoadError.
//
//   load_step_model    decode (UTF-8, else the whole file as ISO 8859-1),
//                      prescan, parse, refuse a file without DATA section,
//                      then build_step_model
//   build_step_model   every instance of every DATA section, in file order,
//                      through add_entity_instance; a refused instance is
//                      one line on standard error and a tally in
//                      entity_failures, never the end of the load; then the
//                      faceted pass, numbering its entities from next_id
//
// A file may hold several DATA sections; all of them are read, one after the
// other, so that no entity of the file is dropped unread. An instance number
// met again, in the same or a later section, replaces the earlier record.
// An empty DATA section gives an empty model. Nothing partial is returned
// with an error, and the model does not point into the input.
#include <cstdio>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "kernel/io/load/entity_tables.hpp"
#include "kernel/io/load/step_parser.hpp"

namespace vantorel::kernel::io::load {

// `diagnostics` receives the line of each refused instance (none when null).
base::Result<LoadedStepModel, StepLoadError> load_step_model(std::string_view bytes,
                                                            std::FILE* diagnostics = stderr);

LoadedStepModel build_step_model(std::span<const StepExchange::DataSection> sections,
                                 std::FILE* diagnostics = stderr);

// A Syntax error read from a parser failure report made of numbered frames,
// innermost first: "0: at line 12, in Entity:", the offending source line,
// then a caret line whose caret stands in the error column. No frame line
// gives the bare error (no line, column or context).
StepLoadError syntax_error_from_report(std::string_view report);

// The name of a grammar rule as it may appear in a syntax error: trailing
// colons removed, at most 64 bytes of ASCII letters, digits, spaces and
// underscores; anything else gives no context.
std::optional<std::string> syntax_context(std::string_view rule);

}  // namespace vantorel::kernel::io::load
