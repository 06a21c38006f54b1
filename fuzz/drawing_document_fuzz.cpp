// The drawing file reader, the drawing record readers and the update patch
// merge under mutated texts.
//
// Each input is read as a drawing file from its text and from the Value it
// parses to; the Value is also read as each single record, and applied as an
// update patch to every record of a fixed drawing, as the update operations
// do (write the record, merge, read back). Checks:
//   * reading never throws; a refusal is one non-empty sentence;
//   * text and Value reading agree unless a key repeats (a Value keeps the
//     last of a repeated key);
//   * write(read(x)) is a fixed point and reads back to the same record;
//   * a refused patch leaves the stored drawing as it was; an accepted one
//     gives a record whose written form reads back equal;
//   * every scale text or number in the input reads to a value in range or
//     to one of the scale sentences.
#include <cstdio>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/drawing/edit/edit_routines.hpp"
#include "core/drawing/records/drawing_document.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace json = vantorel::base::json;
namespace drawing = vantorel::core::drawing;
using drawing::DrawingDocument;

long g_documents = 0;
long g_records = 0;
long g_patches = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

template <class T>
void check_written(const T& record, std::span<const std::uint8_t> input) {
  const std::string text = json::to_text(record);
  auto again = json::from_text<T>(text);
  if (!again) vantorel::fuzz::fail("written text is refused: " + again.error().text() + "\n" + text, input);
  expect(again.value() == record, "record changed on reading back\n" + text, input);
  expect(json::to_text(again.value()) == text, "text changed on a second pass\n" + text, input);
}

void check_document(const DrawingDocument& doc, std::span<const std::uint8_t> input) {
  const std::string text = DrawingDocument::write_json(doc);
  auto again = DrawingDocument::deserialize(text);
  if (!again) vantorel::fuzz::fail("written drawing is refused: " + again.error().text() + "\n" + text, input);
  expect(again.value() == doc, "drawing changed on reading back", input);
  expect(DrawingDocument::write_json(again.value()) == text, "drawing text changed on a second pass", input);
}

// One record read from a Value: a sentence, or a record that writes and
// reads back.
template <class T>
void check_record(const vantorel::base::Result<T, std::string>& r, std::span<const std::uint8_t> input) {
  if (!r) {
    expect(r.error().rfind("invalid ", 0) == 0, "record refusal without its place: " + r.error(), input);
    return;
  }
  ++g_records;
  check_written(r.value(), input);
}

const DrawingDocument& stored_drawing() {
  static const DrawingDocument doc = [] {
    auto r = drawing::read_drawing_file("stored.vtdrw", R"({"source":{"model":"m.vtasm","kind":"assembly"},
      "sheet":{"scale":"1:2"},"titleBlock":{"title":"T","company":"C"},
      "views":[{"id":"v1","orientation":"front"},{"id":"v2","type":"section","parent":"v1","plane":{"point":[0,0]}}],
      "dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["b0:e1"],"tolerance":{"type":"fit","fit":"H7"}}],
      "annotations":[{"id":"n1","type":"datum","view":"v1","refs":["b0:e2"],"text":"A"}],
      "sheets":[{"id":"s1"},{"id":"s2","size":"A4"}]})");
    if (!r) std::abort();
    return std::move(r).value();
  }();
  return doc;
}

// An update of one record: written, merged, read back, and put in place only
// when every step succeeded.
template <class T>
void update(std::vector<T>& list, std::size_t i, const json::Value& patch,
            const std::function<vantorel::base::Result<T, std::string>(const json::Value&)>& read,
            std::span<const std::uint8_t> input) {
  json::Value target = json::to_value(list[i]);
  if (!drawing::apply_patch(target, patch, list[i].id)) return;
  auto back = read(target);
  if (!back) return;
  ++g_patches;
  check_written(back.value(), input);
  expect(back.value().id == list[i].id, "a patch changed an id", input);
  list[i] = std::move(back).value();
}

void patch_everything(const json::Value& patch, std::span<const std::uint8_t> input) {
  const DrawingDocument& stored = stored_drawing();
  DrawingDocument doc = stored;
  for (std::size_t i = 0; i < doc.views.size(); ++i) {
    update<drawing::View>(doc.views, i, patch, [](const json::Value& v) { return drawing::View::from_json_value(v, "view"); }, input);
  }
  update<drawing::Dimension>(doc.dimensions, 0, patch, drawing::Dimension::from_json_value, input);
  update<drawing::Annotation>(doc.annotations, 0, patch, drawing::Annotation::from_json_value, input);
  update<drawing::Sheet>(doc.sheets, 1, patch, drawing::Sheet::from_json_value, input);

  json::Value sheet = drawing::SheetDef::to_json_value(doc.sheet);
  if (drawing::apply_patch(sheet, patch, std::nullopt)) {
    if (auto back = drawing::SheetDef::from_json_value(sheet)) doc.sheet = back.value();
  }
  json::Value block = drawing::TitleBlock::to_json_value(doc.title_block);
  if (drawing::apply_patch(block, patch, std::nullopt)) {
    if (auto back = drawing::TitleBlock::from_json_value(block)) doc.title_block = back.value();
  }
  check_document(doc, input);
  // The stored drawing itself is never touched by an update's copy.
  expect(DrawingDocument::write_json(stored) == DrawingDocument::write_json(stored_drawing()), "stored drawing changed",
         input);

  DrawingDocument removal = stored;
  DrawingDocument::remove_views(removal, drawing::DrawingDocument::views_on_sheet(removal, "s1"));
  DrawingDocument::remove_sheet_annotations(removal.annotations, "s1", "s1");
  expect(removal.views.empty() && removal.dimensions.empty() && removal.annotations.empty(),
         "removing the first sheet's views left some behind", input);
}

