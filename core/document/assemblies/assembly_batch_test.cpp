/*
 * These tests drive whole batches through a real store and check both the answer and the open
 * assembly behind it. Most start from one embedded box, record the entry's state, run operations
 * written as JSON text, and then compare the entry with the record. Refused, cancelled and dry
 * batches must leave it as it was; committed ones must raise the revision and extend the undo
 * history. The last two tests cover stepping through that history and its upper limit.
 */
#include "core/document/assemblies/assembly_batch.hpp"

#include <gtest/gtest.h>

#include <shared_mutex>

#include "core/document/assemblies/testing/assemblies_test_support.hpp"
#include "core/document/assemblies/undo_redo.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/operation/registry.hpp"
#include "core/operation/scope.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using operation::ErrorCode;

// A store with one assembly in it, new for each test. The store member comes before the
// constructor body runs, which needs it to create the assembly.
struct Batch {
  std::shared_ptr<ModelStore> store = assembly_store();
  std::string id;
  explicit Batch(const std::string& components = "") {
    id = new_assembly(*store, std::nullopt, assembly_value(components)).value().model_id;
  }
  std::shared_ptr<OpenAssembly> entry() const { return store->find_assembly(id).value(); }
  // The flags are in the opposite order to those of apply_assembly_operations, which takes dry_run
  // before strict.
  base::Result<AssemblyBatchResult, operation::OpError> run(const char* ops, bool strict, bool dry_run = false) {
    return apply_assembly_operations(*store, id, ops_from(ops), dry_run, strict);
  }
};

// What a refused or dry batch must leave alone.
struct Kept {
  assembly::AssemblyDocument document;
  AssemblyResultHandle result;
  std::uint64_t revision;
  std::size_t undo, redo;
  explicit Kept(const OpenAssembly& e)
      : document(e.document), result(e.result), revision(e.revision), undo(e.undo.size()), redo(e.redo.size()) {}
  void expect_same(const OpenAssembly& e) const {
    EXPECT_EQ(e.document, document);
    // Compares the handles, not the contents: a result that was regenerated and came out equal
    // would still fail here.
    EXPECT_EQ(e.result, result);
    EXPECT_EQ(e.revision, revision);
    EXPECT_EQ(e.undo.size(), undo);
    EXPECT_EQ(e.redo.size(), redo);
  }
};

// One operation of each outcome, by index: 0 applies, 1 is read but refused because the component
// does not exist, 2 is an object that cannot be read, and 3 is not an object at all.
const char* kMixed =
    R"([{"op":"rename_assembly","name":"B"},
        {"op":"remove_component","id":"zz"},
        {"op":"add_mate","id":"x1","mate":{"type":"fixed","a":{"component":"nope"}}},
        "not an op"])";

// Operation 0 has already changed the working copy when operation 1 is refused, so the unchanged
// entry shows that the earlier rename was dropped too.
TEST(AssemblyBatch, StrictRefusalNamesTheOpAndChangesNothing) {
  Batch b(embedded_box("c1", 4));
  const Kept kept(*b.entry());
  auto result = b.run(kMixed, true);
  ASSERT_FALSE(result);
  const operation::OpError& e = result.error();
  EXPECT_EQ(e.code, ErrorCode::kBadRequest);
  EXPECT_EQ(e.message, "op 1: no component with id 'zz'");
  EXPECT_EQ(e.hint, "nothing was applied; fix this op and resend the whole transaction");
  EXPECT_EQ(e.op_index, 1u);
  EXPECT_EQ(e.feature_id, "zz");
  kept.expect_same(*b.entry());
}

TEST(AssemblyBatch, LenientBatchSkipsRefusedOpsAndCommits) {
  Batch b(embedded_box("c1", 4));
  const AssemblyResultHandle before = b.entry()->result;
  auto result = b.run(kMixed, false);
  ASSERT_TRUE(result) << result.error().message;
  const AssemblyBatchResult& r = result.value();
  EXPECT_TRUE(r.committed);
  EXPECT_EQ(r.applied, 1u);
  ASSERT_EQ(r.op_errors.size(), 3u);
  EXPECT_EQ(r.op_errors[0], (OpFailure{"no component with id 'zz'", "zz", 1}));
  EXPECT_EQ(r.op_errors[1].feature_id, "x1");
  // An op that does not read still gives its "id" member.
  EXPECT_EQ(r.op_errors[1].message, "invalid op: unknown field `id`, expected `mate`");
  EXPECT_TRUE(r.op_errors[2].message.starts_with("invalid op: ")) << r.op_errors[2].message;
  EXPECT_EQ(r.op_errors[2].feature_id, std::nullopt);
  // A new assembly starts at revision 1, and the whole batch counts as one step however many
  // operations it holds.
  EXPECT_EQ(r.report.revision, 2u);
  const auto entry = b.entry();
  EXPECT_EQ(entry->document.name, "B");
  EXPECT_EQ(entry->revision, 2u);
  ASSERT_EQ(entry->undo.size(), 1u);
  EXPECT_EQ(entry->undo[0].result, before);  // shared, not copied
  EXPECT_EQ(entry->undo[0].document.name, "A");
}

