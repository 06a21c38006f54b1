#pragma once
// The part records of command answers, in declaration order: the document,
// the report of a regeneration, and the {document, report} pair that
// get_document and rebuild_part answer with.
#include <string>

#include "core/part/part_document.hpp"
#include "core/regen/values/regen_report.hpp"

namespace vantorel::shell::commands::writers {

// The document's compact text in declaration order.
std::string part_document_text(const core::part::PartDocument& document);
// The report object in declaration order.
std::string regen_report_text(const core::regen::RegenReport& report);

// Appends `,"key":<text>` (no comma when `out` ends an opening brace).
void append_member(std::string& out, std::string_view key, std::string_view json_text);

// {"document": ..., "report": ...}
std::string document_result_text(const core::part::PartDocument& document, const core::regen::RegenReport& report);

}  // namespace vantorel::shell::commands::writers
