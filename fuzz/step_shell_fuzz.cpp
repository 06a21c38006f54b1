// Fixed-seed mutations of small B-rep and faceted STEP files through the
// load (the faceted pass included) and the conversion of every shell into an
// index-table shell. Whatever the file says, a conversion must come back
// with a table whose indices stay inside it and a report that never counts
// more converted than seen.
#include <string>

#include "fuzz/harness.hpp"
#include "kernel/io/load/faceted_conversion.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace {

using namespace vantorel::kernel::io;
namespace e = entities;

void check(const load::ShellConversion& c, std::span<const std::uint8_t> input) {
  const auto& shell = c.shell;
  for (const auto& edge : shell.edges)
    if (edge.vertices.first >= shell.vertices.size() ||
        edge.vertices.second >= shell.vertices.size())
      vantorel::fuzz::fail("an edge names a vertex outside the table", input);
  for (const auto& face : shell.faces)
    for (const auto& wire : face.boundaries)
      for (const auto& use : wire)
        if (use.index >= shell.edges.size())
          vantorel::fuzz::fail("a wire names an edge outside the table", input);
  for (const auto& [kind, count] : c.report.counts)
    if (count.converted > count.seen) vantorel::fuzz::fail("more converted than seen", input);
  for (const auto& [key, issue] : c.report.issues)
    if (issue.count == 0) vantorel::fuzz::fail("an issue that never happened", input);
}

void one(std::span<const std::uint8_t> input) {
  auto model = load::load_step_model(
      std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), nullptr);
  if (!model) return;
  // Running the faceted pass a second time must be harmless too.
  load::convert_faceted_faces(*model, model->next_id + 1000000);
  std::size_t budget = 8;
  for (const auto& [id, shell] : model->table<e::ShellHolder>()) {
    if (budget-- == 0) break;
    auto converted = load::to_compressed_shell(shell.cfs_faces, *model);
    if (!converted) {
      if (converted.error().empty()) vantorel::fuzz::fail("an empty refusal", input);
      continue;
    }
    check(*converted, input);
  }
  for (const auto& [id, oriented] : model->table<e::OrientedShellHolder>()) {
    if (budget-- == 0) break;
    auto converted = load::oriented_shell_to_compressed(oriented, *model);
    if (converted) check(*converted, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_shell) { return vantorel::fuzz::run(argc, argv, "step_shell", one); }