// Whether some object of the text holds a key twice (a Value keeps only the
// last, so text and Value may then read differently).
class RepeatedKeys final : public json::Visitor {
 public:
  explicit RepeatedKeys(bool& found) : found_(found) {}
  std::string expecting() const override { return "any value"; }
  void visit_bool(bool) override {}
  void visit_u64(std::uint64_t) override {}
  void visit_i64(std::int64_t) override {}
  void visit_f64(double) override {}
  void visit_str(std::string_view) override {}
  void visit_unit() override {}
  void visit_seq(json::SeqAccess& s) override {
    while (s.next_element([&](json::Deserializer& d) {
      RepeatedKeys inner(found_);
      d.any(inner);
    })) {
    }
  }
  void visit_map(json::MapAccess& m) override {
    std::set<std::string, std::less<>> keys;
    while (m.next_key([&](std::string_view k) {
      if (!keys.emplace(k).second) found_ = true;
    })) {
      m.next_value([&](json::Deserializer& d) {
        RepeatedKeys inner(found_);
        d.any(inner);
      });
    }
  }

 private:
  bool& found_;
};

bool has_repeated_keys(std::string_view text) {
  bool found = false;
  (void)json::internal::read_text(text, [&](json::Deserializer& d) {
    RepeatedKeys v(found);
    d.any(v);
  });
  return found;
}

// Every string and number of the input as a scale.
void check_scales(const json::Value& v, std::span<const std::uint8_t> input, int depth = 0) {
  if (depth > 8) return;
  if (v.is_string() || v.is_number()) {
    auto r = drawing::parse_scale(v);
    if (r) {
      expect(r.value() > 0.0 && r.value() <= drawing::kMaxScale, "scale out of range accepted", input);
    } else {
      const std::string& e = r.error();
      expect(e.rfind("bad scale '", 0) == 0 || e.rfind("scale must be positive (got ", 0) == 0,
             "unexpected scale refusal: " + e, input);
    }
  } else if (v.is_array()) {
    for (const json::Value& e : v.as_array()) check_scales(e, input, depth + 1);
  } else if (v.is_object()) {
    for (const json::Member& m : v.as_object()) check_scales(m.value, input, depth + 1);
  }
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());

  auto file = drawing::read_drawing_file("fuzz.vtdrw", text);
  if (!file) expect(!file.error().message.empty(), "refusal without its sentence", input);
  auto from_text = DrawingDocument::deserialize(text);
  if (from_text) {
    ++g_documents;
    check_document(from_text.value(), input);
  }

  auto value = json::parse(text);
  if (!value) return;
  auto from_value = json::from_value<DrawingDocument>(value.value());
  if (from_value) {
    check_document(from_value.value(), input);
    if (from_text) expect(from_text.value() == from_value.value(), "text and Value read different drawings", input);
  }
  if (from_text && !from_value) vantorel::fuzz::fail("Value refused what its text reads", input);
  if (!from_text && from_value && !has_repeated_keys(text)) {
    vantorel::fuzz::fail("text refused what its Value reads: " + from_text.error().text(), input);
  }

  const json::Value& v = value.value();
  check_record(drawing::View::from_json_value(v, "view"), input);
  check_record(drawing::Dimension::from_json_value(v), input);
  check_record(drawing::Annotation::from_json_value(v), input);
  check_record(drawing::Sheet::from_json_value(v), input);
  check_record(drawing::SheetDef::from_json_value(v), input);
  check_record(drawing::TitleBlock::from_json_value(v), input);
  if (const json::Value* views = v.find("views"); views != nullptr && views->is_array()) {
    for (const json::Value& e : views->as_array()) check_record(drawing::View::from_json_value(e, "views[0]"), input);
  }
  if (v.is_object()) patch_everything(v, input);
  check_scales(v, input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(drawing_document) {
  const int code = vantorel::fuzz::run(argc, argv, "drawing_document", one);
  std::fprintf(stderr, "drawing_document: %ld drawings, %ld single records, %ld patches read\n", g_documents,
               g_records, g_patches);
  return code;
}
