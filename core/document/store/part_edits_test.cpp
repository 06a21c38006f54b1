/*
 * Checks apply_part_operations on a small part opened in a fresh store: commits, refusals, dry
 * runs, lenient batches, history limits, threads, cancellation and the lifetime of regeneration
 * caches. The tests compare the returned answer with the part's state, which they read under its
 * shared lock, as other threads would have to. An opened part starts at revision 1 with an empty
 * undo list, so the expected revision is one more than the number of commits. The cache tests
 * watch through weak pointers, so that they do not keep alive what they expect to be released.
 */
#include "core/document/store/part_edits.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/rebuild.hpp"
#include "core/operation/scope.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using operation::ErrorCode;

// One operation that changes the document and regenerates successfully. It adds a third feature to
// the two of the small part, hence the feature counts of 3 below.
constexpr const char* kAddExtrude =
    R"([{"op":"add_feature","feature":{"id":"e2","type":"extrude","sketch":"s1","distance":3}}])";

TEST(ApplyPartOperations, CommitsANewRevisionWithOneUndoEntry) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  // Holding the handle keeps the first result alive, so the undo entry can be compared with it by
  // identity after the commit has replaced it.
  ResultHandle before;
  {
    std::shared_lock lock(part->state_lock());
    before = part->state().result;
  }
  auto done = apply_part_operations(store, id, ops_from(kAddExtrude), false, true);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done.value().committed);
  EXPECT_FALSE(done.value().dry_run);
  EXPECT_EQ(done.value().applied, 1u);
  EXPECT_TRUE(done.value().op_errors.empty());
  EXPECT_EQ(done.value().report.revision, 2u);
  EXPECT_EQ(done.value().report.features.size(), 3u);
  ASSERT_FALSE(done.value().report.bodies.empty());
  // A committed body's mesh path carries the revision, here "r2", where a dry run's path carries a
  // preview number.
  EXPECT_EQ(done.value().report.bodies[0].mesh_path.rfind("mesh/" + id + "/r2/", 0), 0u);

  std::shared_lock lock(part->state_lock());
  const PartState& s = part->state();
  EXPECT_EQ(s.revision, 2u);
  // Without a CommittedStep the document is copied into the part, so the answer still holds an
  // equal one.
  EXPECT_EQ(s.document, done.value().document);
  EXPECT_EQ(s.document.features.size(), 3u);
  ASSERT_EQ(s.undo.size(), 1u);
  EXPECT_EQ(s.undo[0].document(), small_part());
  // Compares handles, not contents: undo keeps the very result that was current before the batch,
  // so going back to it needs no new one.
  EXPECT_EQ(s.undo[0].result, before);
  EXPECT_TRUE(s.redo.empty());
  // The opening result and the committed one, with the newest at the back.
  ASSERT_EQ(s.result_history.size(), 2u);
  EXPECT_EQ(s.result_history.back().first, 2u);
  EXPECT_EQ(s.result_history.back().second, s.result);
}

// A batch refused anywhere leaves document, revision, result and histories
// untouched.
TEST(ApplyPartOperations, RefusedBatchesChangeNothing) {
  struct Case {
    const char* ops;
    ErrorCode code;
    const char* message_start;
    std::optional<std::uint64_t> op_index;
    std::optional<std::string> feature_id;
  };
  // Each case is refused at a different point. In the first the rename succeeds on the working
  // copy before operation 1 fails, so an unchanged name shows that the copy was thrown away. The
  // distance of 0 is accepted as an operation and fails only as geometry, yet it is still traced
  // back to operation 0 and feature "e1". An empty message_start matches any message, leaving the
  // code, index and feature id to be checked.
  const Case cases[] = {
      {R"([{"op":"rename_part","name":"q"},{"op":"delete_feature","id":"nope"}])", ErrorCode::kBadRequest, "op 1: ", 1,
       "nope"},
      {R"([{"op":"bogus","id":"f7"}])", ErrorCode::kBadRequest, "op 0: invalid op: ", 0, "f7"},
      {R"([{"op":"add_feature","feature":{"id":"L","type":"loft","sections":["s1"]}}])", ErrorCode::kBadRequest, "", 0,
       "L"},
      {R"([{"op":"update_feature","id":"e1","patch":{"distance":0}}])", ErrorCode::kGeometry, "feature 'e1' (", 0, "e1"},
      {R"([{"op":"add_feature","feature":{"id":"i1","type":"import","source":{"path":"/nonexistent/x.step"}}}])",
       ErrorCode::kBadRequest, "", 0, "i1"},
  };
  // One store and one part serve all the cases, so a change left by one case would also show up in
  // the next.
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  ResultHandle before;
  {
    std::shared_lock lock(part->state_lock());
    before = part->state().result;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    auto done = apply_part_operations(store, id, ops_from(c.ops), false, true);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, c.code) << done.error().message;
    EXPECT_EQ(done.error().message.rfind(c.message_start, 0), 0u) << done.error().message;
    EXPECT_EQ(done.error().op_index, c.op_index);
    EXPECT_EQ(done.error().feature_id, c.feature_id);
    ASSERT_TRUE(done.error().hint);
    // The same hint prefix is expected for every refusal of a strict batch, whichever step refused
    // it.
    EXPECT_EQ(done.error().hint->rfind("nothing was applied; ", 0), 0u);
    std::shared_lock lock(part->state_lock());
    const PartState& s = part->state();
    EXPECT_EQ(s.revision, 1u);
    EXPECT_EQ(s.document, small_part());
    EXPECT_EQ(s.result, before);
    EXPECT_TRUE(s.undo.empty());
    EXPECT_EQ(s.result_history.size(), 1u);
  }
}

