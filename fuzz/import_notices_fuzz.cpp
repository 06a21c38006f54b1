// The list of shells an import converts and its hidden-body notices, over
// STEP product structures generated from the input's bytes: closed and open
// shells with faces and oriented faces, oriented shells, solids with and
// without voids, surface models, presentation layers, styled items and
// INVISIBILITY lists, every reference free to dangle, to point at the wrong
// kind of entity, to repeat, or to be a value reference (@n) that no rule
// follows.
//
// Checks for every model: the roots come in ascending, distinct shell ids
// of the shell table, with voids of the oriented-shell table, and no root is
// another root's void shell; the work items are the roots in their order,
// all of them unless exactly one hidden-body notice says how many were left
// out ("all_hidden_imported" keeps all); without INVISIBILITY there is no
// such notice.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/import/work_items.hpp"
#include "kernel/io/load/step_load.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace e = vantorel::kernel::io::entities;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

// Id ranges: shells 1–8, faces 101–108, oriented faces 111–114, oriented
// shells 21–26, solids 31–36, surface models 41–42, layers 51–52, styled
// items 61–62, invisibilities 71–73.
std::string any_ref(Input& in) {
  static constexpr std::uint64_t kIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 101, 102, 103, 111, 112,
                                           21, 22, 23, 24, 31, 32, 33, 41, 51, 52, 61, 62, 999};
  const std::uint64_t id = kIds[in.below(std::size(kIds))];
  return (in.byte() < 16 ? "@" : "#") + std::to_string(id);
}

std::string ref_in(Input& in, std::uint64_t first, std::uint64_t count) {
  if (in.byte() < 20) return any_ref(in);
  return "#" + std::to_string(first + in.below(count));
}

std::string list_of(Input& in, std::size_t most, std::uint64_t first, std::uint64_t count) {
  std::string out = "(";
  for (std::size_t k = 0, n = in.below(most + 1); k < n; ++k) out += (k ? "," : "") + ref_in(in, first, count);
  return out + ")";
}

std::string generated_model(Input& in) {
  std::string body;
  const auto add = [&](std::uint64_t id, const std::string& record) {
    body += "#" + std::to_string(id) + "=" + record + ";";
  };
  for (std::uint64_t s = 1; s <= 8; ++s)
    if (in.byte() < 220)
      add(s, std::string(in.flag() ? "OPEN_SHELL" : "CLOSED_SHELL") + "(''," + list_of(in, 3, 101, 14) + ")");
  for (std::uint64_t f = 111; f <= 114; ++f)
    if (in.flag()) add(f, "ORIENTED_FACE('',*," + ref_in(in, 101, 8) + ",.F.)");
  for (std::uint64_t o = 21; o <= 26; ++o)
    if (in.byte() < 180)
      add(o, std::string(in.flag() ? "ORIENTED_OPEN_SHELL" : "ORIENTED_CLOSED_SHELL") + "('',*," +
                 ref_in(in, 1, 9) + ",.F.)");
  for (std::uint64_t s = 31; s <= 36; ++s) {
    const std::uint8_t kind = in.byte();
    if (kind < 90) add(s, "MANIFOLD_SOLID_BREP(''," + ref_in(in, 1, 9) + ")");
    else if (kind < 200) add(s, "BREP_WITH_VOIDS(''," + ref_in(in, 1, 9) + "," + list_of(in, 3, 21, 7) + ")");
  }
  for (std::uint64_t m = 41; m <= 42; ++m)
    if (in.flag()) add(m, "SHELL_BASED_SURFACE_MODEL(''," + list_of(in, 3, 1, 26) + ")");
  for (std::uint64_t l = 51; l <= 52; ++l)
    if (in.flag()) add(l, "PRESENTATION_LAYER_ASSIGNMENT('L',''," + list_of(in, 4, 1, 40) + ")");
  for (std::uint64_t s = 61; s <= 62; ++s)
    if (in.flag()) add(s, "STYLED_ITEM('',(#90)," + ref_in(in, 1, 40) + ")");
  for (std::uint64_t v = 71; v <= 73; ++v)
    if (in.byte() < 160) add(v, "INVISIBILITY(" + list_of(in, 4, 1, 62) + ")");
  // Now and then every shell at once, so that all of them may be hidden.
  if (in.byte() > 230) add(74, "INVISIBILITY((#1,#2,#3,#4,#5,#6,#7,#8))");
  return "ISO-10303-21;HEADER;ENDSEC;DATA;" + body + "ENDSEC;END-ISO-10303-21;";
}

std::string hidden_text(std::size_t h) {
  return std::to_string(h) + (h == 1 ? " body" : " bodies") + " hidden in the source file " +
         (h == 1 ? "was" : "were") + " not imported";
}

void check(const vantorel::kernel::io::load::LoadedStepModel& model, std::span<const std::uint8_t> input) {
  const std::vector<adapter::ShellRoot> roots = adapter::find_shell_roots(model);
  const auto& shells = model.table<e::ShellHolder>();
  const auto& oriented = model.table<e::OrientedShellHolder>();
  std::set<std::uint64_t> void_shells;
  for (std::size_t k = 0; k < roots.size(); ++k) {
    const adapter::ShellRoot& r = roots[k];
    if (k != 0 && !(roots[k - 1].shell_id < r.shell_id)) fail("roots out of order", input);
    if (!shells.contains(r.shell_id) || &shells.at(r.shell_id) != r.shell) fail("a root off the table", input);
    for (const adapter::ShellVoid& v : r.voids) {
      if (!oriented.contains(v.id) || &oriented.at(v.id) != v.oriented) fail("a void off the table", input);
      const auto* element = v.oriented->shell_element.as_ref();
      if (element == nullptr || element->number == r.shell_id) fail("a void that is no other shell", input);
      void_shells.insert(element->number);
    }
  }
  for (const adapter::ShellRoot& r : roots)
    if (void_shells.contains(r.shell_id)) fail("a void shell is also a root", input);

  const adapter::ImportNotices notices = adapter::build_import_notices(model);
  std::size_t next = 0;
  for (const adapter::ShellRoot& item : notices.items) {
    while (next < roots.size() && roots[next].shell_id != item.shell_id) ++next;
    if (next == roots.size() || roots[next].voids.size() != item.voids.size())
      fail("a work item that is no root, or out of order", input);
    ++next;
  }
  const std::size_t left_out = roots.size() - notices.items.size();
  std::size_t hidden_notices = 0;
  for (const vantorel::kernel::meshing::ImportIssue& issue : notices.issues) {
    if (issue.subject) fail("a file notice with a subject", input);
    if (issue.code == "hidden_bodies") {
      ++hidden_notices;
      if (issue.warning || issue.message != hidden_text(left_out)) fail("a wrong hidden-body count", input);
    } else if (issue.code == "all_hidden_imported") {
      ++hidden_notices;
      if (left_out != 0 || !issue.warning) fail("all hidden but some left out", input);
    } else {
      fail("an unexpected notice: " + issue.code, input);
    }
  }
  if (hidden_notices > 1) fail("more than one hidden-body notice", input);
  if (hidden_notices == 0 && left_out != 0) fail("items left out without a notice", input);
  if (hidden_notices != 0 && model.invisibility_lists.empty()) fail("a hidden notice without INVISIBILITY", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(import_notices) {
  return vantorel::fuzz::run(argc, argv, "import_notices", [](std::span<const std::uint8_t> input) {
    Input in(input);
    auto model = vantorel::kernel::io::load::load_step_model(generated_model(in));
    if (!model) fail("a generated model did not load", input);
    check(*model, input);
  });
}
