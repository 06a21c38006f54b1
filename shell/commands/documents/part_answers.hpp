#pragma once
// The answer of a batch of part operations, written straight in the order
// the page reads it: document, report, applied, opErrors, committed, dryRun.
#include <span>
#include <string>

#include "core/document/store/part_edits.hpp"

namespace vantorel::shell::commands::documents {

// "opErrors": the skipped operations in position order, each {opIndex,
// featureId (only when present), message}; an empty array when none.
std::string op_errors_text(std::span<const core::regen::OpFailure> failures);

std::string part_ops_answer_text(const core::document::PartOpsResult& result);

}  // namespace vantorel::shell::commands::documents
