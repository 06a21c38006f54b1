#pragma once
// The crash-recovery record "<modelId>.json" that describes one document
// snapshot, entry ids "<session>/<modelId>" and the model-id check.
//
// Records are outside input: a reader refuses a duplicate member, a missing
// required one, a wrong type, a negative or fractional count and trailing
// text; members of other names are ignored. An array of the nine values in
// member order reads too (the last two may be left off).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/mapping.hpp"
#include "base/result.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

struct RecoveryEntry {
  std::string id;  // listings replace it by the id of the folder it was found in
  std::string model_id;
  std::string name;
  std::optional<std::string> source_path;
  std::uint64_t revision = 0;
  std::uint64_t saved_at = 0;  // ms since the Unix epoch
  std::uint64_t bytes = 0;     // size of the snapshot file
  std::string kind = "part";   // "part", "assembly", "drawing"; other words read
  std::optional<std::string> source_model_id;  // a drawing's model
  // Set by listings only: the entry's run ended by a clean exit that kept it
  // (the user quit with the work kept for recovery); never stored.
  std::optional<bool> kept_at_quit;
  // The stamp (file_stamp_text) and content key of the file the model last
  // read or wrote, as the snapshot's session knew it: a recovered model is
  // saved over that file only, never over one another program wrote since.
  // Absent in records of older runs, and for models without a file.
  std::optional<std::string> source_stamp;
  std::optional<std::string> source_content_key;
  // Set by listings only: the file at `source_path` is no longer the one
  // the snapshot's session knew; never stored.
  std::optional<bool> file_changed;
  // A part's snapshot that holds the unconfirmed changes of a sketch the
  // user had open: that sketch's name. Absent when it holds none.
  std::optional<std::string> open_sketch;

  bool operator==(const RecoveryEntry&) const = default;
};

// Splits "<first>/<second>" at the first '/'; none unless both parts are 1
// to 64 ASCII letters, digits, '-' or '_'.
std::optional<std::pair<std::string_view, std::string_view>> parse_entry_id(std::string_view id);

// bad_request "invalid model id '<id>'" unless "x/<id>" is an entry id.
base::Result<void, operation::OpError> check_model_id(std::string_view model_id);

base::Result<RecoveryEntry, std::string> read_recovery_entry(std::string_view text);
// The pretty text the snapshot writer stores (members in order, absent
// optional ones left out).
std::string recovery_entry_text(const RecoveryEntry& entry);

// The snapshot's extension for a record's kind: "vtasm", "vtdrw", else "vtpt".
std::string_view snapshot_extension(std::string_view kind);

}  // namespace vantorel::core::document

namespace vantorel::base::json {

template <>
struct Mapping<core::document::RecoveryEntry> : RecordMapping<core::document::RecoveryEntry> {
  static const Record<core::document::RecoveryEntry>& record();
};

}  // namespace vantorel::base::json
