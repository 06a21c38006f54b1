/*
 * Tests the opening of parts, mostly against the real kernel: by regeneration, from a fitting
 * cache, from one of another document and from one that holds another solid. The helpers build
 * small documents and their cache blobs; a test opens them in a store and reads the outcome from
 * the store's operation registry. SlowKernel wraps the real kernel so that a test can hold a
 * background regeneration, release it or make it yield a longer body. Part state is read under the
 * state lock, since a background thread may be replacing the result. Other tests cover the model
 * lookup, the length of the histories, the match tolerances and a throwing kernel.
 */
#include "core/document/store/part_opening.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <shared_mutex>
#include <span>
#include <thread>

#include "base/codec/deflate.hpp"
#include "base/json/json.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;
using operation::ErrorCode;

// One kernel for all tests, made on the first call and kept to the end of the process, so
// references to its operations stay valid.
std::shared_ptr<const api::Kernel> real_kernel() {
  static const auto kernel = kernel::adapter::make_kernel();
  return kernel;
}

// A block of 20 by 10 by 5, volume 1000. Another name gives the same geometry under a different
// document, which is enough to make a cache stale.
part::PartDocument document(const std::string& name = "p") {
  const std::string text = R"({"schema":"vantorel.part/1","name":")" + name + R"(","features":[)"
                           R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
                           R"({"id":"e1","type":"extrude","sketch":"s1","distance":5}]})";
  // Saved files hold documents as validation left them (names filled in),
  // which is what opening compares its geometry cache against.
  part::PartDocument doc = part::read_part_document(base::json::parse(text).value()).value();
  EXPECT_TRUE(part::PartDocument::validate(doc));
  return doc;
}

// The real kernel, its extrusions slowed down and counted, so that a test
// can act while a regeneration runs.
struct SlowOps : api::ForwardingOperations {
  explicit SlowOps(const api::KernelOperations& inner) : api::ForwardingOperations(inner) {}
  mutable std::atomic<int> extrusions{0};
  std::atomic<bool> hold{false};  // extrusions wait while set (or until cancelled)
  std::atomic<bool> longer{false};  // extrusions go twice as far
  // Holds the caller while hold is set. The checkpoint lets a cancelled regeneration leave by its
  // exception; without it, closing a part would take effect only after the wait had run out.
  void slow() const {
    ++extrusions;
    // The limit of 20 seconds keeps a failed test from hanging and lies below the 30 seconds the
    // tests allow an operation to end.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hold.load() && std::chrono::steady_clock::now() < give_up) {
      kernel::cancel_checkpoint();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Held up together with extrude and sketch_profile, so that the hold works whichever of them the
  // regeneration calls.
  api::KernelResult<api::ShapeHandle> extrude_profile(const api::PlanarProfile& p, double s, double e,
                                                      double d) const override {
    slow();
    return inner_.extrude_profile(p, s, longer.load() ? 2 * e : e, d);
  }
  api::KernelResult<api::ShapeHandle> extrude(const api::ShapeHandle& b, const api::Vector3& v) const override {
    slow();
    // Scaling all three components doubles the length and keeps the direction.
    return inner_.extrude(b, longer.load() ? api::Vector3(2 * v.x, 2 * v.y, 2 * v.z) : v);
  }
  api::KernelResult<api::ShapeHandle> sketch_profile(const api::PlanarProfile& p) const override {
    slow();
    return inner_.sketch_profile(p);
  }
};
struct SlowKernel : api::Kernel {
  // The wrapped operations are held by reference; the shared real kernel outlives every
  // SlowKernel.
  SlowKernel() : ops(*real_kernel()->operations()) {}
  SlowOps ops;
  // Must be the real kernel's name: the opening passes it to the cache reader, while cache_of
  // writes its key with the kernel's own name. Under another name no cache would fit and no
  // background work would start.
  std::string_view name() const override { return real_kernel()->name(); }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b, double t) const override {
    return real_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return &ops; }
  void release() const override { real_kernel()->release(); }
  void release_at_rest() const override { real_kernel()->release_at_rest(); }
};

// Regenerates with the real kernel and not the slowed one, so hold and longer have no effect on
// what the cache contains. The key is formed from the kernel name, the document and an empty set
// of part files, which suits openings without a path or embedded files.
GeometryCacheBlob cache_of(const part::PartDocument& doc) {
  const regen::PartFiles none;
  const auto& ops = *real_kernel()->operations();
  const auto result = regen::regenerate_part(ops, doc, {}, none);
  return write_geometry_cache(ops, part_geometry_cache_key(api::kKernelName, doc, none), result).value();
}

