// The boolean's decisions on its coarser decision meshes against those on
// the reference meshes, over the inputs of the loops that run booleans.
//
// The boolean meshes its operands only to decide (which faces cross, the
// polylines that seed the exact crossing curves, inside or outside, the
// ladder's volume check), and makes those meshes coarser than the display
// rules where the decision is meant to stay the same: chord grids without
// the display rows, ruled grids for cylinders cut square, and a coarse
// chord for operands whose faces keep apart. This loop runs each listed
// loop twice over the same inputs (its corpus, then the same fixed-seed
// mutations), once as the kernel runs and once with every decision mesh the
// reference one (solid::set_reference_decision_meshes), watching every
// boolean the loop makes. The two lists of answers must agree call by call:
// a refusal on both sides with the same kind and advice (the sentence may
// name another failing phase), or a body on both sides with the same
// shells, face, edge and vertex counts, faces per surface kind, rung and
// validity, and volumes within kVolumeTolerance of each other. The one
// exception is the ladder's rule against rungs too slow to try, which reads
// the work the meshes cost: where the two ladders skipped different rungs,
// a body has no counterpart to compare with (such calls are counted in the
// summary). A
// listed loop that makes no boolean over its corpus and mutations is a
// fault too: it would compare nothing.
//
// Options: --iterations N (mutations of each loop), --seconds T (a time
// budget for the run on the decision meshes; the reference run then takes
// exactly the mutations it got through, at its own pace, many times
// slower), --seed S, --timeout T, and, after --loop <name> (one listed loop
// only), --input FILE or --corpus DIR.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/geometry/domain_projection.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace api = vantorel::kernel::api;
namespace topology = vantorel::kernel::topology;
using vantorel::fuzz::Bytes;

// The loops whose every input may reach the kernel's boolean: solid_feature
// merges its tools into a block, body_edit drills its block and edits faces
// with tools. The other loops that reach the kernel make none (modeling,
// edit_faces, shell_voids, pattern, interference_check, ...), or one for a
// fixture they build once (selectors, drawing_batch), which only the first
// of the two runs would see.
// body_edit's inputs cost more and mostly make the same drilled block, so
// it runs a quarter of the mutations.
struct Listed {
  std::string_view name;
  std::uint64_t share;  // the mutations it runs: --iterations / share
};
constexpr Listed kLoops[] = {{"solid_feature", 1}, {"body_edit", 4}};

// Relative volume difference two answers may show. A boolean whose
// operands cross takes its crossing curves' leaders from the meshes'
// crossing polylines, so coarser meshes move its stored curves within their
// tolerance, and a body measured by its own meshes with them (a ring turned
// about a slanted axis across a block's corner came out 1.6e-6 apart, a
// loft's sides crossing a block 4.8e-5). Measured by their surfaces, the
// same bodies agree to 7e-9, and five new seeds' 300 mutations each to 7.3e-7
// (a block united with a loft from a rectangle to a circle), while
// body_edit's 1300 booleans of 3000 mutations agree to the bit. A chord too
// coarse for crossing faces moved a volume by 1.6e-5.
constexpr double kVolumeTolerance = 1e-6;

struct Observation {
  Bytes input;
  std::string answer;  // everything but the volume, as text
  double volume = 0.0;
  // A refusal's text without the ladder's note on the rungs it skipped.
  std::optional<std::string> refusal;
  // What a refusal tells its user to do: its kind and hint.
  std::optional<std::string> advice;
  std::uint64_t skipped = 0;  // rungs the ladder skipped for time
};

// The ladder skips a rung that its cost rule predicts too slow, from the
// work the rungs before it spent: on the reference meshes, many times
// larger, it skips rungs that it tries on the decision meshes. Its refusal
// then says so in a note, which this removes.
std::string without_skip_note(std::string text) {
  const std::size_t at = text.find(" (tried ");
  const std::string_view end = "on shapes this size)";
  const std::size_t to = at == std::string::npos ? at : text.find(end, at);
  if (to != std::string::npos) text.erase(at, to + end.size() - at);
  return text;
}

std::mutex g_mutex;
std::vector<Observation>* g_record = nullptr;

std::string describe(const adapter::BooleanCall& call) {
  std::string out(api::boolean_label(call.kind));
  if (!call.result) {
    const adapter::KernelError& e = call.result.error();
    return out + " refused (kind " + std::to_string(static_cast<int>(e.kind)) + "): " + e.message +
           (e.hint ? " | " + *e.hint : std::string());
  }
  const auto solid = adapter::solid_from_shape(*call.result);
  if (!solid) return out + " answered a shape that is no solid";
  const topology::Solid& s = **solid;
  const adapter::testing::ShapeCounts counts = adapter::testing::shape_counts(s);
  out += " shells " + std::to_string(s.boundaries().size()) + " faces " + std::to_string(counts.faces) + " edges " +
         std::to_string(counts.edges) + " vertices " + std::to_string(counts.vertices) + " kinds";
  for (const auto& [kind, n] : counts.kinds) out += " " + kind + ":" + std::to_string(n);
  out += call.ladder ? " rung " + std::to_string(call.ladder->tried + call.ladder->skipped) +
                           (call.ladder->stalled ? " stalled" : "")
                     : " no ladder";
  out += adapter::validity_check(s, {}).valid ? " valid" : " invalid";
  return out;
}