// A sweep of the part's rectangle along a path that starts 20 mm beside it
// is refused with that distance, for the feature, and changes nothing.
TEST(ApplyPartOperations, ASweepOffItsPathsStartIsRefusedWithTheDistance) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  // The path point [30,0] lies in the XZ plane, and the message gives it as the model point [30.0,
  // 0.0, 0.0].
  auto done = apply_part_operations(
      store, id,
      ops_from(R"([{"op":"add_feature","feature":{"id":"w1","type":"sweep","sketch":"s1",)"
               R"("path":{"plane":{"base":"XZ"},"start":[30,0],"segments":[{"line":[30,20]}]}}}])"),
      false, true);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, ErrorCode::kGeometry);
  EXPECT_EQ(done.error().message,
            "feature 'w1' (Sweep 1) failed: sweep: the profile does not cross the path's start: it "
            "lies 20.000 mm from [30.0, 0.0, 0.0]; place the profile at the start of the path");
  EXPECT_EQ(done.error().feature_id, std::optional<std::string>("w1"));
  std::shared_lock lock(part_of(store, id)->state_lock());
  EXPECT_EQ(part_of(store, id)->state().revision, 1u);
  EXPECT_EQ(part_of(store, id)->state().document, small_part());
}

// An import that still names an unlinked file is embedded by any batch, an
// empty one included, and the part keeps the file's bytes from then on.
TEST(ApplyPartOperations, EmbedsUnlinkedImportFiles) {
  // The process id in the name keeps test processes that run at the same time from sharing the
  // file.
  const std::filesystem::path step =
      std::filesystem::temp_directory_path() / ("vantorel-part-edits-" + std::to_string(::getpid()) + ".step");
  // The content is deliberately not valid STEP. Embedding needs only the bytes, and the lenient
  // batch below commits although this import cannot yield a body.
  std::ofstream(step) << "ISO-10303-21;\nnot a STEP body\n";
  part::PartDocument document = small_part();
  part::ImportFeature import;
  import.source.path = step.string();
  document.features.push_back(part::Feature{"i1", std::nullopt, false, part::DeepBox<part::ImportFeature>(std::move(import))});
  ModelStore store(real_kernel());
  const std::string id = open_part_file(store, document, std::nullopt, true, {}, std::nullopt).value();
  // No operation changes the document here. The embedded key written into the import feature is
  // the change that makes revision 2 and its undo entry.
  auto done = apply_part_operations(store, id, ops_from("[]"), false, false);
  // Removed before the checks, so what they find can only come from the bytes stored in the part.
  std::filesystem::remove(step);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done.value().committed);
  EXPECT_EQ(done.value().report.revision, 2u);
  auto part = part_of(store, id);
  std::shared_lock lock(part->state_lock());
  const PartState& s = part->state();
  ASSERT_EQ(s.embedded.size(), 1u);
  const auto* feature = std::get_if<part::DeepBox<part::ImportFeature>>(&s.document.features.back().kind);
  ASSERT_NE(feature, nullptr);
  // The feature has to name the one stored file by its map key; with any other string the part
  // could not find its bytes.
  EXPECT_EQ((*feature)->source.embedded, std::optional<std::string>(s.embedded.begin()->first));
  EXPECT_EQ(s.undo.size(), 1u);
}