// Places one model of each kind in a store and checks what each lookup answers, then drives the
// histories of the part past their limits.
TEST(ModelStore, FindCloseAndHistories) {
  ModelStore store(real_kernel());
  const std::string part_id = open_part_file(store, document(), std::nullopt, false, {}, std::nullopt).value();
  EXPECT_EQ(part_id, "m1");
  auto import = std::make_shared<OpenImport>();
  const std::string import_id = store.next_model_id();
  store.add_model({import_id, import});
  const std::string drawing_id = store.next_model_id();
  store.add_model({drawing_id, std::make_shared<OpenDrawing>()});
  const std::string assembly_id = store.next_model_id();
  store.add_model({assembly_id, std::make_shared<OpenAssembly>()});

  ASSERT_TRUE(store.find_part(part_id).has_value());
  struct Row {
    std::string id;
    ErrorCode code;
    std::string message;
    std::optional<std::string> hint;
  };
  // The hint is part of the expectation: each wrong kind points to its own tools, while an unknown
  // id has no hint at all.
  const Row rows[] = {
      {import_id, ErrorCode::kBadRequest, "model '" + import_id + "' is an imported file, not an editable part",
       "use new_part to start a parametric part"},
      {drawing_id, ErrorCode::kBadRequest, "model '" + drawing_id + "' is a drawing, not a part",
       "use get_drawing / apply_drawing_operations for drawings"},
      {assembly_id, ErrorCode::kBadRequest, "model '" + assembly_id + "' is an assembly, not a part",
       "use get_assembly / apply_assembly_operations for assemblies"},
      {"m99", ErrorCode::kNotFound, "no open model with id 'm99'", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto found = store.find_part(row.id);
    ASSERT_FALSE(found.has_value()) << row.id;
    EXPECT_EQ(found.error().code, row.code);
    EXPECT_EQ(found.error().message, row.message);
    EXPECT_EQ(found.error().hint, row.hint);
  }
  EXPECT_TRUE(store.find_assembly(assembly_id).has_value());
  // find_assembly does not tell the other kinds apart, so a part and a drawing get the same
  // answer.
  for (const std::string& id : {part_id, drawing_id}) {
    const auto found = store.find_assembly(id);
    ASSERT_FALSE(found.has_value()) << id;
    EXPECT_EQ(found.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(found.error().message, "model '" + id + "' is not an assembly");
    EXPECT_EQ(found.error().hint, "use new_assembly to start one, or open a .vtasm file");
  }
  EXPECT_EQ(store.find_assembly("m99").error().message, "no open model with id 'm99'");
  EXPECT_EQ(store.find_assembly("m99").error().code, ErrorCode::kNotFound);
  EXPECT_TRUE(store.close_model(import_id).has_value());
  // Closing again finds nothing, which shows that the first call removed the model.
  EXPECT_EQ(store.close_model(import_id).error().message, "no open model with id '" + import_id + "'");

  // Commits keep the last 16 results; edits keep 100 undo steps.
  auto part = store.find_part(part_id).value();
  // commit and push_undo are called with the state lock held, just as the background job calls
  // commit.
  std::unique_lock lock(part->state_lock());
  PartState& s = part->state();
  const ResultHandle result = s.result;
  // Opening gave revision 1, so 17 commits lead to 18. Of the 18 results the last 16 remain, those
  // of revisions 3 to 18.
  for (int i = 0; i < 17; ++i) part->commit(s.document, result);
  EXPECT_EQ(s.revision, 18u);
  EXPECT_EQ(s.result_history.size(), 16u);
  EXPECT_EQ(s.result_history.front().first, 3u);
  // One more than the limit, so the oldest step has to go.
  for (int i = 0; i < 101; ++i) push_undo(s);
  EXPECT_EQ(s.undo.size(), 100u);
  // Placed by hand, so that the next push has a redo step to clear.
  s.redo.push_back(s.undo.back());
  push_undo(s);
  EXPECT_TRUE(s.redo.empty());
}

// The confirming regeneration of a part opened from its cache. Of so small
// a part it may end, or be ending, before the part is asked for it: the
// registry keeps its record then (the part's id in its result).
std::optional<std::string> confirming_regeneration(ModelStore& store, OpenPart& part, const std::string& id) {
  // The usual case: the regeneration is still running and the part names it.
  if (std::optional<std::string> op = part.background_operation()) return op;
  for (const auto& record : store.registry()->list()) {
    if (record.tool != "background_regen") continue;
    std::optional<base::json::Value> answer;
    if (record.result) {
      if (auto read = base::json::parse(*record.result)) answer = std::move(read).value();
    }
    const base::json::Value* named = answer && answer->is_object() ? answer->find("modelId") : nullptr;
    const bool ours = record.model_id == id || (named != nullptr && named->is_string() && named->as_string() == id);
    // A running record has no result yet that could name its part, and the part's own id is
    // cleared shortly before the operation finishes. Accepting any running one covers that gap,
    // but it is right only while the store has a single confirming regeneration at a time.
    if (ours || record.status == operation::OperationStatus::kRunning) return record.operation_id;
  }
  return std::nullopt;
}

// Opens the same document three ways in one store: without a cache, with its own cache, and under
// another name with a cache that no longer fits.
TEST(PartOpening, ByRegenerationAndFromACache) {
  ModelStore store(real_kernel());
  const part::PartDocument doc = document();
  const std::string first = open_part_file(store, doc, std::nullopt, false, {}, std::nullopt).value();
  auto part = store.find_part(first).value();
  {
    std::shared_lock lock(part->state_lock());
    EXPECT_EQ(part->state().revision, 1u);
    // Opened as saved, so the saved revision equals the first one.
    EXPECT_EQ(part->state().saved_revision, 1u);
    EXPECT_EQ(part->state().result->bodies.size(), 1u);
  }
  // The regeneration was finished before the call returned, so there is nothing left to confirm.
  EXPECT_EQ(part->background_operation(), std::nullopt);

  // From a usable cache: open at once, then confirmed in the background.
  const std::string second = open_part_file(store, doc, std::nullopt, true, {}, cache_of(doc)).value();
  EXPECT_NE(second, first);
  auto cached = store.find_part(second).value();
  const std::optional<std::string> op = confirming_regeneration(store, *cached, second);
  ASSERT_TRUE(op.has_value());
  const auto done = store.registry()->wait(*op, std::chrono::seconds(30));
  ASSERT_TRUE(done.has_value());
  // The fresh result matched, so the revision stays and the operation reports no change.
  EXPECT_EQ(done->status, operation::OperationStatus::kNoChange);
  ASSERT_NE(done->result, nullptr);
  EXPECT_EQ(*done->result, R"({"modelId":")" + second + R"(","sameAsCache":true})");
  {
    std::shared_lock lock(cached->state_lock());
    EXPECT_EQ(cached->state().saved_revision, std::nullopt);  // opened as unsaved
    // A confirmed cache is kept with the part; only a difference drops it.
    EXPECT_TRUE(cached->state().cache_blob.has_value());
    EXPECT_GT(cached->state().result->regen_cache->snapshots.size(), 0u);  // the fresh reports were taken over
  }

  // A stale cache is dropped: regenerated at once, no background work.
  const std::string third = open_part_file(store, document("other"), std::nullopt, false, {}, cache_of(doc)).value();
  auto stale = store.find_part(third).value();
  EXPECT_EQ(stale->background_operation(), std::nullopt);
  std::shared_lock lock(stale->state_lock());
  EXPECT_FALSE(stale->state().cache_blob.has_value());
}

// Validated like document(), so that the cache key is formed from the same completed document that
// the opening will use.
part::PartDocument document_of(const std::string& features) {
  part::PartDocument doc =
      part::read_part_document(
          base::json::parse(R"({"schema":"vantorel.part/1","name":"p","features":[)" + features + "]}").value())
          .value();
  EXPECT_TRUE(part::PartDocument::validate(doc));
  return doc;
}

// A 40 × 20 × 5 plate with through holes of 4 mm at the given points.
std::string holed_plate(const std::string& points) {
  return R"({"id":"plate","type":"box","size":[40,20,5]},)"
         R"({"id":"h","type":"hole","plane":{"base":"XY","offset":5},"points":)" +
         points + R"(,"diameter":4,"through":true})";
}

// A file can hold its part's own header and mesh next to the body text of
// another solid; the check after opening must catch the solid itself, also
// when the other solid has the same box, counts, volume and centroid.
TEST(PartOpening, ACachedSolidOtherThanTheFeaturesMakeIsReplacedAfterOpening) {
  const auto& ops = *real_kernel()->operations();
  const regen::PartFiles none;
  constexpr double kPi = 3.14159265358979323846;
  // An empty own stands for document(). The volume is the one the part's own features must have in
  // the end.
  struct Case {
    const char* what;
    std::string own;
    std::string other;
    double volume;
  };
  const std::string block = R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":20}]},)"
                            R"({"id":"e1","type":"extrude","sketch":"s1","distance":20})";
  // The cases grow harder to tell apart. The block has another box and volume. The moved hole
  // leaves box and volume alike, 4000 less 62.8. The two holes move from x 10 and 30 to 12 and 28,
  // whose mean is 20 both times, so even the centroid agrees.
  const Case cases[] = {
      {"another solid", "", block, 20.0 * 10.0 * 5.0},
      {"a hole moved", holed_plate("[[20,10]]"), holed_plate("[[10,10]]"), 40.0 * 20 * 5 - kPi * 4 * 5},
      {"two holes moved alike", holed_plate("[[10,10],[30,10]]"), holed_plate("[[12,10],[28,10]]"),
       40.0 * 20 * 5 - 2 * kPi * 4 * 5},
  };
  for (const Case& c : cases) {
    const part::PartDocument doc = c.own.empty() ? document() : document_of(c.own);
    const regen::RegenResult own = regen::regenerate_part(ops, doc, {}, none);
    const regen::RegenResult other = regen::regenerate_part(ops, document_of(c.other), {}, none);
    ASSERT_EQ(own.bodies.size(), 1u) << c.what;
    ASSERT_EQ(other.bodies.size(), 1u) << c.what;
    ASSERT_TRUE(own.bodies[0].mesh) << c.what;

    // The part's own cache, its payload taken apart after the header: the
    // forged payload keeps that header, puts the other body text in the
    // body's place and stores the part's own display mesh beside it.
    const std::string key = part_geometry_cache_key(api::kKernelName, doc, none);
    const GeometryCacheBlob true_blob = write_geometry_cache(ops, key, own).value();
    const std::vector<std::uint8_t> inflated = base::codec::inflate_raw(*true_blob.data, 1u << 26).value().bytes;
    std::uint64_t header_bytes = 0;
    // The header's length stands right after the magic as 8 bytes. It is copied out because the
    // position need not be aligned for a 64-bit read.
    std::memcpy(&header_bytes, inflated.data() + kGeometryCacheMagic.size(), 8);
    // Keeps the magic, the length and the header unchanged; the blocks added below replace
    // everything after them.
    std::vector<std::uint8_t> payload(
        inflated.begin(), inflated.begin() + static_cast<std::ptrdiff_t>(kGeometryCacheMagic.size() + 8 + header_bytes));
    // Appends one block in the payload's form: its length in 8 bytes, in the machine's byte order,
    // then its content.
    const auto add_block = [&](std::span<const std::uint8_t> bytes) {
      const std::uint64_t n = bytes.size();
      const auto* p = reinterpret_cast<const std::uint8_t*>(&n);
      payload.insert(payload.end(), p, p + 8);
      payload.insert(payload.end(), bytes.begin(), bytes.end());
    };
    const std::string other_text = ops.serialize_body(other.bodies.at(0).solid).value();
    // The order counts: the body text comes first and the mesh follows it.
    add_block(std::span(reinterpret_cast<const std::uint8_t*>(other_text.data()), other_text.size()));
    add_block(*own.bodies[0].mesh);
    // Carries the true blob's key, so the cache is accepted for this document.
    const GeometryCacheBlob blob{true_blob.key, std::make_shared<const std::vector<std::uint8_t>>(
                                                    base::codec::deflate_raw(payload, 6).value())};

    // What the opening shows from it matches the features' records and mesh:
    // only the solid tells it apart.
    const regen::RegenResult restored = read_geometry_cache(ops, api::kKernelName, doc, none, blob).value();
    ASSERT_EQ(restored.bodies.size(), 1u) << c.what;
    EXPECT_TRUE(api::same_kdm_mesh(*restored.bodies[0].mesh, *own.bodies[0].mesh)) << c.what;
    EXPECT_TRUE(regen_results_match(restored, own)) << c.what;

    // A new store for each case, so that confirming_regeneration cannot pick up an operation of
    // the case before.
    ModelStore store(real_kernel());
    const std::string id = open_part_file(store, doc, std::nullopt, false, {}, blob).value();
    auto part = store.find_part(id).value();
    const std::optional<std::string> op = confirming_regeneration(store, *part, id);
    ASSERT_TRUE(op.has_value()) << c.what;
    const auto done = store.registry()->wait(*op, std::chrono::seconds(60));
    ASSERT_TRUE(done.has_value()) << c.what;
    // Committed, where a matching cache would give no change: the solids differed although every
    // display record agreed.
    EXPECT_EQ(done->status, operation::OperationStatus::kCommitted) << c.what;
    ASSERT_NE(done->result, nullptr) << c.what;
    EXPECT_EQ(*done->result, R"({"modelId":")" + id + R"(","sameAsCache":false})") << c.what;
    std::shared_lock lock(part->state_lock());
    EXPECT_FALSE(part->state().cache_blob.has_value()) << c.what;  // the next save writes a true cache
    ASSERT_EQ(part->state().result->bodies.size(), 1u) << c.what;
    const auto& solid = part->state().result->bodies[0].solid;
    // This is the check that settles the cases with holes, since the volume below is the same for
    // the right and the wrong solid there.
    EXPECT_EQ(ops.serialize_body(solid).value(), ops.serialize_body(own.bodies[0].solid).value()) << c.what;
    const auto mass = ops.mass_properties(solid);
    ASSERT_TRUE(mass.has_value()) << c.what;
    // A relative tolerance: 0.1 for the block of volume 1000.
    EXPECT_NEAR(mass.value().volume, c.volume, 1e-4 * c.volume) << c.what;
  }
}

// Validation runs inside the opening: it completes what the caller left out and refuses a schema
// it does not know.
TEST(PartOpening, ValidatesAndCompletesTheDocument) {
  ModelStore store(real_kernel());
  // The sketch has an empty id while the extrusion already refers to it as f1, so the document
  // works only if validation gives the first feature that id.
  const char* unnamed = R"({"schema":"vantorel.part/1","name":"p","features":[)"
                        R"({"id":"","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
                        R"({"id":"e1","type":"extrude","sketch":"f1","distance":5}]})";
  part::PartDocument doc = part::read_part_document(base::json::parse(unnamed).value()).value();
  const std::string id = open_part_file(store, doc, std::nullopt, false, {}, std::nullopt).value();
  auto opened = store.find_part(id).value();
  {
    std::shared_lock lock(opened->state_lock());
    const auto& features = opened->state().document.features;
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0].id, "f1");
    EXPECT_EQ(features[0].name, "Sketch 1");
    EXPECT_EQ(features[1].name, "Extrude 1");
    EXPECT_EQ(opened->state().result->bodies.size(), 1u);
  }

  // A document this version cannot read is refused, and nothing opens.
  doc.schema = "vantorel.part/2";
  // The opening took a copy, so doc is still incomplete here, and the schema is the reason
  // reported.
  const auto refused = open_part_file(store, doc, std::nullopt, false, {}, std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, operation::ErrorCode::kBadRequest);
  EXPECT_EQ(refused.error().message, "unsupported schema 'vantorel.part/2' (expected 'vantorel.part/1')");
  // Only the first part is listed; the refused document left no model behind.
  EXPECT_EQ(store.model_ids(), std::vector<std::string>{id});
}

