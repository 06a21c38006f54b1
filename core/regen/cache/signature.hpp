#pragma once
// Feature signatures: a 64-bit hash chaining every earlier feature, the
// feature's own JSON text and the values of the parameters it names, so that
// an equal signature means the feature would leave the same state behind.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/features/feature.hpp"
#include "core/regen/imports/part_files.hpp"

namespace vantorel::core::regen {

// The member names whose string values are identifiers or keywords, never
// expressions.
inline constexpr std::string_view kNonExpressionKeys[] = {
    "id",   "type",      "name",     "sketch",    "target",  "kind",   "base",    "operation",
    "parallel", "plane", "features", "description", "unit",  "direction", "normal", "refs",
    "ref",  "body",      "axis",     "pull",      "orientation", "sections", "surface", "embedded",
    "path", "size",      "standard", "fit",       "endCondition", "thread", "threadClass"};

// Appends every string of `value` that may be an expression: strings under a
// non-expression key are skipped, except the elements of arrays under
// "size", "normal" and "direction" (the components of a vector).
void collect_expression_texts(const base::json::Value& value, std::string_view key, std::vector<std::string>& out);

// SipHash-1-3 under zero keys of: the previous signature (8 bytes LE), the
// feature's compact JSON value and 0xFF, then per referenced parameter name
// in byte order: the name and 0xFF, its value (1 and the bits, or 0) and its
// error (1, the text and 0xFF, or 0).
// An import that links a file by path also feeds the file's stamp (or the
// error reaching it) and 0xFF, read through `files` when given.
std::uint64_t feature_signature(std::uint64_t previous, const part::Feature& feature, const part::ParameterScope& parameters,
                                const PartFiles* files = nullptr);

}  // namespace vantorel::core::regen