TEST(ApplyPartOperations, LenientBatchCommitsWhatApplied) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  // The same operations are refused as a whole in the strict case above. With strict off the
  // rename is kept and the failed delete is only reported.
  auto done = apply_part_operations(
      store, id, ops_from(R"([{"op":"rename_part","name":"q"},{"op":"delete_feature","id":"nope"}])"), false, false);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(done.value().committed);
  EXPECT_EQ(done.value().applied, 1u);
  ASSERT_EQ(done.value().op_errors.size(), 1u);
  EXPECT_EQ(done.value().op_errors[0].op_index, 1u);
  EXPECT_EQ(done.value().op_errors[0].feature_id, std::optional<std::string>("nope"));
  // A refused strict batch starts its message with "op 1: "; here the index has its own field, so
  // the text must not repeat it.
  EXPECT_EQ(done.value().op_errors[0].message.rfind("op ", 0), std::string::npos);
  EXPECT_EQ(done.value().document.name, "q");
  EXPECT_EQ(done.value().report.revision, 2u);
}

TEST(ApplyPartOperations, UnchangedDocumentsCommitNothing) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  // The second batch does apply an operation, but it sets the name the part already has. What
  // counts is whether the document differs, not whether operations ran.
  for (const char* ops : {"[]", R"([{"op":"rename_part","name":"p"}])"}) {
    auto done = apply_part_operations(store, id, ops_from(ops), false, true);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_FALSE(done.value().committed);
    EXPECT_EQ(done.value().report.revision, 1u);
  }
  std::shared_lock lock(part_of(store, id)->state_lock());
  EXPECT_EQ(part_of(store, id)->state().revision, 1u);
  EXPECT_TRUE(part_of(store, id)->state().undo.empty());
}

TEST(ApplyPartOperations, DryRunsArePreviewsThatKeepTheRevision) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  // Every run starts from the unchanged revision 1, so each one ends with 3 features instead of
  // adding to the run before.
  for (std::uint64_t n = 1; n <= 3; ++n) {
    auto done = apply_part_operations(store, id, ops_from(kAddExtrude), true, true);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_FALSE(done.value().committed);
    EXPECT_TRUE(done.value().dry_run);
    EXPECT_EQ(done.value().report.revision, 1u);
    EXPECT_EQ(done.value().document.features.size(), 3u);
    ASSERT_FALSE(done.value().report.bodies.empty());
    for (const auto& body : done.value().report.bodies)
      EXPECT_EQ(body.mesh_path, preview_mesh_path(id, n, body.body_id));
  }
  std::shared_lock lock(part->state_lock());
  const PartState& s = part->state();
  EXPECT_EQ(s.revision, 1u);
  EXPECT_EQ(s.document, small_part());
  EXPECT_TRUE(s.undo.empty());
  // Three dry runs leave two previews. The oldest was dropped and the others keep their numbers,
  // so their mesh paths stay right.
  ASSERT_EQ(s.previews.size(), 2u);
  EXPECT_EQ(s.previews.front().first, 2u);
  EXPECT_EQ(s.previews.back().first, 3u);
}

TEST(ApplyPartOperations, HistoriesStayBounded) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  // Each name differs from the one before, so every batch commits. 101 commits on top of revision
  // 1 give revision 102 and one undo entry more than the limit of 100.
  for (int i = 0; i < 101; ++i) {
    const std::string ops = R"([{"op":"rename_part","name":"n)" + std::to_string(i) + R"("}])";
    ASSERT_TRUE(apply_part_operations(store, id, ops_from(ops.c_str()), false, true));
  }
  auto part = part_of(store, id);
  std::shared_lock lock(part->state_lock());
  const PartState& s = part->state();
  EXPECT_EQ(s.revision, 102u);
  ASSERT_EQ(s.undo.size(), kHistoryLimit);
  // Each undo entry holds the document from before its commit. The first was the opened part, the
  // second was named "n0", and dropping the first leaves "n0" in front.
  EXPECT_EQ(s.undo.front().document().name, "n0");  // the opened state was dropped
  ASSERT_EQ(s.result_history.size(), kResultHistoryLimit);
  // Revisions 87 to 102 are 16 results, the number that the history keeps.
  EXPECT_EQ(s.result_history.front().first, 87u);
}