// Runs the two ways a held regeneration can go on: released while an edit waits for it, and
// cancelled by closing its part.
TEST(PartOpening, EditsWaitAndClosingCancels) {
  auto kernel = std::make_shared<SlowKernel>();
  ModelStore store(kernel);
  const part::PartDocument doc = document();
  const GeometryCacheBlob blob = cache_of(doc);

  // The open returns while the background regeneration is held up.
  kernel->ops.hold = true;
  // Returns although the extrusions are held, because the opening waits only for the thread to
  // take the edit lock.
  const std::string id = open_part_file(store, doc, std::nullopt, false, {}, blob).value();
  auto part = store.find_part(id).value();
  // Can be read straight from the part: the regeneration cannot end while it is held.
  const auto op = part->background_operation();
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(store.registry()->find(*op)->status, operation::OperationStatus::kRunning);
  // An edit waits for it.
  std::atomic<bool> edited{false};
  // Stands for an edit on another thread; its wait succeeds only after the background thread has
  // let go of the edit lock.
  std::thread edit([&] {
    auto lock = wait_for_background_regen(*part);
    EXPECT_TRUE(lock.has_value());
    edited = true;
  });
  // Gives the other thread time to reach the lock, so that the check below is not passed merely
  // because it had yet to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(edited.load());
  // The waiting thread tries the lock every 200 ms, so it gets through soon after the regeneration
  // ends.
  kernel->ops.hold = false;
  edit.join();
  EXPECT_TRUE(edited.load());
  EXPECT_EQ(store.registry()->wait(*op, std::chrono::seconds(30))->status, operation::OperationStatus::kNoChange);

  // Closing the part cancels its background regeneration.
  kernel->ops.hold = true;
  const std::string busy = open_part_file(store, doc, std::nullopt, false, {}, blob).value();
  const auto busy_op = store.find_part(busy).value()->background_operation();
  ASSERT_TRUE(busy_op.has_value());
  ASSERT_TRUE(store.close_model(busy).has_value());
  EXPECT_FALSE(store.find_part(busy).has_value());
  // hold is still set, so the operation can end this soon only through the cancel checkpoint.
  const auto record = store.registry()->wait(*busy_op, std::chrono::seconds(30));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->status, operation::OperationStatus::kCancelled);
  EXPECT_EQ(record->error, "background regeneration cancelled; the next edit regenerates the whole part");
  kernel->ops.hold = false;
}