double volume_of(const adapter::BooleanCall& call) {
  if (!call.result) return 0.0;
  const auto mass = adapter::mass_properties_operation(*call.result);
  return mass ? mass->volume : std::nan("");
}

void observe(const adapter::BooleanCall& call) {
  Observation o;
  const std::span<const std::uint8_t> input = vantorel::fuzz::current_input();
  o.input.assign(input.begin(), input.end());
  o.answer = describe(call);
  o.volume = volume_of(call);
  if (!call.result) {
    const adapter::KernelError& e = call.result.error();
    o.refusal = without_skip_note(e.message) + " | " + e.hint.value_or("");
    o.advice = "kind " + std::to_string(static_cast<int>(e.kind)) + " | " + e.hint.value_or("");
  }
  o.skipped = call.ladder ? call.ladder->skipped : 0;
  const std::lock_guard lock(g_mutex);
  if (g_record) g_record->push_back(std::move(o));
}

std::vector<Observation> run_loop(std::string_view loop, bool reference, std::vector<std::string> args) {
  std::vector<Observation> record;
  {
    const std::lock_guard lock(g_mutex);
    g_record = &record;
  }
  vantorel::kernel::solid::set_reference_decision_meshes(reference);
  args.insert(args.begin(), std::string(loop));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = vantorel::fuzz::find_loop(loop)(static_cast<int>(args.size()), argv.data());
  vantorel::kernel::solid::set_reference_decision_meshes(false);
  {
    const std::lock_guard lock(g_mutex);
    g_record = nullptr;
  }
  if (code != 0) {
    std::fprintf(stderr, "decision_meshes: the loop %.*s ended with %d\n", static_cast<int>(loop.size()),
                 loop.data(), code);
    std::exit(code);
  }
  return record;
}

double relative_difference(double a, double b) {
  if (a == b) return 0.0;
  if (!std::isfinite(a) || !std::isfinite(b)) return INFINITY;
  return std::abs(a - b) / std::max({std::abs(a), std::abs(b), 1e-300});
}

// What the comparisons of all listed loops add up to.
struct Summary {
  double difference = 0.0;  // the largest relative volume difference, where and on which input
  std::string where;
  Bytes input;
  std::size_t skipped_apart = 0;  // booleans whose two ladders skipped different rungs
  std::size_t worded_apart = 0;   // refusals alike but for the phase their sentences name
};

