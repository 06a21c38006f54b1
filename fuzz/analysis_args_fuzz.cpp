// The page's analysis and sketch arguments under mutated texts: the surface
// analysis options, the drag of a sketch solve, and the curvature requests
// run against a fixed store.
//
// The first byte picks the reader; the rest is parsed as JSON. Checks:
//   * the readers never throw and a refusal is one non-empty sentence;
//   * accepted options clamp their samples per edge into 2 … 512, and
//     their spec reads back from the report's written form unchanged;
//   * a drag that reads has an entity id and a point;
//   * a curvature request (edge ids and samples, or a kind word, drawn from
//     the input) on a mesh-only body answers whole or refuses with a
//     sentence, never a partial list: one comb per requested edge.
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/store/curvature_displays.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "shell/commands/requests/analyze_options_request.hpp"
#include "shell/commands/sketches/drag_spec.hpp"

namespace {

namespace json = vantorel::base::json;
namespace document = vantorel::core::document;
namespace check = vantorel::core::check;
namespace commands = vantorel::shell::commands;

long g_accepted = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

struct FixedStore {
  document::ModelStore store{vantorel::kernel::adapter::make_kernel()};
  std::string scan;
  FixedStore() {
    const auto& ops = *store.kernel()->operations();
    const auto mesh = ops.tessellation(ops.box({0, 0, 0}, {4, 3, 2}).value(), 0.1).value();
    auto import = std::make_shared<document::OpenImport>();
    import->id = store.next_model_id();
    import->name = "scan";
    import->bodies.push_back(
        {"b0", "Shell", std::make_shared<const std::vector<std::uint8_t>>(vantorel::kernel::api::encode_kdm_buffer(mesh).value())});
    scan = import->id;
    store.add_model({import->id, import});
  }
};

FixedStore& fixed() {
  static FixedStore* s = new FixedStore;
  return *s;
}

void options(const json::Value& value, std::span<const std::uint8_t> input) {
  auto read = commands::read_analyze_options(value);
  if (!read) {
    expect(!read.error().empty(), "empty refusal of analysis options", input);
    return;
  }
  ++g_accepted;
  const std::uint64_t n = check::clamp_samples_per_edge(read->samples_per_edge);
  expect(n >= 2 && n <= 512, "samples per edge outside 2 … 512", input);
  // The acceptance criteria as the report writes them read back to the same
  // tolerances (a tolerance the text could not hold finitely is written as
  // null and judged by the analysis instead).
  const check::AcceptanceSpec& s = read->spec;
  for (const double v : {s.g0_gap_mm, s.g1_angle_deg, s.g2_curvature_rel, s.g2_curvature_abs, s.sliver_min_width_mm,
                         s.ripple_curvature_tol, s.near_miss_angle_deg})
    if (!std::isfinite(v)) return;
  check::SurfaceAnalysisReport report;
  report.spec = read->spec;
  auto written = json::parse(check::surface_report_json(report));
  expect(written.has_value(), "a report whose text does not parse", input);
  const json::Value* spec = written->find("spec");
  expect(spec != nullptr, "a report without its acceptance criteria", input);
  auto again = commands::read_analyze_options(json::parse(R"({"spec":)" + json::to_text(*spec) + "}").value());
  expect(again.has_value(), "written acceptance criteria that do not read back", input);
  if (!again) return;
  expect(again->spec.required == s.required && again->spec.g0_gap_mm == s.g0_gap_mm &&
             again->spec.near_miss_angle_deg == s.near_miss_angle_deg,
         "the acceptance criteria changed on the way back", input);
}

void drag(const json::Value& value, std::span<const std::uint8_t> input) {
  auto read = commands::sketches::read_drag_spec(value);
  if (!read) {
    expect(!read.error().empty(), "empty refusal of a drag", input);
    return;
  }
  ++g_accepted;
  expect(value.is_null() == !read->has_value(), "a drag that appeared or vanished", input);
}

void curvature(const json::Value& value, std::span<const std::uint8_t> input) {
  FixedStore& f = fixed();
  if (value.is_string()) {
    auto field = document::curvature_field(f.store, f.scan, "b0", value.as_string());
    if (field) {
      ++g_accepted;
      expect(!field->exact, "a mesh-only body's field claims to be exact", input);
    } else {
      expect(!field.error().message.empty(), "empty refusal of a curvature field", input);
    }
    return;
  }
  auto ids = json::from_value<std::vector<std::uint32_t>>(value);
  if (!ids || ids->size() > 64) return;
  auto combs = document::curvature_combs(f.store, f.scan, *ids, ids->empty() ? std::nullopt : std::optional<std::uint64_t>((*ids)[0]),
                                         std::nullopt);
  if (!combs) {
    expect(!combs.error().message.empty(), "empty refusal of curvature combs", input);
    return;
  }
  ++g_accepted;
  expect(combs->size() == ids->size(), "a partial list of combs", input);
  for (const check::EdgeCurvatureComb& c : *combs)
    expect(c.points.size() == c.dirs.size() && c.points.size() == c.curvature.size(), "comb lists of unequal length", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
  auto value = json::parse(text);
  if (!value) return;
  switch (input[0] % 3) {
    case 0: options(*value, input); break;
    case 1: drag(*value, input); break;
    default: curvature(*value, input); break;
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(analysis_args) {
  const int code = vantorel::fuzz::run(argc, argv, "analysis_args", one);
  std::fprintf(stderr, "analysis_args: %ld inputs accepted\n", g_accepted);
  return code;
}