// A background regeneration holds its part and the kernel, not the store:
// the store's end stops it and waits until it has let go of everything, so
// that none runs on past it (at the process's exit, into the teardown of
// the worker pools it uses).
TEST(PartOpening, TheStoresEndStopsAndWaitsForItsBackgroundRegenerations) {
  // Kept outside the block below because hold is released only after the store has gone.
  auto kernel = std::make_shared<SlowKernel>();
  const part::PartDocument doc = document();
  const GeometryCacheBlob blob = cache_of(doc);
  kernel->ops.hold = true;
  // Weak, so that the test itself keeps no part alive and expiry shows that the background jobs
  // have let go.
  std::vector<std::weak_ptr<OpenPart>> parts;
  std::vector<std::string> ops;
  // Held beyond the store's end, so that the records can still be read.
  std::shared_ptr<operation::OperationRegistry> registry;
  {
    ModelStore store(kernel);
    registry = store.registry();
    // One left open, one closed while it still runs (cancelled, not yet ended).
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
      ids.push_back(open_part_file(store, doc, std::nullopt, false, {}, blob).value());
      // A strong handle for this round only; it is gone before the next opening.
      const auto part = store.find_part(ids.back()).value();
      parts.push_back(part);
      ops.push_back(part->background_operation().value());
    }
    // The closed part is no longer in the store's list, yet the store's end has to wait for its
    // thread as well.
    ASSERT_TRUE(store.close_model(ids[1]).has_value());
  }
  // Each job owns a handle to its part, so an expired part means its job has been destroyed. hold
  // is still set, so neither regeneration was simply allowed to finish.
  for (const auto& part : parts) EXPECT_TRUE(part.expired());
  for (const std::string& op : ops) {
    const auto record = registry->find(op);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->status, operation::OperationStatus::kCancelled);
  }
  kernel->ops.hold = false;
}

