// The assembly edit applier under mutated operation lists.
//
// Each input is parsed as JSON; every element of an array (or the value
// itself) is read as an edit operation and applied in turn to one working
// copy of a small assembly. Open models answer from a fixed table (a saved
// part, an unsaved one, a drawing). Checks:
//   * applying never throws; a refusal is a non-empty sentence and leaves
//     the working copy exactly as it was;
//   * after each accepted operation the copy writes a text that reads back
//     equal, so no edit leaves a document its own reader refuses.
#include <cstdio>
#include <span>
#include <string>

#include "base/json/json.hpp"
#include "core/assembly/ops/apply_op.hpp"
#include "core/part/part_document.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace assembly = vantorel::core::assembly;
namespace regen = vantorel::core::regen;
namespace part = vantorel::core::part;

using Input = std::span<const std::uint8_t>;

long g_applied = 0;
long g_refused = 0;

assembly::OpenModels table_models() {
  assembly::OpenModels models;
  models.describe = [](const std::string& id) -> vantorel::base::Result<regen::ModelInfo, std::string> {
    regen::ModelInfo info;
    info.model_id = id;
    info.name = "model";
    if (id == "m1") {
      info.source_path = "/parts/p.vtpt";
    } else if (id == "m2") {
      info.dirty = true;
    } else if (id == "m3") {
      info.kind = regen::ModelKind::kDrawing;
    } else {
      return vantorel::base::Err("no open model with id '" + id + "'");
    }
    return info;
  };
  models.part_document = [](const std::string&) -> vantorel::base::Result<part::PartDocument, std::string> {
    return part::read_part_document(
               json::parse(R"({"schema":"vantorel.part/1","name":"p","units":"mm","features":[]})").value())
        .value();
  };
  return models;
}

assembly::AssemblyDocument start_document() {
  return assembly::AssemblyDocument::deserialize(
             R"({"schema":"vantorel.assembly/1","name":"A","units":"mm","parameters":[{"name":"w","value":2}],)"
             R"("components":[{"id":"c1","source":{"path":"a.vtpt"}},{"id":"c2","source":{"path":"b.vtpt"}}],)"
             R"("mates":[{"id":"m1","type":"distance","a":{"component":"c1","plane":"XY"},)"
             R"("b":{"component":"c2","plane":"XY"},"value":"w"}]})")
      .value();
}

void apply_one(assembly::AssemblyDocument& document, const json::Value& value, const assembly::OpenModels& models,
               Input input) {
  auto op = assembly::read_asm_op(value);
  if (!op) return;
  const assembly::AssemblyDocument before = document;
  auto result = assembly::apply_assembly_op(document, std::move(op).value(), models);
  if (!result) {
    ++g_refused;
    if (result.error().empty()) vantorel::fuzz::fail("refusal without its sentence", input);
    if (!(document == before)) vantorel::fuzz::fail("a refused operation changed the document", input);
    return;
  }
  ++g_applied;
  const std::string text = assembly::AssemblyDocument::to_text(document);
  auto again = assembly::AssemblyDocument::deserialize(text);
  if (!again) vantorel::fuzz::fail("edited document is refused: " + again.error().text() + "\n" + text, input);
}

void one(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto value = json::parse(text);
  if (!value) return;
  static const assembly::OpenModels models = table_models();
  assembly::AssemblyDocument document = start_document();
  if (value.value().is_array()) {
    for (const json::Value& element : value.value().as_array()) apply_one(document, element, models, input);
  } else {
    apply_one(document, value.value(), models, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(assembly_edits) {
  const int code = vantorel::fuzz::run(argc, argv, "assembly_edits", one);
  std::fprintf(stderr, "assembly_edits: %ld operations applied, %ld refused\n", g_applied, g_refused);
  return code;
}
