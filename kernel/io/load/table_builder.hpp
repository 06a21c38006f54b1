#pragma once
// Filing the instances of a DATA section into the typed tables.
//
// Each instance is read in two passes. The first gathers, from every record
// of the instance, what the side tables of LoadedStepModel keep:
// representations (items that are plain references, context) and which of
// them are shape representations, SI and conversion-based length and
// plane-angle units, their measures, the units of representation contexts,
// mapped items and representation maps. A record of another shape is passed
// over silently. The second pass files the typed record.
//
// add_entity_instance picks a reader by the keyword as the file writes it
// (B_SPLINE_…, AXIS1_…, AXIS2_…, FACE_OUTER_BOUND, ADVANCED_FACE, the shells
// and solids are matched here and handed to a holder's parameter entry),
// recognises the rational B-spline complex instances and the representation
// relationship with transformation, reads the oriented and faceted records
// by hand, and keeps every other instance as an unsupported one. A reader's
// refusal is returned and the instance adds no typed record; a hand-read
// record of the wrong shape is tallied in entity_failures and is no error.
#include <span>
#include <string>

#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::load {

base::Result<void, entities::ReadError> add_entity_instance(LoadedStepModel& model,
                                                            const StepInstance& instance);

// add_entity_instance for each instance in order, each refusal tallied
// under the instance's type name; the load goes on after every refusal.
void add_entity_instances(LoadedStepModel& model, std::span<const StepInstance> instances);

// The text without its leading and trailing dots (".MILLI." -> "MILLI").
std::string_view trim_enumeration_dots(std::string_view text);

// The type name of an instance: its keyword, or the keywords of its partial
// records joined with "+".
std::string instance_type_name(const StepInstance& instance);

// FACE, FACETED_BREP and POLY_LOOP: true when the record was stored.
bool read_label_and_references(EntityTables& tables, std::uint64_t id, std::string_view keyword,
                               const StepParameter& parameter);

// A diagnostic rendering of an instance (keyword and parameters; the parts
// of a complex instance in brackets), at most kMaxDiagnosticText bytes.
inline constexpr std::size_t kMaxDiagnosticText = 1024;
std::string render_instance(const StepInstance& instance);
std::string render_parameter(const StepParameter& parameter);

}  // namespace vantorel::kernel::io::load