// A change listener holds the store weakly, so the store's last handle can
// be let go on the background regeneration's own thread: the store ends
// there without waiting for that thread.
TEST(PartOpening, AStoreEndingOnItsBackgroundThreadDoesNotWaitForItself) {
  auto kernel = std::make_shared<SlowKernel>();
  const part::PartDocument doc = document();
  const GeometryCacheBlob blob = cache_of(doc);
  kernel->ops.longer = true;  // the regeneration differs from the cache, so the listener is told
  auto store = std::make_shared<ModelStore>(kernel);
  // Expires once neither the store nor a background job holds the work any longer, which is how
  // the test sees that both have ended.
  const std::weak_ptr<BackgroundWork> work = store->background_work();
  std::promise<void> told, dropped;
  // Shared, so that the listener can hold its own copy.
  std::shared_future<void> let_go = dropped.get_future().share();
  // Takes a strong handle, reports it and then waits for the test to drop its own. The handle in
  // held is thus the last one, and the store ends on the background thread when the listener
  // returns.
  store->set_change_listener(std::make_shared<ChangeListener>(
      [weak = std::weak_ptr<ModelStore>(store), &told, let_go](const std::string&) {
        const auto held = weak.lock();
        // Signalled only after the handle is taken; earlier, the test could end the store on its
        // own thread.
        told.set_value();
        let_go.wait_for(std::chrono::seconds(30));
      }));
  ASSERT_TRUE(open_part_file(*store, doc, std::nullopt, false, {}, blob).has_value());
  ASSERT_EQ(told.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Must come before dropped is fulfilled, or the listener could return while the test still owns
  // the store.
  store.reset();
  dropped.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A store that waited for its own thread would never let go of the work, and this loop would run
  // to its deadline.
  while (!work.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(work.expired());
}

// Changes one record at a time in a copy of a real result and checks on which side of the
// tolerance it falls.
TEST(PartOpening, ResultsMatch) {
  const regen::PartFiles none;
  const auto fresh = regen::regenerate_part(*real_kernel()->operations(), document(), {}, none);
  EXPECT_TRUE(regen_results_match(fresh, fresh));
  struct Row {
    const char* what;
    void (*change)(regen::RegenResult&);
    bool match;
  };
  // The volume is 1000, so the limit is 0.001: a factor of 1e-7 moves it by 0.0001 and passes,
  // 1e-5 moves it by 0.01 and fails. The longest edge of 20 allows 2e-5 on the box.
  const Row rows[] = {
      {"volume by 1e-7", [](regen::RegenResult& r) { *r.bodies[0].volume *= 1.0 + 1e-7; }, true},
      {"volume by 1e-5", [](regen::RegenResult& r) { *r.bodies[0].volume *= 1.0 + 1e-5; }, false},
      {"name", [](regen::RegenResult& r) { r.bodies[0].name = "Other"; }, false},
      {"no body", [](regen::RegenResult& r) { r.bodies.clear(); }, false},
      {"message", [](regen::RegenResult& r) { r.features[1].message = "changed"; }, false},
      {"box by 2e-5 on 20 mm", [](regen::RegenResult& r) { r.bodies[0].bbox_max[0] += 2e-5; }, true},
      {"box by 1e-3", [](regen::RegenResult& r) { r.bodies[0].bbox_max[0] += 1e-3; }, false},
      {"timing", [](regen::RegenResult& r) { r.features[0].ms += 5; }, true},
  };
  for (const Row& row : rows) {
    regen::RegenResult changed = fresh;
    row.change(changed);
    // The changed copy is passed as the fresh result, so the box tolerance is taken from the
    // enlarged box, 20.00002, and lies just above the shift of 2e-5.
    EXPECT_EQ(regen_results_match(fresh, changed), row.match) << row.what;
  }
  // A tiny part: 2e-6 is outside the tolerance of 1e-6.
  regen::RegenResult tiny = fresh;
  tiny.bodies[0].bbox_min = {0, 0, 0};
  // An edge of 0.5 lies below the floor of 1, so the tolerance is 1e-6 and not 5e-7.
  tiny.bodies[0].bbox_max = {0.5, 0.5, 0.5};
  regen::RegenResult moved = tiny;
  moved.bodies[0].bbox_max[1] += 2e-6;
  EXPECT_FALSE(regen_results_match(tiny, moved));
}

// A kernel that throws must come back as an error value, with the exception's text behind the
// fixed opening words.
TEST(PartOpening, GuardedRegeneration) {
  struct Crashing : api::ForwardingOperations {
    Crashing() : api::ForwardingOperations(*real_kernel()->operations()) {}
    api::KernelResult<std::vector<api::PieceInfo>> piece_count(const api::ShapeHandle&) const override {
      // An error returned by a kernel call, unlike one thrown, does not surface as the crash: the
      // message expected below is that of validity_check.
      return base::Err(api::KernelError::invalid("no"));
    }
    api::KernelResult<api::ValidityReport> validity_check(const api::ShapeHandle&) const override {
      throw std::runtime_error("validity exploded");
    }
  } crashing;
  const regen::PartFiles none;
  const auto r = regenerate_part_guarded(crashing, document(), {}, none);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, ErrorCode::kPanic);
  EXPECT_EQ(r.error().message, "kernel crashed during regeneration: validity exploded");
}

}  // namespace
}  // namespace vantorel::core::document
