#pragma once
// The small rules every reader and editor of a part applies to the names and
// ids users choose, the generators that fill in an id or a name a document
// leaves out, the full check of a reference image, and the text in which a
// JSON error of a document file is shown. Pure functions: nothing is stored,
// logged or read from disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/part/features/feature.hpp"
#include "core/part/styles/reference_image.hpp"
#include "core/part/values/plane_ref.hpp"

namespace vantorel::core::part {

// A letter or '_' first, then letters, digits and '_' (ASCII only).
bool is_valid_parameter_name(std::string_view name);
// One of the constants and functions an expression knows ("pi", "sin", ...).
bool is_reserved_expression_name(std::string_view name);

// None when the id has 1 to 64 bytes of letters, digits, '-' and '_'; else
// "invalid feature id '<id>' (use 1-64 letters, digits, '_' or '-')".
std::optional<std::string> validate_item_id(std::string_view id);

// "f" / "ref" and one more than the largest number following that prefix
// among the ids in use.
std::string next_feature_id(const std::vector<Feature>& features);
std::string next_reference_id(const std::vector<Reference>& references);

// "<kind label> <k>" with k from one more than the count of features of that
// kind, raised past every name already taken.
std::string default_feature_name(const std::vector<Feature>& features, const FeatureKind& kind);
// The label of a kind in generated names: "Sketch", "Linear pattern", ...
std::string_view feature_kind_label(const FeatureKind& kind);

// The stem of the image file's name, or "Reference <position>".
std::string default_reference_name(const Reference& reference, std::size_t position);

// The first failure of a reference image's id, source, path or data URL,
// plane, placement, opacity and calibration, or none.
std::optional<std::string> validate_reference_image(const Reference& reference);

// None when a plane is given exactly one way (base, face, explicit origin and
// normal, or a plane feature), with body only beside a face; else the reason.
std::optional<std::string> check_plane_ref(const PlaneRef& plane);

// The longest name a part, an assembly or a drawing may take, in bytes of
// its UTF-8 text. No user meets it: a name becomes a file name (at most 255
// bytes here) and a window title. It keeps every answer and log line that
// names a model small: without a bound one 10 MB name made each status and
// model list too large to send to any client.
inline constexpr std::size_t kMaxDocumentNameBytes = 1024;
// None when `name` has at most kMaxDocumentNameBytes; else "<what> is <n>
// bytes long; names are limited to 1024 bytes", `what` such as "the part
// name".
std::optional<std::string> check_document_name_length(std::string_view name, std::string_view what);

// A JSON reader's error for the user: its position appended, and every
// quoted value from the file replaced by "…" so file contents never reach
// the message; short backquoted names (fields, variants) stay.
std::string format_document_error(std::string_view message, std::uint64_t line, std::uint64_t column);

}  // namespace vantorel::core::part