void compare(std::string_view loop, const std::vector<Observation>& coarse,
             const std::vector<Observation>& reference, Summary& summary) {
  const std::string name(loop);
  for (std::size_t i = 0; i < std::min(coarse.size(), reference.size()); ++i) {
    const Observation& c = coarse[i];
    const Observation& r = reference[i];
    if (c.input != r.input)
      vantorel::fuzz::fail(name + ": boolean " + std::to_string(i) + " came from another input in the reference run",
                           c.input);
    const double d = relative_difference(c.volume, r.volume);
    char volumes[128];
    std::snprintf(volumes, sizeof volumes, " (volumes %.17g and %.17g)", c.volume, r.volume);
    if (c.refusal && r.refusal) {
      // Two refusals agree when they give their user the same kind and the
      // same advice. Their sentences name the phase in which the last rung
      // tried failed, which depends on the meshes that rung read: two
      // blocks touching face to face fail in the sewing on the decision
      // meshes and in the face division on the reference ones.
      if (c.skipped != r.skipped) ++summary.skipped_apart;
      if (*c.advice != *r.advice) {
        std::fprintf(stderr, "%s: boolean %zu is refused with other advice on the reference meshes:\n"
                     "  decision meshes:  %s\n  reference meshes: %s\n",
                     name.c_str(), i, c.answer.c_str(), r.answer.c_str());
        vantorel::fuzz::fail(name + ": a refusal's advice depends on its decision meshes", c.input);
      }
      if (*c.refusal != *r.refusal) ++summary.worded_apart;
      continue;
    }
    if (c.skipped != r.skipped) {
      // The two ladders walked different rungs for time alone: a body on
      // one side came from a rung the other did not try, so there is
      // nothing to compare it with.
      ++summary.skipped_apart;
      std::printf("decision_meshes: %s boolean %zu walked other rungs on the reference meshes for time: %s | %s\n",
                  name.c_str(), i, c.answer.c_str(), r.answer.c_str());
      continue;
    }
    if (c.answer != r.answer || !(d <= kVolumeTolerance)) {
      std::fprintf(stderr, "%s: boolean %zu answers differently on the decision meshes and the reference ones:\n"
                   "  decision meshes:  %s, volume %.17g\n  reference meshes: %s, volume %.17g\n",
                   name.c_str(), i, c.answer.c_str(), c.volume, r.answer.c_str(), r.volume);
      vantorel::fuzz::fail(name + ": a boolean's answer depends on its decision meshes" + volumes, c.input);
    }
    if (d > summary.difference) {
      summary.difference = d;
      summary.where = name + " boolean " + std::to_string(i) + ": " + c.answer + volumes;
      summary.input = c.input;
    }
  }
  if (coarse.size() != reference.size()) {
    const std::size_t at = std::min(coarse.size(), reference.size());
    const Bytes& input = at < coarse.size() ? coarse[at].input : reference[at].input;
    vantorel::fuzz::fail(name + ": " + std::to_string(coarse.size()) + " booleans on the decision meshes, " +
                             std::to_string(reference.size()) + " on the reference ones",
                         input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(decision_meshes) {
  std::vector<std::string> passed;  // the options every loop takes as they are
  std::uint64_t iterations = 1000;  // the harness's own default
  std::string seconds;              // the decision meshes' time budget, if any
  bool one_input = false;
  std::vector<Listed> loops(std::begin(kLoops), std::end(kLoops));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--seconds") {
      seconds = argv[i + 1];
      continue;
    }
    if (flag == "--iterations") {
      iterations = std::strtoull(argv[i + 1], nullptr, 10);
      continue;
    }
    if (flag == "--loop") {
      const std::string_view wanted = argv[i + 1];
      const auto found = std::find_if(std::begin(kLoops), std::end(kLoops),
                                      [&](const Listed& l) { return l.name == wanted; });
      if (found == std::end(kLoops)) {
        std::fprintf(stderr, "decision_meshes: '%s' is not a loop it compares\n", argv[i + 1]);
        return 2;
      }
      loops = {Listed{found->name, 1}};
      continue;
    }
    if ((flag == "--input" || flag == "--corpus") && loops.size() != 1) {
      std::fprintf(stderr, "decision_meshes: %s needs a --loop before it\n", argv[i]);
      return 2;
    }
    if (flag != "--seed" && flag != "--timeout" && flag != "--input" && flag != "--corpus") {
      std::fprintf(stderr, "decision_meshes: option %s is not one it takes\n", argv[i]);
      return 2;
    }
    one_input |= flag == "--input";
    passed.emplace_back(argv[i]);
    passed.emplace_back(argv[i + 1]);
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "option %s has no value\n", argv[argc - 1]);
    return 2;
  }
  adapter::set_boolean_observer(observe);
  Summary summary;
  std::size_t calls = 0;
  for (const Listed& loop : loops) {
    std::vector<std::string> first = passed;
    first.insert(first.end(), {"--iterations", std::to_string(iterations / loop.share)});
    if (!seconds.empty()) first.insert(first.end(), {"--seconds", seconds});
    const std::vector<Observation> coarse = run_loop(loop.name, false, first);
    // The reference meshes see exactly the mutations the decision meshes
    // saw, however many the time budget allowed.
    std::vector<std::string> again = passed;
    again.insert(again.end(), {"--iterations", std::to_string(vantorel::fuzz::last_run_mutations())});
    const std::vector<Observation> reference = run_loop(loop.name, true, again);
    compare(loop.name, coarse, reference, summary);
    calls += coarse.size();
    if (coarse.empty() && !one_input) {
      std::fprintf(stderr, "decision_meshes: the loop %.*s made no boolean, so nothing was compared\n",
                   static_cast<int>(loop.name.size()), loop.name.data());
      return 1;
    }
    std::printf("decision_meshes: %.*s made %zu booleans, each answered alike\n",
                static_cast<int>(loop.name.size()), loop.name.data(), coarse.size());
    std::fflush(stdout);
  }
  adapter::set_boolean_observer({});
  std::printf("decision_meshes: %zu booleans compared; largest relative volume difference %.3g", calls,
              summary.difference);
  if (summary.difference > 0) {
    std::printf(" at %s, input", summary.where.c_str());
    for (std::uint8_t b : summary.input) std::printf(" %02x", b);
  }
  std::printf("\n");
  if (summary.worded_apart > 0)
    std::printf("decision_meshes: %zu refusals gave the same advice in other words on the reference meshes\n",
                summary.worded_apart);
  if (summary.skipped_apart > 0)
    std::printf("decision_meshes: %zu of them skipped other rungs for time on the reference meshes\n",
                summary.skipped_apart);
  return 0;
}
