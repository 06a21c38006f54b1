/*
 * Drives drawing_undo_redo on a drawing built by hand and registered in a real store, with a
 * callback that records what it is asked to project. The tests follow the title through edits,
 * undos and redos, and check the revision, the dirty flag, the length of the undo list and the
 * refusals.
 */
#include "core/document/store/drawing_history.hpp"

#include <gtest/gtest.h>

#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;

struct Fixture {
  ModelStore store{kernel::adapter::make_kernel()};
  // Shared with the store, so a test can read the revision and the undo list straight after a
  // step.
  std::shared_ptr<OpenDrawing> drawing = std::make_shared<OpenDrawing>();
  std::string id;
  std::vector<std::pair<std::string, std::uint64_t>> projected;  // title, revision
  std::vector<bool> dirty;
  bool fail = false;

  Fixture() {
    id = store.next_model_id();
    drawing->id = id;
    drawing->document.title_block.title = "v0";
    drawing->saved_revision = 1;
    store.add_model({id, drawing});
  }
  // Copies, changes and commits under one exclusive lock, so no other writer can get in between.
  // Setting the title it already has adds no undo step.
  void edit(const std::string& title) {
    std::unique_lock lock(drawing->document_lock);
    drawing::DrawingDocument changed = drawing->document;
    changed.title_block.title = title;
    drawing->commit(std::move(changed));
  }
  // Records the call before it can fail, so a failed projection is recorded too.
  base::Result<base::json::Value, operation::OpError> step(bool undo) {
    return drawing_undo_redo(store, id, undo, [&](const drawing::DrawingDocument& d, std::uint64_t rev, bool is_dirty) -> base::Result<base::json::Value, operation::OpError> {
      projected.emplace_back(d.title_block.title, rev);
      dirty.push_back(is_dirty);
      if (fail) return base::Err(operation::OpError::make(ErrorCode::kIo, "source model cannot be loaded"));
      return base::json::Value(rev);
    });
  }
  std::string title() {
    std::shared_lock lock(drawing->document_lock);
    return drawing->document.title_block.title;
  }
};

TEST(DrawingHistory, StepsBackAndForth) {
  Fixture f;
  EXPECT_EQ(f.step(true).error().message, "nothing to undo");
  EXPECT_EQ(f.step(false).error().message, "nothing to redo");
  EXPECT_EQ(f.drawing->revision, 1u);

  f.edit("v1");
  EXPECT_EQ(f.drawing->revision, 2u);
  f.edit("v1");  // no change: no step
  EXPECT_EQ(f.drawing->undo.size(), 1u);
  ASSERT_TRUE(f.step(true).has_value());
  EXPECT_EQ(f.title(), "v0");
  // The edit made revision 2 and the undo makes 3; it does not go back to 1.
  EXPECT_EQ(f.projected.back(), (std::pair<std::string, std::uint64_t>{"v0", 3}));
  EXPECT_TRUE(f.dirty.back());  // content is the saved one, the revision is not
  ASSERT_TRUE(f.step(false).has_value());
  EXPECT_EQ(f.title(), "v1");
  EXPECT_EQ(f.drawing->revision, 4u);
  EXPECT_EQ(f.step(false).error().message, "nothing to redo");

  // A new change after an undo empties the redo list.
  ASSERT_TRUE(f.step(true).has_value());
  f.edit("v2");
  EXPECT_EQ(f.step(false).error().message, "nothing to redo");

  // A failed re-projection is answered, but the step stays done.
  f.fail = true;
  const auto failed = f.step(true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "source model cannot be loaded");
  // v2 was made on top of the undone v0, so its undo leads to v0 and not to v1.
  EXPECT_EQ(f.title(), "v0");
}

TEST(DrawingHistory, AtMostAHundredStepsAndOnlyDrawings) {
  Fixture f;
  // The 101 edits leave 101 earlier titles, v0 to v100. The list keeps 100, so v0 drops out and
  // the last undo ends at v1.
  for (int i = 1; i <= 101; ++i) f.edit("v" + std::to_string(i));
  int undone = 0;
  while (f.step(true).has_value()) ++undone;
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(f.title(), "v1");

  auto part = std::make_shared<OpenPart>("mp");
  f.store.add_model({"mp", part});
  // The empty callback is never called, because the lookup refuses the model first; calling it
  // would throw std::bad_function_call.
  const auto refused = drawing_undo_redo(f.store, "mp", true, {});
  EXPECT_EQ(refused.error().message, "model 'mp' is not a drawing");
  EXPECT_EQ(refused.error().hint, "use new_drawing to make a drawing of a part, assembly or STEP model");
  EXPECT_EQ(drawing_undo_redo(f.store, "m99", true, {}).error().message, "no open model with id 'm99'");
}

}  // namespace
}  // namespace vantorel::core::document
