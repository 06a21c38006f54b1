#pragma once
// Reading a Value into a typed record, told where in the Value a refusal
// arose: the member keys and element indices from the root down to the
// value that was refused ("drag.grab", "items[0].kind", "[2]"), empty when
// the root itself was refused. The refusal is the one from_value gives; a
// value read whole before its parts are looked at (an untagged enum, or a
// mapping that reads its own Value) is the last step of its path.
#include <optional>
#include <string>

#include "base/json/json.hpp"

namespace vantorel::base::json {

struct PlacedRefusal {
  Error error;
  std::string path;
};

namespace internal {
std::optional<PlacedRefusal> read_value_placed(const Value& value, ReadFn read);
}  // namespace internal

template <class T>
Result<T, PlacedRefusal> from_value_placed(const Value& value) {
  T out{};
  if (auto refusal = internal::read_value_placed(value, [&](Deserializer& d) { Mapping<T>::read(d, out); })) {
    return Err(std::move(*refusal));
  }
  return out;
}

}  // namespace vantorel::base::json
