// Fixed-seed mutations of small STEP files through the load and the
// assembly layout: decoding, parsing, every DATA section filed into tables,
// then the product structure laid out. A refusal must be a sentence; a
// loaded model must lay out with bounded lists whose lookups agree with the
// stored placements. Every few inputs also gets a generated product
// structure of its own (cycles, deep chains, dangling references, a wide
// fan-out) built from its bytes.
#include <string>

#include "fuzz/harness.hpp"
#include "kernel/io/load/step_layout.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/step_parser.hpp"

namespace {

using namespace vantorel::kernel::io;

std::string ref(std::uint64_t n) { return "#" + std::to_string(n); }

// Product definitions #1000 … and occurrences between them chosen by the
// input's bytes: parents may be any definition (cycles), missing ones
// (dangling) or a value reference; the part's shell is #10.
std::string generated_structure(std::span<const std::uint8_t> input) {
  std::string body =
      "#10=CLOSED_SHELL('',());#11=MANIFOLD_SOLID_BREP('',#10);"
      "#12=SHAPE_REPRESENTATION('',(#11),#2);#13=PRODUCT_DEFINITION_SHAPE('','',#1000);"
      "#14=SHAPE_DEFINITION_REPRESENTATION(#13,#12);";
  const std::size_t definitions = 1 + (input.empty() ? 0 : input[0] % 24);
  for (std::size_t d = 0; d < definitions; ++d) {
    body += ref(1000 + d) + "=PRODUCT_DEFINITION('','',#90,#91);";
  }
  std::uint64_t occurrence = 5000;
  for (std::size_t i = 1; i + 1 < input.size() && occurrence < 5120; i += 2) {
    const std::uint64_t child = 1000 + input[i] % definitions;
    const std::uint8_t p = input[i + 1];
    const std::string parent = p < 8     ? "@" + std::to_string(1000 + p)
                               : p < 16  ? ref(4000 + p)
                                         : ref(1000 + p % definitions);
    // A run of 8 occurrences of one pair makes a wide fan-out.
    const int repeat = p == 255 ? 8 : 1;
    for (int k = 0; k < repeat; ++k) {
      body += ref(occurrence++) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('','',''," + parent + "," +
              ref(child) + ",$);";
    }
  }
  return "ISO-10303-21;HEADER;ENDSEC;DATA;" + body + "ENDSEC;END-ISO-10303-21;";
}

void check_layout(const load::LoadedStepModel& model, std::span<const std::uint8_t> input) {
  const load::StepAssemblyLayout layout = load::layout_step_assembly(model);
  for (const auto& [id, list] : layout.placements) {
    if (list == nullptr || list->size() > load::kMaxPlacementsPerList) {
      vantorel::fuzz::fail("a placement list beyond the cap", input);
    }
    if (layout.placements_of(id).size() != list->size()) {
      vantorel::fuzz::fail("placements_of disagrees with the stored list", input);
    }
    if (list->size() != 1 && !layout.is_transformed(id)) {
      vantorel::fuzz::fail("several placements but not transformed", input);
    }
  }
  for (const auto& [id, scale] : layout.scales) {
    if (!(scale > 0.0) || scale == 1.0) vantorel::fuzz::fail("a recorded scale of 1 or less", input);
  }
}

// The load files instances batch by batch while it parses; it must give what
// filing the whole parse at once gives. With `pad`, 5000 short instances
// before the input's first instance make its instances cross batches.
void check_batches_agree(std::string text, bool pad, std::span<const std::uint8_t> input) {
  if (pad) {
    const std::size_t data = text.find("DATA;");
    if (data == std::string::npos) return;
    std::string filler;
    for (int i = 0; i < 5000; ++i) filler += "#9000000000000000000=A(" + std::to_string(i) + ");";
    text.insert(data + 5, filler);
  }
  auto batched = load::load_step_model(text, nullptr);
  auto whole = load::parse_step_text(load::decode_step_bytes(text));
  if (batched.has_value() != (whole && !whole->data_sections.empty())) {
    vantorel::fuzz::fail("the batched load and the whole parse disagree on refusing", input);
  }
  if (!batched) {
    if (!whole && !(batched.error() == whole.error())) {
      vantorel::fuzz::fail("the batched load refuses with another error", input);
    }
    return;
  }
  const load::LoadedStepModel at_once = load::build_step_model(whole->data_sections, nullptr);
  if (!(batched->entity_failures == at_once.entity_failures) ||
      batched->unsupported_instances().size() != at_once.unsupported_instances().size() ||
      batched->next_id != at_once.next_id ||
      batched->table<entities::CartesianPointHolder>().size() !=
          at_once.table<entities::CartesianPointHolder>().size()) {
    vantorel::fuzz::fail("the batched load filed other tables than the whole parse", input);
  }
}

void one(std::span<const std::uint8_t> input) {
  if (input.size() % 8 == 1 || input.size() % 8 == 2) {
    check_batches_agree(std::string(reinterpret_cast<const char*>(input.data()), input.size()),
                        input.size() % 8 == 2, input);
  }
  auto loaded =
      load::load_step_model(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()),
                            nullptr);  // refused instances are tallied, not written out
  if (!loaded) {
    if (load::describe_step_parse_error(loaded.error()).empty()) {
      vantorel::fuzz::fail("empty load refusal", input);
    }
  } else {
    for (const auto& [name, failure] : loaded->entity_failures) {
      if (failure.count == 0 || failure.message.empty() || !failure.first_id) {
        vantorel::fuzz::fail("a failure entry without its first instance", input);
      }
    }
    check_layout(*loaded, input);
  }
  if (input.size() % 4 == 0) {
    auto generated = load::load_step_model(generated_structure(input), nullptr);
    if (!generated) vantorel::fuzz::fail("a generated structure did not load", input);
    check_layout(*generated, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_load) { return vantorel::fuzz::run(argc, argv, "step_load", one); }
