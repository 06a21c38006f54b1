// Drawing edit batches under mutated operation lists, applied to one drawing
// of a real holed block through the store.
//
// Each input is parsed as JSON: an array is a batch, anything else a batch of
// that one value; its last byte's low bit makes it a dry run. Checks:
//   * the batch never throws; a refusal is an error with a sentence;
//   * a refused batch, a dry run and a batch that changed nothing leave the
//     document, the revision and both histories exactly as they were;
//   * a committed batch raises the revision by one, adds one undo step (at
//     most 100 kept), empties the redo list and stores the state's document
//     less its measured dimension values;
//   * the result writes as JSON that reads back.
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>

#include "base/json/json.hpp"
#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/store/part_opening.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace json = vantorel::base::json;
namespace doc = vantorel::core::document;
namespace drawing = vantorel::core::drawing;

long g_committed = 0;
long g_refused = 0;
long g_unchanged = 0;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

struct Fixture {
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  std::string drawing;
  Fixture() {
    const char* part =
        R"({"schema":"vantorel.part/1","name":"block","features":[)"
        R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":40,"height":30}]},)"
        R"({"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
        R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[[20,15]],"kind":"simple","diameter":10,"through":true}]})";
    auto id = doc::open_part_file(*store, vantorel::core::part::read_part_document(json::parse(part).value()).value(),
                                  std::nullopt, true, {}, std::nullopt);
    if (!id) std::abort();
    doc::NewDrawingRequest request;
    request.source = id.value();
    auto made = doc::new_drawing(*store, request);
    if (!made) std::abort();
    drawing = made.value().model_id;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Seen {
  drawing::DrawingDocument document;
  std::uint64_t revision = 0;
  std::size_t undo = 0;
  std::size_t redo = 0;
  std::optional<drawing::DrawingDocument> last_undo;
};

Seen seen(const doc::OpenDrawing& d) {
  std::shared_lock lock(d.document_lock);
  return {d.document, d.revision, d.undo.size(), d.redo.size(),
          d.undo.empty() ? std::nullopt : std::optional(d.undo.back())};
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto value = json::parse(text);
  if (!value) return;
  std::vector<json::Value> ops;
  if (value.value().is_array()) ops = value.value().as_array();
  else ops.push_back(value.value());
  const bool dry_run = !input.empty() && (input.back() & 1) != 0;

  Fixture& f = fixture();
  const auto entry = f.store->find_drawing(f.drawing).value();
  const Seen before = seen(*entry);
  auto r = doc::apply_drawing_operations(*f.store, f.drawing, ops, dry_run);
  const Seen after = seen(*entry);
  if (!r) {
    ++g_refused;
    expect(!r.error().message.empty(), "refusal without its sentence", input);
    expect(after.document == before.document && after.revision == before.revision && after.undo == before.undo &&
               after.redo == before.redo,
           "a refused batch changed the drawing: " + r.error().message, input);
    return;
  }
  expect(json::parse(doc::drawing_batch_json(r.value())).has_value(), "the result does not read back", input);
  expect(r.value().applied == ops.size(), "applied is not the batch's length", input);
  if (!r.value().committed) {
    ++g_unchanged;
    expect(after.document == before.document && after.revision == before.revision && after.undo == before.undo,
           "an uncommitted batch changed the drawing", input);
    return;
  }
  ++g_committed;
  expect(!dry_run, "a dry run committed", input);
  expect(after.revision == before.revision + 1, "a commit did not raise the revision by one", input);
  expect(after.redo == 0 && after.undo == std::min<std::size_t>(before.undo + 1, 100), "histories after a commit", input);
  expect(after.last_undo == before.document, "the undo step is not the previous document", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(drawing_batch) {
  const int code = vantorel::fuzz::run(argc, argv, "drawing_batch", one);
  std::fprintf(stderr, "drawing_batch: %ld committed, %ld unchanged or dry, %ld refused\n", g_committed, g_unchanged,
               g_refused);
  return code;
}
