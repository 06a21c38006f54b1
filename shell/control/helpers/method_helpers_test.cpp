/*
 * Pins the exact method names, sentences and JSON texts that clients see from the helpers. The
 * cases share one record builder and change only the fields that matter to them. Replies are
 * compared as serialised text, so key order and number spelling are checked along with the values.
 */
#include "shell/control/helpers/method_helpers.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::shell::control::helpers {
namespace {

namespace json = base::json;
using core::operation::OperationRecord;
using core::operation::OperationStatus;

// Leaves status at its default. The last replay case depends on that default being kRunning, while
// the committed and failed cases set their own.
OperationRecord running(std::optional<std::string> model, double elapsed, std::optional<std::string> stage) {
  OperationRecord r;
  r.operation_id = "op7";
  r.tool = "apply_operations";
  r.model_id = std::move(model);
  r.elapsed_s = elapsed;
  r.stage = std::move(stage);
  r.started_at = 1700000000123;
  return r;
}

TEST(EditingMethods, ExactlyTheNineNames) {
  const std::string_view editing[] = {"undo",        "redo",         "new_part",        "new_drawing",
                                      "new_assembly", "convert_to_part", "apply_operations", "apply_drawing_operations",
                                      "apply_assembly_operations"};
  for (std::string_view m : editing) EXPECT_TRUE(is_editing_method(m)) << m;
  // Several of these share a length with a real name and so reach a string comparison: "Undo" has
  // 4 characters, "rebuild_part" 12, "apply_operation" 15 and "apply_assembly_operationz" 25.
  // Others, such as the empty string and "undo " with its trailing space, fall to the default
  // case.
  const std::string_view others[] = {"Undo", "undo ", "apply_operation", "", "rebuild_part", "import_dxf",
                                     "new_parts", "apply_sketch_operations", "apply_assembly_operationz"};
  for (std::string_view m : others) EXPECT_FALSE(is_editing_method(m)) << m;
}

TEST(BusyAnswers, MessageAndHintNameTheRunningOperation) {
  const ControlError plain = busy_error(running(std::nullopt, 12.4, std::nullopt));
  EXPECT_EQ(plain.code, "busy");
  EXPECT_EQ(plain.message, "model ? is busy: apply_operations (operation op7) has been running for 12 s");
  EXPECT_EQ(plain.hint, "nothing was applied; wait for it with operation_status (operationId \"op7\"), check the "
                        "model, then send your change again");
  EXPECT_EQ(plain.feature_id, std::nullopt);
  EXPECT_EQ(plain.op_index, std::nullopt);
  // 3.5 lies halfway between 3 and 4 and goes to the even 4; the stage follows in brackets only
  // because it is set.
  EXPECT_EQ(busy_error(running("m3", 3.5, "regenerating")).message,
            "model m3 is busy: apply_operations (operation op7) has been running for 4 s (regenerating)");
  struct Row {
    double seconds;
    std::string_view text;
  };
  // 2.5 and 3.5 together tell ties-to-even from the other rules: always rounding halves up would
  // give 3 for the first, and cutting off the decimals would give 3 for the second.
  const Row rows[] = {{2.5, "2"}, {3.5, "4"}, {0.5, "0"}, {1.5, "2"}, {2.4999, "2"}, {12.6, "13"}};
  for (const Row& row : rows) EXPECT_EQ(whole_seconds_text(row.seconds), row.text) << row.seconds;
}

TEST(Replay, StoredResultGainsTheOperationOtherwiseStillRunningOrInternal) {
  OperationRecord committed = running("m1", 1, std::nullopt);
  committed.status = OperationStatus::kCommitted;
  // Whole floats, negative and large integers read back as the kinds they were written from.
  committed.result = std::make_shared<const std::string>(
      json::to_text(json::Value(json::Map{{"applied", json::Value(3)},
                                          {"offset", json::Value(-4)},
                                          {"replayed", json::Value(false)},
                                          {"scale", json::Value(2.0)},
                                          {"tiny", json::Value(1.5e-7)},
                                          {"total", json::Value(std::uint64_t{18446744073709551615u})}})));
  auto answer = OperationLog::replay(committed);
  ASSERT_TRUE(answer);
  // "operationId" lands between "offset" and "replayed" because the map writes its keys in byte
  // order. The stored false has become true, 2.0 keeps its decimal, and the total, 2^64 - 1, is
  // too large for a signed 64-bit integer and would lose digits as a double.
  EXPECT_EQ(json::to_text(answer.value()), R"({"applied":3,"offset":-4,"operationId":"op7","replayed":true,)"
                                           R"("scale":2.0,"tiny":1.5e-7,"total":18446744073709551615})");

  // A result that is not an object comes back without the two added members.
  committed.result = std::make_shared<const std::string>("[1]");
  EXPECT_EQ(json::to_text(OperationLog::replay(committed).value()), "[1]");

  // No longer running and without a result, so it passes the first check of replay and stops at
  // the second.
  OperationRecord failed = running("m1", 1, std::nullopt);
  failed.status = OperationStatus::kFailed;
  EXPECT_EQ(OperationLog::replay(failed).error(),
            (ControlError{"internal", "request op7 has no stored result", std::nullopt, std::nullopt, std::nullopt}));

  // The stored "{}" would make a valid answer; the running status has to win over it.
  OperationRecord still = running("m1", 1, std::nullopt);
  still.result = std::make_shared<const std::string>("{}");
  EXPECT_EQ(OperationLog::replay(still).error().code, "still_running");
}

TEST(BusyEntries, SixMembersInKeyOrderWithNulls) {
  // An infinite elapsed time and the two absent strings become null, but their keys stay, so a
  // reader finds the same six members in every entry.
  EXPECT_EQ(json::to_text(busy_entry_json(running(std::nullopt, std::numeric_limits<double>::infinity(), std::nullopt))),
            R"({"elapsedS":null,"modelId":null,"operationId":"op7","stage":null,"startedAt":1700000000123,)"
            R"("tool":"apply_operations"})");
  EXPECT_EQ(json::to_text(busy_entry_json(running("m2", 1.5, "s"))),
            R"({"elapsedS":1.5,"modelId":"m2","operationId":"op7","stage":"s","startedAt":1700000000123,)"
            R"("tool":"apply_operations"})");
}

TEST(CoreErrors, KeepEveryMemberUnderTheCodeWord) {
  // Every optional member is filled, so one dropped or swapped during the conversion shows up in
  // the comparison.
  core::operation::OpError io = core::operation::OpError::make(core::operation::ErrorCode::kIo, "disk full");
  io.hint = "free space";
  io.feature_id = "f1";
  io.op_index = 2;
  EXPECT_EQ(control_error_from_core(io), (ControlError{"io", "disk full", "free space", "f1", 2}));
  EXPECT_EQ(control_error_from_core(core::operation::OpError::make(core::operation::ErrorCode::kBadRequest, "x")).code,
            "bad_request");
}

}  // namespace
}  // namespace vantorel::shell::control::helpers
