#pragma once
// The assembly records of command answers, written in one pass in the
// order the page reads them: the document, the report of a regeneration,
// the skipped operations of a batch, placements, the solve status, a
// drag's solved placements, the interference report and the bill of
// materials. The same records' value trees (core, members in key order)
// are what events carry; both parse to one JSON value.
//
// Placements and mate points use the expression rule (whole numbers below
// 9e15 as integers); matrices, residuals, volumes and times the float form.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/assembly/bom/bill_of_materials.hpp"
#include "core/assembly/interference/interference_check.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/assembly/values/assembly_report.hpp"
#include "core/document/assemblies/assembly_batch.hpp"
#include "core/document/assemblies/assembly_solve.hpp"
#include "shell/commands/records/json_out.hpp"

namespace vantorel::shell::commands::records {

// Values.
void serialize_point3(JsonOut& out, const std::array<double, 3>& p);
void serialize_matrix4(JsonOut& out, const std::array<double, 16>& m);
void serialize_bbox(JsonOut& out, const std::array<double, 3>& min, const std::array<double, 3>& max);
void write_mate_ref(JsonOut& out, const core::assembly::MateRef& ref);

// Members of the open object.
void serialize_transform(JsonOut& out, const core::assembly::Transform& transform);
void serialize_assembly_solve(JsonOut& out, const core::assembly::SolveReport& solve);
void serialize_optional_bbox(JsonOut& out, const std::optional<core::operation::BodyBox>& box);
void serialize_op_errors(JsonOut& out, std::span<const core::document::OpFailure> failures);
void write_assembly_document_member(JsonOut& out, const core::assembly::AssemblyDocument& document);
void write_assembly_report_member(JsonOut& out, const core::assembly::AssemblyReport& report);
void serialize_interference_pairs(JsonOut& out, std::string_view key,
                                  std::span<const core::assembly::InterferencePair> pairs);

// Whole answers.
std::string new_assembly_answer(const std::string& model_id, const core::assembly::AssemblyDocument& document,
                                const core::assembly::AssemblyReport& report);
std::string assembly_batch_answer(const core::document::AssemblyBatchResult& result);
std::string assembly_state_answer(const core::assembly::AssemblyDocument& document,
                                  const core::assembly::AssemblyReport& report);
std::string solve_answer(const core::document::AssemblySolve& solve);
std::string interference_answer(const core::assembly::InterferenceReport& report);
std::string bom_answer(const core::assembly::BillOfMaterials& bom);

}  // namespace vantorel::shell::commands::records