TEST(AssemblyBatch, NoChangeDryRunAndRebuild) {
  Batch b(embedded_box("c1", 4));
  const Kept kept(*b.entry());
  // An empty list and a list whose only operation is refused end alike: nothing applied, nothing
  // committed, still revision 1.
  for (const char* ops : {"[]", R"([{"op":"remove_mate","id":"m9"}])"}) {
    auto r = b.run(ops, false);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.value().committed);
    EXPECT_EQ(r.value().applied, 0u);
    EXPECT_EQ(r.value().report.revision, 1u);
  }
  // The file does not exist, but a lenient batch accepts a component that fails to load. The
  // answer therefore shows two components, the box and the new one, while the entry keeps its
  // single box.
  auto dry = b.run(R"([{"op":"add_component","component":{"source":{"path":"/nonexistent/p.vtpt"}}}])", false, true);
  ASSERT_TRUE(dry);
  EXPECT_TRUE(dry.value().dry_run);
  EXPECT_FALSE(dry.value().committed);
  EXPECT_EQ(dry.value().document.components.size(), 2u);
  EXPECT_EQ(dry.value().report.components.size(), 2u);
  kept.expect_same(*b.entry());

  // The document stays equal, yet the rebuild commits: there is a second revision, an undo step
  // and a new result handle.
  auto rebuilt = b.run(R"([{"op":"rebuild"}])", true);
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(rebuilt.value().committed);
  EXPECT_EQ(b.entry()->revision, 2u);
  EXPECT_EQ(b.entry()->undo.size(), 1u);
  EXPECT_NE(b.entry()->result, kept.result);
  EXPECT_EQ(b.entry()->document, kept.document);
}

TEST(AssemblyBatch, StrictBatchRefusesANewlyFailingComponent) {
  Batch b(embedded_box("c1", 4));
  const Kept kept(*b.entry());
  // The failing component comes from operation 0 and a harmless rename follows it, so the expected
  // index 0 proves that the error names the operation that added the component and not simply the
  // last one.
  const char* ops = R"([{"op":"add_component","component":{"id":"bad","source":{"path":"/nonexistent/p.vtpt"}}},
                        {"op":"rename_assembly","name":"C"}])";
  auto strict = b.run(ops, true);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().code, ErrorCode::kBadRequest);
  EXPECT_TRUE(strict.error().message.starts_with("component 'bad' could not be loaded: ")) << strict.error().message;
  EXPECT_EQ(strict.error().hint, "nothing was applied; check the component's source path or document");
  EXPECT_EQ(strict.error().op_index, 0u);
  kept.expect_same(*b.entry());

  // Committing the same operations leniently makes the failed load part of the state that the next
  // batch is compared with.
  ASSERT_TRUE(b.run(ops, false).value().committed);
  // The component fails as it did before: a later strict batch is not stopped by it.
  auto again = b.run(R"([{"op":"rename_assembly","name":"D"}])", true);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(again.value().committed);
}

TEST(AssemblyBatch, StrictBatchRefusesANewlyConflictingMate) {
  // Both boxes are fixed and stand 5 apart along Z, so their XY planes lie at 0 and 5 and no
  // movement can bring them together.
  Batch b(embedded_box("c1", 4, R"(,"fixed":true)") + "," +
          embedded_box("c2", 4, R"(,"fixed":true,"transform":{"position":[0,0,5]})"));
  const Kept kept(*b.entry());
  const char* ops = R"([{"op":"rename_assembly","name":"C"},
                        {"op":"add_mate","mate":{"type":"coincident","a":{"component":"c1","plane":"XY"},"b":{"component":"c2","plane":"XY"}}}])";
  auto strict = b.run(ops, true);
  ASSERT_FALSE(strict);
  const operation::OpError& e = strict.error();
  EXPECT_EQ(e.code, ErrorCode::kGeometry);
  // The operation gives the mate no id; "m1" is the one assigned while applying it, and the error
  // is traced back to operation 1 through that id.
  EXPECT_TRUE(e.message.starts_with("mate 'm1' conflicts with the other mates: ")) << e.message;
  EXPECT_EQ(e.hint,
            "nothing was applied; change the mate's references, type or value, or use strict: false to keep it");
  EXPECT_EQ(e.feature_id, "m1");
  EXPECT_EQ(e.op_index, 1u);
  kept.expect_same(*b.entry());

  auto lenient = b.run(ops, false);
  ASSERT_TRUE(lenient);
  EXPECT_TRUE(lenient.value().committed);
  EXPECT_EQ(assembly::assembly_error_count(lenient.value().report), 1u);
}