// Batches on one part from several threads take turns: each commits its
// own revision and undo step.
TEST(ApplyPartOperations, ConcurrentBatchesAllCommit) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        // 6 + t * 5 + i gives each of the 20 batches its own distance, from 6 to 25. Whatever
        // order the threads take, no batch repeats the value just committed, which would count as
        // no change and spoil the totals below.
        const std::string ops = R"([{"op":"update_feature","id":"e1","patch":{"distance":)" +
                                std::to_string(6 + t * 5 + i) + "}}]";
        // Failures are counted and checked after the join, so the main thread alone does the
        // reporting.
        if (!apply_part_operations(store, id, ops_from(ops.c_str()), false, true)) ++failures;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto part = part_of(store, id);
  std::shared_lock lock(part->state_lock());
  // 20 commits on top of revision 1. A batch that worked from an outdated copy would have been
  // refused and would show up as a failure.
  EXPECT_EQ(part->state().revision, 21u);
  EXPECT_EQ(part->state().undo.size(), 20u);
}

TEST(ApplyPartOperations, KernelWithoutParametricOperationsIsRefusedFirst) {
  ModelStore store(std::make_shared<ViewerKernel>());
  // No such model is open. Getting the kernel's error instead of an unknown id shows that the
  // kernel is checked first, and rebuild_part below keeps to the same order.
  auto done = apply_part_operations(store, "m404", ops_from("[]"), false, true);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, ErrorCode::kUnsupported);
  EXPECT_EQ(done.error().message, "kernel 'viewer' does not support parametric modeling");
  auto rebuilt = rebuild_part(store, "m404", false);
  ASSERT_FALSE(rebuilt);
  EXPECT_EQ(rebuilt.error().message, "kernel 'viewer' does not support parametric modeling");
}

// A cancel request while the kernel works ends an edit batch or a rebuild
// with the cancellation, and the part keeps its revision and result.
TEST(StoreChanges, CancelledDuringRegenerationCommitsNothing) {
  auto kernel = std::make_shared<HeldKernel>();
  ModelStore store(kernel);
  // Opened before `hold` is set, so the opening regeneration runs through without waiting.
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  ResultHandle before;
  {
    std::shared_lock lock(part->state_lock());
    before = part->state().result;
  }
  using Entry = std::function<std::optional<operation::OpError>()>;
  const std::vector<std::pair<const char*, Entry>> entries = {
      {"edit",
       [&]() -> std::optional<operation::OpError> {
         auto r = apply_part_operations(store, id,
                                        ops_from(R"([{"op":"update_feature","id":"e1","patch":{"distance":7}}])"),
                                        false, true);
         if (r) return std::nullopt;
         return r.error();
       }},
      {"rebuild",
       [&]() -> std::optional<operation::OpError> {
         auto r = rebuild_part(store, id, true);
         if (r) return std::nullopt;
         return r.error();
       }},
  };
  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    // The operation is started here but entered on the worker thread, because the cancel check
    // looks at the operation of the thread it runs on.
    auto started = store.registry()->start(name, id, std::nullopt);
    auto* guard = std::get_if<operation::OperationGuard>(&started);
    ASSERT_NE(guard, nullptr);
    // Reset for each entry; a count left by the first would end the wait below before the second
    // has reached the kernel.
    kernel->ops.waiting = 0;
    kernel->ops.hold = true;
    auto running = std::async(std::launch::async, [&, op = guard->operation()] {
      auto scope = operation::OperationScope::enter(op);
      return entry();
    });
    while (kernel->ops.waiting.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Sent only once the kernel reports a waiting call, so the cancel arrives during regeneration
    // and not before it began.
    store.registry()->cancel(guard->operation()->snapshot().operation_id);
    // `hold` is still set here, so the call returns because of the cancel and not because the
    // kernel was let go.
    auto error = running.get();
    kernel->ops.hold = false;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::kCancelled);
    EXPECT_EQ(error->message, "the operation was cancelled before it committed; nothing was changed");
    std::shared_lock lock(part->state_lock());
    EXPECT_EQ(part->state().revision, 1u);
    // The same handle as before, so no equal but newly made result has taken its place.
    EXPECT_EQ(part->state().result, before);
    EXPECT_EQ(part->state().document, small_part());
    EXPECT_TRUE(part->state().undo.empty());
  }
}

