#pragma once
// A list of part operations applied one by one to a working copy of a part
// document: the in-memory half of a part transaction, before import
// embedding, document checks and regeneration, which the model store runs
// on the working copy afterwards.
//
// Strict: the first operation that cannot be read or applied ends the batch
// with an error naming its position, and no working copy survives. Lenient:
// each failure is listed with its position and the batch goes on with what
// the earlier operations left.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/operation/op_error.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::regen {

// One operation that failed while the batch was lenient.
struct OpFailure {
  std::uint64_t op_index = 0;
  std::optional<std::string> feature_id;  // the element's top-level "id" string
  std::string message;                    // without the "op <i>: " prefix
  bool operator==(const OpFailure&) const = default;
};

struct AppliedOps {
  part::PartDocument document;  // the working copy after the operations
  std::vector<OpFailure> op_errors;
  std::uint64_t applied = 0;
  // Feature or reference id -> position of the last operation that touched
  // it: a later document check or feature failure is charged to it.
  std::map<std::string, std::uint64_t> touched;
  // Positions of the last set_parameter/delete_parameter and of the last
  // set_material/set_appearance, counted whatever their outcome.
  std::optional<std::uint64_t> last_parameter_op;
  std::optional<std::uint64_t> last_style_op;
};

base::Result<AppliedOps, operation::OpError> apply_part_op_list(const part::PartDocument& document,
                                                                std::span<const base::json::Value> ops, bool strict);

}  // namespace vantorel::core::regen
