#pragma once
// The ids by which mates, operations and reports name components and mates:
// their syntax, the next free numbered id, and the whole-document check of
// ids, component materials and mates.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"

namespace vantorel::core::assembly::checks {

// 1 to 64 bytes of ASCII letters, digits, '_' and '-'; otherwise
// "invalid <kind> id '<id>' (use 1-64 letters, digits, '_' or '-')".
base::Result<void, std::string> check_id(std::string_view id, std::string_view kind);

// The number of "<prefix><digits>" (an optional '+' before the digits, at
// most 2^64 − 1), or none for any other form.
std::optional<std::uint64_t> parse_numbered_id(char prefix, std::string_view id);

// "c<largest + 1>" / "m<largest + 1>" over the numbered ids (wrapping at
// 2^64), or "c1" / "m1" when none is numbered.
std::string next_component_id(const std::vector<Component>& components);
std::string next_mate_id(const std::vector<Mate>& mates);

// The offending component or mate id with the sentence.
struct IdFailure {
  std::string id;
  std::string message;
  friend bool operator==(const IdFailure&, const IdFailure&) = default;
};

// Whether a component's material specification resolves (a library id or a
// valid inline material); the message on failure.
using MaterialCheck = std::function<base::Result<void, std::string>(const part::MaterialSpec&)>;

// Components in order (id syntax, duplicates, material, no `model` source),
// then mates in order (id syntax, duplicates, mate fields); the first
// failure wins. Reads only.
base::Result<void, IdFailure> check_assembly_ids(const AssemblyDocument& document,
                                                 const MaterialCheck& check_material);

}  // namespace vantorel::core::assembly::checks
