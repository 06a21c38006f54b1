#pragma once
// The answer of mate_options: {"a", "b", "types"}, each description as
// kind, surface, origin, then direction and radius when present; types in
// the order the core offers them, by the one name table of mate types.
#include <span>
#include <string>
#include <string_view>

#include "core/document/assemblies/mate_options.hpp"
#include "shell/commands/records/json_out.hpp"

namespace vantorel::shell::commands::records {

void write_mate_type(JsonOut& out, core::assembly::MateType type);
void write_mate_types(JsonOut& out, std::span<const core::assembly::MateType> types);
// The member `key` of the open object.
void write_mate_ref_description(JsonOut& out, std::string_view key, const core::document::MateRefGeometry& d);
std::string mate_options_answer(const core::document::MateOptions& options);

}  // namespace vantorel::shell::commands::records
