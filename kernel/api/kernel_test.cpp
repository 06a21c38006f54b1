/*
 * Checks how move_faces and offset_faces hand their work to edit_faces, then the numbering of the
 * slot tables and the byte values of error kinds. A recording class overrides the operations,
 * keeps the lists that edit_faces received and answers with an error the test can choose. A test
 * calls a forwarder, compares the returned error with the chosen one, then reads the recorded
 * lists and call count.
 */
#include "kernel/api/kernel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/api/operation_slots.hpp"

namespace vantorel::kernel::api {
namespace {

// Records what edit_faces was called with and answers with a set error.
class RecordingEdits final : public DirectEditOperations {
 public:
  // The records are mutable because edit_faces is const; they hold only the latest call's lists,
  // while calls keeps adding up.
  mutable std::vector<FaceOffset> offsets;
  mutable std::vector<FaceMove> moves;
  mutable int calls = 0;
  // A test may replace this before the call; every override returns it, so no shape is ever
  // produced.
  KernelError answer{"no faces selected", std::nullopt, KernelErrorKind::Refused};

  KernelResult<StepImportResult> import_step(std::span<const std::uint8_t>) const override {
    return base::Err(answer);
  }
  KernelResult<StepImportResult> import_step_with_diagnostics(
      std::span<const std::uint8_t>) const override {
    return base::Err(answer);
  }
  KernelResult<StepImportResult> import_step_with_options(std::span<const std::uint8_t>,
                                                          StepImportOptions) const override {
    return base::Err(answer);
  }
  KernelResult<FaceClassification> face_classification(const ShapeHandle&) const override {
    return base::Err(answer);
  }
  KernelResult<std::vector<FaceDistance>> face_distances(const ShapeHandle&,
                                                         const Point3&) const override {
    return base::Err(answer);
  }
  KernelResult<DeleteFacesResult> delete_faces(const ShapeHandle&, FaceIds) const override {
    return base::Err(answer);
  }
  KernelResult<ShapeHandle> edit_faces(const ShapeHandle&, std::span<const FaceOffset> o,
                                       std::span<const FaceMove> m) const override {
    ++calls;
    offsets.assign(o.begin(), o.end());
    moves.assign(m.begin(), m.end());
    return base::Err(answer);
  }
};

// Only passed along: the overrides here ignore the handle they are given.
const ShapeHandle kBody = ShapeHandle::make<int>(0);

TEST(DirectEditForwarders, MoveFacesGivesOneCopyOfTheTransformPerIdInOrder) {
  RecordingEdits edits;
  Matrix4 shift = Matrix4::identity();
  shift.cols[3] = {1, 2, 3, 1};
  // 5 comes twice and before 2, so a forwarder that sorted the ids or dropped duplicates would
  // fail the comparison of moves below.
  const std::vector<std::uint32_t> ids = {5, 2, 5};
  auto answer = edits.move_faces(kBody, ids, shift);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), edits.answer);  // passed through unchanged
  EXPECT_EQ(edits.calls, 1);
  EXPECT_TRUE(edits.offsets.empty());
  EXPECT_EQ(edits.moves, (std::vector<FaceMove>{{5, shift}, {2, shift}, {5, shift}}));
}

TEST(DirectEditForwarders, OffsetFacesPassesItsOffsetsAndNoMoves) {
  RecordingEdits edits;
  // Differs from the default answer, so the comparison below shows that the error really comes
  // from this call.
  edits.answer = {"offset of face 3 is not a finite number (NaN)", std::nullopt,
                  KernelErrorKind::Refused};
  const std::vector<FaceOffset> offsets = {{3, 0.5}, {1, -2.0}};
  auto answer = edits.offset_faces(kBody, offsets);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), edits.answer);
  EXPECT_EQ(edits.offsets, offsets);
  EXPECT_TRUE(edits.moves.empty());
}

TEST(DirectEditForwarders, EmptySelectionsReachTheEditAsBothListsEmpty) {
  RecordingEdits edits;
  (void)edits.move_faces(kBody, {}, Matrix4::identity());
  EXPECT_TRUE(edits.offsets.empty());
  EXPECT_TRUE(edits.moves.empty());
  (void)edits.offset_faces(kBody, {});
  // The lists would also be empty had edit_faces never run; the count of 2 proves that an empty
  // selection is still forwarded and not answered early.
  EXPECT_EQ(edits.calls, 2);
  EXPECT_TRUE(edits.offsets.empty());
  EXPECT_TRUE(edits.moves.empty());
}

TEST(OperationSlots, TablesNumberEverySlotOnceInOrder) {
  // A failed ASSERT_EQ leaves only this lambda, so a table of the wrong size is not walked but the
  // tables after it are still checked.
  const auto check = [](const auto& table, std::size_t size) {
    ASSERT_EQ(table.size(), size);
    std::set<std::string_view> names;
    for (std::size_t k = 0; k < table.size(); ++k) {
      // Slots count from 1 while the array counts from 0: index 15 must hold slot 16.
      EXPECT_EQ(table[k].slot, k + 1) << table[k].name;
      EXPECT_TRUE(names.insert(table[k].name).second) << table[k].name;
    }
  };
  check(kKernelSlots, 3);
  check(kKernelOperationSlots, 38);
  check(kDirectEditSlots, 9);
  // Numbering alone would not notice two names changing places, so a few names are tied to their
  // positions; index 37 is the last of 38.
  EXPECT_EQ(kKernelOperationSlots[15].name, "validity_check");
  EXPECT_EQ(kKernelOperationSlots[19].label_or_name(), "stl_export");
  EXPECT_EQ(kKernelOperationSlots[37].label_or_name(), "deserialize");
  EXPECT_EQ(kKernelName, "vantorel-kernel");
}

// The core stores and compares these bytes; renumbering one breaks it.
TEST(KernelErrorKinds, KeepTheirBytes) {
  const std::vector<std::pair<KernelErrorKind, int>> kinds = {
      {KernelErrorKind::Refused, 0},  {KernelErrorKind::Parse, 3},     {KernelErrorKind::MeshOnly, 4},
      {KernelErrorKind::Invalid, 5},  {KernelErrorKind::Crashed, 6},   {KernelErrorKind::Cancelled, 7},
      {KernelErrorKind::Unsupported, 8}};
  for (const auto& [kind, byte] : kinds) EXPECT_EQ(static_cast<int>(kind), byte);
}

}  // namespace
}  // namespace vantorel::kernel::api
