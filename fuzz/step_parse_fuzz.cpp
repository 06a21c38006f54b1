// Fixed-seed mutations of small STEP files through the whole front of the
// reader: decoding, parsing, filing into tables and resolving every curve,
// surface, point and placement the tables hold. Refusals must be values with
// a sentence; a resolution asked twice must give the same answer.
#include <string>

#include "fuzz/harness.hpp"
#include "kernel/io/load/step_parser.hpp"
#include "kernel/io/load/step_resolution.hpp"
#include "kernel/io/load/table_builder.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

// Looks up a table's keys as T, which can be a wider kind than the table's own: a line is asked
// for as any curve. Each entry costs one unit of budget and two lookups. The budget is a
// reference, so what one table spends is gone for the next call.
template <class T, class Table>
void resolve_all(const load::EntityTables& tables, const Table& table, std::size_t& budget,
                 std::span<const std::uint8_t> input) {
  for (const auto& entry : table) {
    if (budget == 0) return;
    --budget;
    auto first = load::lookup_entity<T>(tables, entry.first);
    if (!first && first.error().message().empty()) vantorel::fuzz::fail("empty refusal", input);
    auto second = load::lookup_entity<T>(tables, entry.first);
    // Compares the outcomes before their contents, so both results are dereferenced only when both
    // hold a value. A refusal must come back with an equal error, not merely refuse again.
    if (first.has_value() != second.has_value() || (first && !(*first == *second)) ||
        (!first && !(first.error() == second.error()))) {
      vantorel::fuzz::fail("resolution is not repeatable", input);
    }
  }
}

void one(std::span<const std::uint8_t> input) {
  // The size is passed along, so a zero byte in the input does not cut the text short.
  const std::string text = load::decode_step_bytes(
      std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  auto parsed = load::parse_step_text(text);
  if (!parsed) {
    if (load::describe_step_parse_error(parsed.error()).empty()) {
      vantorel::fuzz::fail("empty parse refusal", input);
    }
    return;
  }
  // Text can parse and still hold no data section; stopping here keeps index 0 below valid. Only
  // that first section is filed.
  if (parsed->data_sections.empty()) return;
  load::LoadedStepModel model;
  load::add_entity_instances(model, parsed->data_sections[0].instances);
  for (const auto& [name, failure] : model.entity_failures) {
    if (failure.count == 0 || failure.message.empty()) {
      vantorel::fuzz::fail("a failure entry without a message", input);
    }
  }
  // Bounds the work for one input. The resolve_all calls share these 400 entries in the order
  // written: 10 line entities leave 390 for the surface curves, while 400 leave nothing for the
  // calls after the first.
  std::size_t budget = 400;
  resolve_all<e::CurveAnyHolder>(model, model.table<e::LineHolder>(), budget, input);
  resolve_all<e::CurveAnyHolder>(model, model.table<e::SurfaceCurveHolder>(), budget, input);
  resolve_all<e::CurveAnyHolder>(model, model.table<e::PcurveHolder>(), budget, input);
  resolve_all<e::CurveAnyHolder>(model, model.table<e::RationalBsplineCurveHolder>(), budget,
                                 input);
  resolve_all<e::SurfaceAnyHolder>(model, model.table<e::PlaneHolder>(), budget, input);
  resolve_all<e::SurfaceAnyHolder>(model, model.table<e::SurfaceOfRevolutionHolder>(), budget,
                                   input);
  resolve_all<e::SurfaceAnyHolder>(model, model.table<e::RationalBsplineSurfaceHolder>(), budget,
                                   input);
  resolve_all<e::SurfaceAnyHolder>(model, model.table<e::OffsetSurfaceHolder>(), budget, input);
  resolve_all<e::Axis2PlacementHolder>(model, model.table<e::Axis2Placement3dHolder>(), budget,
                                       input);
  resolve_all<e::CartesianPointHolder>(model, model.table<e::CartesianPointHolder>(), budget,
                                       input);
  // Edges and faces refer to their geometry through a placeholder, resolved here directly. The
  // result is discarded, so a refusal is as good as a value.
  for (const auto& [id, edge] : model.table<e::EdgeCurveHolder>()) {
    if (budget-- == 0) break;
    (void)load::resolve_placeholder(model, edge.edge_geometry);
  }
  for (const auto& [id, face] : model.table<e::FaceSurfaceHolder>()) {
    if (budget-- == 0) break;
    (void)load::resolve_placeholder(model, face.face_geometry);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_parse) { return vantorel::fuzz::run(argc, argv, "step_parse", one); }
