// The assembly document readers and the assembly edit operation reader under
// mutated texts.
//
// Each input is read as an assembly document from its text and from the
// Value it parses to, and as one edit operation (the whole Value, and each
// element when it is an array). Checks:
//   * reading never throws; a refusal is one non-empty sentence, and a
//     Value refusal carries no position;
//   * text and Value reading agree: what the text reads, the Value reads
//     equal; what the Value reads, the Value's own text (each key once)
//     reads equal;
//   * write(read(x)) reads back to an equal document and writes again
//     unchanged; an operation's text reads back to an equal operation.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/assembly/ops/asm_op.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace assembly = vantorel::core::assembly;

using Input = std::span<const std::uint8_t>;

void check_written(const assembly::AssemblyDocument& document, Input input) {
  const std::string text = assembly::AssemblyDocument::to_text(document);
  auto again = assembly::AssemblyDocument::deserialize(text);
  if (!again) vantorel::fuzz::fail("written text is refused: " + again.error().text() + "\n" + text, input);
  // NaN never equals itself; text never yields one, so equality must hold.
  if (!(again.value() == document)) vantorel::fuzz::fail("document changed on reading back\n" + text, input);
  const std::string rewritten = assembly::AssemblyDocument::to_text(again.value());
  if (rewritten != text) vantorel::fuzz::fail("text changed on a second pass\n" + text + "\n" + rewritten, input);
}

long g_documents = 0;
long g_ops = 0;

void check_op(const json::Value& value, Input input) {
  auto op = assembly::read_asm_op(value);
  if (!op) {
    if (op.error().empty()) vantorel::fuzz::fail("operation refusal without its sentence", input);
    return;
  }
  ++g_ops;
  const std::string text = assembly::asm_op_to_text(op.value());
  auto parsed = json::parse(text);
  if (!parsed) vantorel::fuzz::fail("operation text does not parse\n" + text, input);
  auto again = assembly::read_asm_op(parsed.value());
  if (!again) vantorel::fuzz::fail("operation text is refused: " + again.error() + "\n" + text, input);
  if (assembly::asm_op_to_text(again.value()) != text) {
    vantorel::fuzz::fail("operation text changed on a second pass\n" + text, input);
  }
}

void one(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());

  auto from_text = assembly::AssemblyDocument::deserialize(text);
  if (from_text) {
    ++g_documents;
    check_written(from_text.value(), input);
  } else if (from_text.error().message.empty()) {
    vantorel::fuzz::fail("refusal without its sentence", input);
  }

  auto value = json::parse(text);
  if (!value) return;
  auto from_value = assembly::AssemblyDocument::from_value(value.value());
  if (from_value) {
    check_written(from_value.value(), input);
    // A Value keeps the last of a repeated key, so the text may refuse what
    // its Value reads (any repeat, not only one that the text reaches); the
    // Value's own text holds each key once and must read the same.
    auto unique_keys = assembly::AssemblyDocument::deserialize(json::to_text(value.value()));
    if (!unique_keys || !(unique_keys.value() == from_value.value())) {
      vantorel::fuzz::fail("the text of a Value does not read as the Value does", input);
    }
    if (from_text && !(from_text.value() == from_value.value())) {
      vantorel::fuzz::fail("text and Value read different documents", input);
    }
  } else {
    if (from_text) vantorel::fuzz::fail("Value refused what its text reads: " + from_value.error().message, input);
    if (from_value.error().message.empty()) vantorel::fuzz::fail("Value refusal without its sentence", input);
    if (from_value.error().has_position()) vantorel::fuzz::fail("a Value refusal with a position", input);
  }

  check_op(value.value(), input);
  if (value.value().is_array()) {
    for (const json::Value& element : value.value().as_array()) check_op(element, input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(assembly_document) {
  const int code = vantorel::fuzz::run(argc, argv, "assembly_document", one);
  std::fprintf(stderr, "assembly_document: %ld inputs read as documents, %ld operations read\n", g_documents,
               g_ops);
  return code;
}
