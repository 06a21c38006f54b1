// The part document and feature readers under mutated texts.
//
// Each input is read as a part document from its text, from the Value it
// parses to, and as a single feature. Checks:
//   * reading never throws; a refusal is one non-empty sentence;
//   * text and Value reading agree (the same document, or both refuse)
//     unless a key repeats: a Value keeps only the last of a repeated key;
//   * an accepted record holds no non-finite number (text never yields one);
//   * write(read(x)) is a fixed point in the compact form, the record read
//     back is equal, and the pretty and sorted pretty forms read back equal;
//   * reading the text with the buffered forms collected as copies has the
//     same outcome, refusal position included.
#include <cstdio>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/non_finite.hpp"
#include "core/part/part_document.hpp"
#include "core/part/values/writing.hpp"
#include "fuzz/copied_buffers.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace part = vantorel::core::part;

template <class T>
void check_written(const T& record, std::span<const std::uint8_t> input) {
  const std::string text = part::to_compact_text(record);
  auto again = json::from_text<T>(text);
  if (!again)
    vantorel::fuzz::fail("written text is refused: " + again.error().text() + "\n" + text, input);
  if (!(again.value() == record))
    vantorel::fuzz::fail("record changed on reading back\n" + text, input);
  const std::string rewritten = part::to_compact_text(again.value());
  if (rewritten != text)
    vantorel::fuzz::fail("text changed on a second pass\n" + text + "\n" + rewritten, input);
  for (const std::string& form :
       {part::to_pretty_text(record), part::to_sorted_pretty_text(record)}) {
    auto read = json::from_text<T>(form);
    if (!read || !(read.value() == record))
      vantorel::fuzz::fail("pretty form does not read back\n" + form, input);
  }
}

// Whether some object of a text that reads as JSON holds a key twice (also
// where a refusal of an untagged enum hides the "duplicate field").
bool repeats_a_key(std::string_view text) {
  class Keys final : public json::Visitor {
   public:
    std::string expecting() const override { return "any value"; }
    void visit_bool(bool) override {}
    void visit_u64(std::uint64_t) override {}
    void visit_i64(std::int64_t) override {}
    void visit_f64(double) override {}
    void visit_str(std::string_view) override {}
    void visit_unit() override {}
    void visit_seq(json::SeqAccess& s) override {
      while (s.next_element([&](json::Deserializer& d) { d.any(*this); })) {
      }
    }
    void visit_map(json::MapAccess& m) override {
      std::set<std::string, std::less<>> keys;
      while (m.next_key([&](std::string_view k) { repeated |= !keys.emplace(k).second; })) {
        m.next_value([&](json::Deserializer& d) { d.any(*this); });
      }
    }
    bool repeated = false;
  } keys;
  json::internal::read_text(text, [&](json::Deserializer& d) { d.any(keys); });
  return keys.repeated;
}

void check_refusal(const json::Error& error, std::span<const std::uint8_t> input) {
  if (error.message.empty()) vantorel::fuzz::fail("refusal without its sentence", input);
}

// Documents and features read, shown at the end so that a corpus that
// stopped reading is noticed.
long g_accepted = 0;
long g_features = 0;

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());

  auto from_text = json::from_text<part::PartDocument>(text);
  auto copied = vantorel::fuzz::from_text_copying<part::PartDocument>(text);
  if (from_text ? !copied || !(copied.value() == from_text.value())
                : copied || !(copied.error() == from_text.error())) {
    vantorel::fuzz::fail("the buffered forms read their views otherwise than copies", input);
  }
  if (from_text) {
    ++g_accepted;
    if (auto path = part::find_non_finite_number(from_text.value())) {
      vantorel::fuzz::fail("a read document holds a non-finite number at " + *path, input);
    }
    check_written(from_text.value(), input);
  } else {
    check_refusal(from_text.error(), input);
  }

  auto value = json::parse(text);
  if (!value) return;
  auto from_value = json::from_value<part::PartDocument>(value.value());
  if (from_value) {
    check_written(from_value.value(), input);
    // A Value holds each key once; the text reader also accepts what it
    // accepts unless a key repeats.
    if (!from_text && !repeats_a_key(text)) {
      vantorel::fuzz::fail("text refused what its Value reads: " + from_text.error().text(), input);
    }
    if (from_text && !(from_text.value() == from_value.value()) && !repeats_a_key(text)) {
      vantorel::fuzz::fail("text and Value read different documents", input);
    }
  } else {
    if (from_text)
      vantorel::fuzz::fail("Value refused what its text reads: " + from_value.error().message,
                           input);
    check_refusal(from_value.error(), input);
    if (from_value.error().has_position())
      vantorel::fuzz::fail("a Value refusal with a position", input);
  }

  // The whole input, and each element of a features array alone, as the
  // edit operations read a feature.
  if (auto whole = part::read_feature(value.value())) {
    ++g_features;
    check_written(whole.value(), input);
    auto text_feature = json::from_text<part::Feature>(text);
    if (text_feature && !(text_feature.value() == whole.value()) && !repeats_a_key(text)) {
      vantorel::fuzz::fail("text and Value read different features", input);
    }
  }
  if (const json::Value* features = value.value().find("features");
      features != nullptr && features->is_array()) {
    for (const json::Value& f : features->as_array()) {
      auto feature = part::read_feature(f);
      if (feature) {
        ++g_features;
        check_written(feature.value(), input);
      } else if (feature.error().empty()) {
        vantorel::fuzz::fail("feature refusal without its sentence", input);
      }
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(part_document) {
  const int code = vantorel::fuzz::run(argc, argv, "part_document", one);
  std::fprintf(stderr, "part_document: %ld inputs read as documents, %ld features read\n",
               g_accepted, g_features);
  return code;
}
