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
#include "core/part/part_fields.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/writing.hpp"
#include "core/regen/imports/part_files.hpp"

namespace vantorel::core::regen {

// Raised whenever the signature comes to see a change it did not see
// before: a result stored under an older one may hold a body that such a
// change left stale, so the stored geometry cache's key carries it.
// 2: the expressions are those of the typed feature (1 skipped every text
// under a list of member names, among them a cylinder's "base").
// 3: a full-turn revolve makes each flat side one face (as the document's
// face numbering says), not four quarters.
// 4: so do the turned tools of holes (drill points, countersinks,
// counterdrills).
inline constexpr std::uint32_t kSignatureVersion = 4;

// The texts of every Expr of a record (a feature, a plane), in the order it
// writes them: taken from the record's own fields, whatever member holds
// them, and never a text that is not an expression (an id, a keyword, a
// sketch text's words).
template <class T>
std::vector<std::string> expression_texts(const T& record) {
  return part::expression_texts_of(record);
}

// SipHash-1-3 under zero keys of: the previous signature (8 bytes LE), the
// feature's compact JSON value and 0xFF, then per parameter name that one of
// its expression texts names, in byte order: the name and 0xFF, its value (1
// and the bits, or 0) and its error (1, the text and 0xFF, or 0).
// An import that links a file by path also feeds the file's stamp (or the
// error reaching it) and 0xFF, read through `files` when given.
std::uint64_t feature_signature(std::uint64_t previous, const part::Feature& feature, const part::ParameterScope& parameters,
                                const PartFiles* files = nullptr);

}  // namespace vantorel::core::regen