// A closed part keeps none of its earlier regeneration caches alive (each
// holds a revision's bodies); its last one stays for a reopen, and the
// caches of another open part stay where they were.
TEST(ApplyPartOperations, AClosedPartLeavesOnlyItsLastCacheBehind) {
  // Runs with a short and a longer edit history, so that the outcome does not depend on how many
  // revisions came before the close.
  for (const int edits : {3, 9}) {
    SCOPED_TRACE(edits);
    ModelStore store(real_kernel());
    const std::string closed = open_small_part(store);
    const auto cache_of = [&](const std::string& id) {
      std::shared_lock lock(part_of(store, id)->state_lock());
      return part_of(store, id)->state().result->regen_cache;
    };
    // Weak pointers see whether a cache still exists without keeping it alive. With 3 edits the
    // list ends up with 4 entries, the opening cache and one for each edit; the last is then taken
    // out and 3 must expire.
    std::vector<std::weak_ptr<const regen::RegenCache>> earlier{cache_of(closed)};
    for (int k = 0; k < edits; ++k) {
      const std::string op = R"([{"op":"update_feature","id":"e1","patch":{"distance":)" + std::to_string(6 + k) + "}}]";
      ASSERT_TRUE(apply_part_operations(store, closed, ops_from(op.c_str()), false, true));
      earlier.push_back(cache_of(closed));
    }
    const std::weak_ptr<const regen::RegenCache> last = earlier.back();
    earlier.pop_back();
    // The other part's opening cache is reached only through its undo list
    // and the recently used list.
    const std::string kept = open_small_part(store);
    // A strong handle on purpose: this cache is looked up in the store's list by identity, not
    // tested for expiry.
    const regen::RegenCacheHandle kept_cache = cache_of(kept);
    ASSERT_TRUE(apply_part_operations(store, kept, ops_from(kAddExtrude), false, true));

    ASSERT_TRUE(store.close_model(closed));
    // If one of these is still alive, something in the store has kept a closed part's older bodies
    // in memory.
    for (const auto& cache : earlier) EXPECT_TRUE(cache.expired());
    const auto caches = store.collect_regen_caches();
    // An expired `last` would lock to null, so it is looked up among the caches that the store
    // still hands out.
    EXPECT_NE(std::ranges::find(caches, last.lock()), caches.end());
    EXPECT_NE(std::ranges::find(caches, kept_cache), caches.end());
  }
}

// The recently used caches outlive the close of one part of several, for a
// reopen beside the others; the close that leaves nothing open lets go of
// them all, whichever part they came from.
TEST(ApplyPartOperations, TheLastCloseLetsGoOfEveryRecentCache) {
  // With one part the first close is also the last, so the loop that closes parts beside others
  // does not run. With three it runs twice before the final close.
  for (const int parts : {1, 3}) {
    SCOPED_TRACE(parts);
    ModelStore store(real_kernel());
    std::vector<std::string> ids;
    std::vector<std::weak_ptr<const regen::RegenCache>> caches;
    for (int k = 0; k < parts; ++k) {
      ids.push_back(open_small_part(store));
      ASSERT_TRUE(apply_part_operations(store, ids.back(), ops_from(kAddExtrude), false, true));
      std::shared_lock lock(part_of(store, ids.back())->state_lock());
      // The cache of the committed result, which apply_part_operations marks as recently used
      // after the commit.
      caches.push_back(part_of(store, ids.back())->state().result->regen_cache);
    }
    for (int k = 0; k + 1 < parts; ++k) {
      ASSERT_TRUE(store.close_model(ids[k]));
      const auto kept = store.collect_regen_caches();
      // The part is closed, but its cache must still be found while at least one other part is
      // open.
      EXPECT_NE(std::ranges::find(kept, caches[k].lock()), kept.end());
    }
    ASSERT_TRUE(store.close_model(ids.back()));
    // Checks both sides: the store lists no caches, and the weak pointers show that nothing else
    // holds them either.
    EXPECT_TRUE(store.collect_regen_caches().empty());
    for (const auto& cache : caches) EXPECT_TRUE(cache.expired());
    // A part opened afterwards regenerates and is kept as before.
    const std::string again = open_small_part(store);
    // Emptying the recent list must not stop it from working for parts opened later.
    EXPECT_FALSE(store.collect_regen_caches().empty());
    ASSERT_TRUE(store.close_model(again));
  }
}

}  // namespace
}  // namespace vantorel::core::document
