/*
 * Validates the ids that end up in path names, and turns recovery records into JSON text and back.
 * Both id checks share one character rule, so a model id accepted alone also fits as the second
 * half of an entry id. Reading and writing go through the one field table at the end, which ties
 * struct members to their JSON names, their order and their rules for absent values.
 */
#include "core/document/recovery/recovery_entry.hpp"

#include "base/json/json.hpp"

namespace vantorel::core::document {
namespace {

// The longest session or model id part of an entry id: a session name is
// "s" + 13 digits of milliseconds + "-" + a process id; model ids are short.
constexpr std::size_t kEntryIdPartLimit = 64;

bool is_id_part(std::string_view part) {
  if (part.empty() || part.size() > kEntryIdPartLimit) return false;
  for (const char c : part) {
    // Explicit ASCII ranges keep the answer independent of the locale. Refusing '.' and '/' means
    // an accepted part cannot be ".." or name a nested path.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Only the first '/' splits, so "a/b/c" becomes "a" and "b/c", and the second part is then refused
// for its slash. The returned views point into the caller's text and must not outlive it.
std::optional<std::pair<std::string_view, std::string_view>> parse_entry_id(std::string_view id) {
  const std::size_t slash = id.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view first = id.substr(0, slash);
  const std::string_view second = id.substr(slash + 1);
  if (!is_id_part(first) || !is_id_part(second)) return std::nullopt;
  return std::pair(first, second);
}

base::Result<void, operation::OpError> check_model_id(std::string_view model_id) {
  if (is_id_part(model_id)) return {};
  return base::Err(operation::OpError::make(operation::ErrorCode::kBadRequest,
                                            "invalid model id '" + std::string(model_id) + "'"));
}

base::Result<RecoveryEntry, std::string> read_recovery_entry(std::string_view text) {
  auto entry = base::json::from_text<RecoveryEntry>(text);
  if (!entry) return base::Err(entry.error().text());
  return std::move(entry).value();
}

std::string recovery_entry_text(const RecoveryEntry& entry) { return base::json::to_pretty_text(entry); }

// A kind that is not known falls through to the part extension, so its record is matched with a
// ".vtpt" file.
std::string_view snapshot_extension(std::string_view kind) {
  if (kind == "drawing") return "vtdrw";
  if (kind == "assembly") return "vtasm";
  return "vtpt";
}

}  // namespace vantorel::core::document

namespace vantorel::base::json {

using core::document::RecoveryEntry;

// The order here is the order of the written members and of the values in an array record, so a
// field inserted in the middle would shift every later array value. The table is built once, on
// first use.
const Record<RecoveryEntry>& Mapping<RecoveryEntry>::record() {
  static const auto r =
      Record<RecoveryEntry>("RecoveryEntry")
          .field("id", &RecoveryEntry::id)
          .field("modelId", &RecoveryEntry::model_id)
          .field("name", &RecoveryEntry::name)
          .field("sourcePath", &RecoveryEntry::source_path, kSkipIfNone)
          .field("revision", &RecoveryEntry::revision)
          .field("savedAt", &RecoveryEntry::saved_at)
          .field("bytes", &RecoveryEntry::bytes)
          .field("kind", &RecoveryEntry::kind, kDefault)
          .field("sourceModelId", &RecoveryEntry::source_model_id, kDefault | kSkipIfNone)
          .field("keptAtQuit", &RecoveryEntry::kept_at_quit, kDefault | kSkipIfNone)
          .field("sourceStamp", &RecoveryEntry::source_stamp, kDefault | kSkipIfNone)
          .field("sourceContentKey", &RecoveryEntry::source_content_key, kDefault | kSkipIfNone)
          .field("fileChanged", &RecoveryEntry::file_changed, kDefault | kSkipIfNone)
          .field("openSketch", &RecoveryEntry::open_sketch, kDefault | kSkipIfNone);
  return r;
}

}  // namespace vantorel::base::json
