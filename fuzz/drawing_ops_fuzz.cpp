// Drawing edit operations and the drawing validation under mutated
// operation lists.
//
// Each input is parsed as JSON: an array is a batch of operations, anything
// else one operation. Every operation that reads is applied, in order, to
// each of two fixture drawings (one without sheet records, one with three
// sheets and records of every kind). Checks:
//   * reading and applying never throw; a refusal is one non-empty sentence;
//   * a refused operation leaves the drawing's written text unchanged;
//   * an accepted one leaves a drawing that writes and reads back equal;
//   * validation of every intermediate drawing answers, never throws;
//   * the input read as a drawing file is validated too (mutated documents).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/drawing/edit/drawing_op.hpp"
#include "core/drawing/edit/validation.hpp"
#include "core/drawing/records/drawing_document.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace drawing = vantorel::core::drawing;
using drawing::DrawingDocument;

long g_applied = 0;
long g_refused = 0;
long g_invalid = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

DrawingDocument fixture(std::string_view text) {
  auto r = drawing::read_drawing_file("fixture.vtdrw", text);
  if (!r) std::abort();
  return std::move(r).value();
}

const DrawingDocument& plain_drawing() {
  static const DrawingDocument d = fixture(R"({"source":{"model":"p.vtpart"},
    "views":[{"id":"v1","orientation":"front"},{"id":"v2","type":"detail","parent":"v1","center":[0,0],"radius":4}],
    "dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["b0:e1"]}]})");
  return d;
}

const DrawingDocument& sheeted_drawing() {
  static const DrawingDocument d = fixture(R"({"source":{"model":"a.vtasm","kind":"assembly"},
    "sheet":{"scale":"1:2","projection":"third-angle"},"titleBlock":{"title":"T","company":"C"},
    "sheets":[{"id":"s1"},{"id":"s2","size":"A4"},{"id":"s3","orientation":"portrait"}],
    "views":[{"id":"v1","orientation":"front"},{"id":"v2","orientation":"top","sheet":"s2"},
             {"id":"v3","type":"section","parent":"v1","plane":{"point":[0,0]},"sheet":"s3"}],
    "dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["b0:e1"]},
                  {"id":"d3","view":"v3","kind":"ordinate","axis":"y","refs":["b0:e1","b0:e2"]}],
    "annotations":[{"id":"n1","type":"datum","view":"v1","refs":["b0:e2"],"text":"A"},
                   {"id":"n2","type":"fcf","dimension":"d1","characteristic":"position","tolerance":0.1},
                   {"id":"n3","type":"note","text":"free","sheet":"s2"},{"id":"n4","type":"bom_table"}]})");
  return d;
}

void apply_all(DrawingDocument d, const std::vector<drawing::DrawingOp>& ops, std::span<const std::uint8_t> input) {
  for (const drawing::DrawingOp& op : ops) {
    const std::string before = DrawingDocument::write_json(d);
    const drawing::OpAnswer answer = DrawingDocument::apply_op(d, op);
    const std::string after = DrawingDocument::write_json(d);
    if (!answer) {
      ++g_refused;
      expect(!answer.error().empty(), "refusal without its sentence", input);
      expect(after == before, "a refused operation changed the drawing: " + answer.error(), input);
      continue;
    }
    ++g_applied;
    auto again = DrawingDocument::deserialize(after);
    if (!again) vantorel::fuzz::fail("applied drawing is refused: " + again.error().text() + "\n" + after, input);
    expect(again.value() == d, "applied drawing changed on reading back\n" + after, input);
    if (DrawingDocument::validate(d)) ++g_invalid;
  }
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (auto file = drawing::read_drawing_file("fuzz.vtdrw", text)) {
    const auto fault = DrawingDocument::validate(file.value());
    expect(!fault || !fault->empty(), "validation fault without its sentence", input);
  }
  auto value = json::parse(text);
  if (!value) return;
  std::vector<drawing::DrawingOp> ops;
  const auto read_one = [&](const json::Value& v) {
    auto op = drawing::read_drawing_op(v);
    if (!op) {
      expect(!op.error().empty(), "operation refusal without its sentence", input);
      return;
    }
    ops.push_back(std::move(op).value());
  };
  if (value.value().is_array()) {
    for (const json::Value& v : value.value().as_array()) read_one(v);
  } else {
    read_one(value.value());
  }
  apply_all(plain_drawing(), ops, input);
  apply_all(sheeted_drawing(), ops, input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(drawing_ops) {
  const int code = vantorel::fuzz::run(argc, argv, "drawing_ops", one);
  std::fprintf(stderr, "drawing_ops: %ld operations applied (%ld leaving an invalid drawing), %ld refused\n",
               g_applied, g_invalid, g_refused);
  return code;
}
