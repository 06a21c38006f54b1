// Sketches handed to the sketch solve and edit commands, under mutation.
//
// Checks for every input that parses as JSON:
//   * the reader refuses only with one of its two sentences;
//   * an accepted sketch writes, in the bare form and as a sketch feature,
//     texts that read back to an equal sketch (and the same feature id) and
//     write again to the same bytes.
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/part/features/feature.hpp"
#include "core/part/sketch/sketch_command.hpp"
#include "core/part/values/writing.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace part = vantorel::core::part;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Reads `text` back and checks it gives `expected` and writes to `text`.
void expect_fixed_point(const std::string& text, const part::SketchCommandSketch& expected,
                        bool as_feature, std::span<const std::uint8_t> input) {
  auto value = json::parse(text);
  if (!value)
    vantorel::fuzz::fail("written text does not parse: " + value.error().text() + "\n" + text,
                         input);
  auto again = part::read_sketch_command(value.value());
  if (!again)
    vantorel::fuzz::fail("written sketch is refused: " + again.error() + "\n" + text, input);
  if (!(again.value().sketch == expected.sketch))
    vantorel::fuzz::fail("sketch changed on reading back\n" + text, input);
  if (as_feature && again.value().feature_id != expected.feature_id.value_or(std::string())) {
    vantorel::fuzz::fail("feature id changed on reading back\n" + text, input);
  }
  const std::string rewritten =
      as_feature
          ? part::to_compact_text(part::Feature{again.value().feature_id.value_or(std::string()),
                                                {},
                                                false,
                                                std::move(again.value().sketch)})
          : part::to_compact_text(again.value().sketch);
  if (rewritten != text)
    vantorel::fuzz::fail("text changed on a second pass\n" + text + "\n" + rewritten, input);
}

void one(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto value = json::parse(text);
  if (!value) return;
  auto read = part::read_sketch_command(value.value());
  if (!read) {
    const std::string& message = read.error();
    if (!starts_with(message, "invalid sketch: ") &&
        !starts_with(message, "expected a sketch feature, got a ")) {
      vantorel::fuzz::fail("refusal without its sentence: " + message, data);
    }
    return;
  }
  const part::SketchCommandSketch& sketch = read.value();
  expect_fixed_point(part::to_compact_text(sketch.sketch), sketch, false, data);
  const part::Feature feature{sketch.feature_id.value_or("s1"), {}, false, sketch.sketch};
  part::SketchCommandSketch as_feature{feature.id, sketch.sketch};
  expect_fixed_point(part::to_compact_text(feature), as_feature, true, data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(sketch_command) { return vantorel::fuzz::run(argc, argv, "sketch_command", one); }