// The operation is cancelled before the batch starts, and entering its scope makes it the current
// one that the batch asks about. Both the guard and the scope have to stay alive until the run is
// over.
TEST(AssemblyBatch, CancelledBatchChangesNothing) {
  Batch b(embedded_box("c1", 4));
  const Kept kept(*b.entry());
  auto started = b.store->registry()->start("apply_assembly_operations", b.id, std::nullopt);
  auto* guard = std::get_if<operation::OperationGuard>(&started);
  ASSERT_NE(guard, nullptr);
  b.store->registry()->cancel(guard->operation()->snapshot().operation_id);
  auto scope = operation::OperationScope::enter(guard->operation());
  auto r = b.run(R"([{"op":"rename_assembly","name":"B"}])", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::kCancelled);
  EXPECT_EQ(r.error().message, "the operation was cancelled before it committed; nothing was changed");
  kept.expect_same(*b.entry());
}

TEST(AssemblyBatch, AnAssemblyCannotContainItself) {
  LoadingFolder folder;
  // The assembly has to be opened from a real file, because the check is skipped for one without a
  // path. The relative source "a.vtasm" resolves against the folder of that file.
  const auto file = folder.write("a.vtasm", assembly_of("A", ""));
  auto store = assembly_store();
  const std::string id = open_file(*store, file, 0.1).value().model_id;
  // Lenient mode must refuse as well, since the check looks at the finished document and not at
  // one operation.
  for (bool strict : {true, false}) {
    auto r = apply_assembly_operations(
        *store, id, ops_from(R"([{"op":"add_component","component":{"id":"me","source":{"path":"a.vtasm"}}}])"), false,
        strict);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "component 'me': an assembly cannot contain itself");
    EXPECT_EQ(r.error().feature_id, "me");
    EXPECT_EQ(r.error().op_index, 0u);
  }
}

TEST(AssemblyBatch, UndoRedoStepsWithTheSharedResult) {
  Batch b(embedded_box("c1", 4));
  EXPECT_EQ(undo_redo(*b.store, b.id, true).error().message, "nothing to undo");
  EXPECT_EQ(undo_redo(*b.store, b.id, false).error().message, "nothing to redo");
  const AssemblyResultHandle first = b.entry()->result;
  ASSERT_TRUE(b.run(R"([{"op":"rename_assembly","name":"B"}])", true));
  const AssemblyResultHandle second = b.entry()->result;

  auto undone = undo_redo(*b.store, b.id, true);
  ASSERT_TRUE(undone) << undone.error().message;
  EXPECT_EQ(undone.value().as_object().find("document")->as_object().find("name")->as_string(), "A");
  // Undo and redo count the revision up as well: 1 at creation, 2 after the rename, 3 after the
  // undo, 4 after the redo.
  EXPECT_EQ(undone.value().as_object().find("report")->as_object().find("revision")->as_number(),
            base::json::Number::unsigned_integer(3));
  // The very same handle comes back, which shows that the step reused the stored result and did
  // not regenerate.
  EXPECT_EQ(b.entry()->result, first);
  EXPECT_EQ(b.entry()->redo.size(), 1u);
  ASSERT_TRUE(undo_redo(*b.store, b.id, false));
  EXPECT_EQ(b.entry()->result, second);
  EXPECT_EQ(b.entry()->document.name, "B");
  EXPECT_EQ(b.entry()->revision, 4u);

  // A source gone stale since is regenerated before the state comes back.
  b.entry()->undo.back().result->components[0].source->stale.store(true);
  ASSERT_TRUE(undo_redo(*b.store, b.id, true));
  EXPECT_NE(b.entry()->result, first);
  EXPECT_EQ(b.entry()->document.name, "A");
}

TEST(AssemblyBatch, UndoHistoryKeepsTheLatestHundred) {
  Batch b;
  // The replaced states are "A", then "n0" to "n99", 101 in all. With room for 100 the oldest is
  // dropped, and "n100" is the current document, not a history entry.
  for (int i = 0; i < 101; ++i) {
    const std::string ops = R"([{"op":"rename_assembly","name":"n)" + std::to_string(i) + R"("}])";
    ASSERT_TRUE(apply_assembly_operations(*b.store, b.id, ops_from(ops.c_str()), false, true));
  }
  const auto entry = b.entry();
  ASSERT_EQ(entry->undo.size(), 100u);
  EXPECT_EQ(entry->undo.front().document.name, "n0");  // "A" was dropped
}

}  // namespace
}  // namespace vantorel::core::document
