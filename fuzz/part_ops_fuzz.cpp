// Operation lists read from JSON text and applied to a fixture part: the
// input bytes are the text of one list (or of one operation).
//
// Checks: every operation is read or refused with a sentence; an applied
// operation that fails leaves the document exactly as it was; a document
// after a successful operation writes and reads back equal; a strict batch
// either fails naming an operation position inside the list or agrees with
// the operations applied one by one.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/ops/op.hpp"
#include "core/regen/ops/op_batch.hpp"
#include "core/regen/ops/part_ops.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace part = vantorel::core::part;
namespace regen = vantorel::core::regen;

// The parts refer to one another so that an edit can touch something in use: d is computed from w,
// and so is dimension d1, whose "w * 4" gives 40, the length of l1. The rollback names A, with a
// suppressed box and an unnamed sphere after it, and one constraint has no id.
constexpr std::string_view kFixture = R"({"schema":"vantorel.part/1","name":"Plate",
  "parameters":[{"name":"w","value":10},{"name":"d","value":"w / 2","unit":"mm"}],
  "features":[{"id":"s1","name":"Sketch 1","type":"sketch","plane":{"base":"XY"},
               "entities":[{"type":"line","id":"l1","start":[0,0],"end":[40,0]},
                           {"type":"line","id":"l2","start":[40,0],"end":[40,20]},
                           {"type":"line","id":"l3","start":[40,20],"end":[0,20]},
                           {"type":"line","id":"l4","start":[0,20],"end":[0,0]}],
               "constraints":[{"id":"k1","type":"coincident","refs":["l1.end","l2.start"]},
                              {"type":"horizontal","refs":["l1"]}],
               "dimensions":[{"id":"d1","type":"distance","refs":["l1.start","l1.end"],"value":"w * 4"}]},
              {"id":"A","name":"Box 1","type":"box","size":["w",1,1]},
              {"id":"B","name":"Box 2","type":"box","size":[1,"d",1],"suppressed":true},
              {"id":"C","type":"sphere","radius":3}],
  "rollback":"A",
  "references":[{"id":"ref1","name":"Trace","image":{"dataUrl":"data:image/png;base64,iVBORw0K"},
                 "plane":{"base":"XY","offset":"w"},"placement":{"origin":[0,0],"width":100,"rotation":0},
                 "calibration":{"p1":[0,0],"p2":[50,0],"distance":50}}],
  "material":"steel_1018",
  "appearance":{"finish":"satin"},
  "bodyStyles":{"b0":{"appearance":{"color":"#ff0000"},
                      "faces":[{"faces":{"ids":[1,2]},"appearance":{"color":"#00ff00"}},
                               {"faces":{"surface":"plane"},"appearance":{"opacity":0.5}}]}}})";

// Parsed once, on the first call, and shared by all inputs, so callers copy it before editing.
// kFixture has to remain a text that both reads accept, since their values are taken straight
// away.
const part::PartDocument& fixture() {
  static const part::PartDocument document = [] {
    auto value = json::parse(kFixture);
    auto read = part::read_part_document(value.value());
    return std::move(read).value();
  }();
  return document;
}

// Goes through the JSON value rather than its text, so it covers the record's conversion to a
// value and back, not the writing of text.
void check_reads_back(const part::PartDocument& document, std::span<const std::uint8_t> input) {
  auto again = part::read_part_document(part::to_json_value(document));
  if (!again) vantorel::fuzz::fail("an edited document does not read back: " + again.error(), input);
  if (!(again.value() == document)) vantorel::fuzz::fail("an edited document reads back different", input);
}

void one(std::span<const std::uint8_t> input) {
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  if (!parsed) return;
  std::vector<json::Value> ops;
  // An array that starts with a string is taken as one operation, not as a list, and so is an
  // empty array. Thus [{...}, {...}] gives two operations, while ["x", 1] and [] give one each,
  // and ops is never empty.
  if (parsed.value().is_array() && !parsed.value().as_array().empty() && !parsed.value().as_array()[0].is_string()) {
    ops = parsed.value().as_array();
  } else {
    ops.push_back(parsed.value());
  }

  part::PartDocument document = fixture();
  for (const json::Value& element : ops) {
    auto op = regen::read_op(element);
    if (!op) {
      if (op.error().empty()) vantorel::fuzz::fail("an empty refusal of an operation", input);
      // An operation that cannot be read is skipped and the later ones still run, on the document
      // as the earlier ones left it.
      continue;
    }
    // A full copy taken before every operation, because apply_part_op edits the document in place
    // and a refusal must be compared with the state just before it.
    const part::PartDocument before = document;
    auto applied = regen::apply_part_op(document, op.value());
    if (!applied) {
      if (applied.error().empty()) vantorel::fuzz::fail("an empty refusal of an applied operation", input);
      if (!(document == before)) vantorel::fuzz::fail("a refused operation changed the document", input);
      continue;
    }
    check_reads_back(document, input);
  }

  // Starts again from the untouched fixture and takes the raw JSON elements, including those the
  // loop above could not read.
  auto strict = regen::apply_part_op_list(fixture(), ops, true);
  if (!strict) {
    // The position must be present and count from zero within ops: for three operations 0 to 2
    // pass, and 3 is reported.
    if (!strict.error().op_index || *strict.error().op_index >= ops.size())
      vantorel::fuzz::fail("a strict batch failed outside its list", input);
    // After a failed batch there is nothing to compare, since the loop above carried on past its
    // refusals and may have applied later operations.
    return;
  }
  if (!(strict.value().document == document)) vantorel::fuzz::fail("a strict batch differs from its steps", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(part_ops) { return vantorel::fuzz::run(argc, argv, "part_ops", one); }
