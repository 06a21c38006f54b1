#pragma once
// The part file (".vtpt"): one JSON object, the part document's members and
// "embedded", which holds the STEP files import features were made from and
// the geometry cache. Every object's members stand in byte order of their
// names, the text is printed two-space pretty and ends in one line feed, so
// that a file written from what was read is the same file, byte for byte.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "core/document/geometry_cache/container.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"

namespace vantorel::core::document {

// The name a stored file gets when its entry gives none.
inline constexpr std::string_view kDefaultStoredFileName = "model.step";

// A part file as read: the document (never holding "embedded"), its stored
// files by entry key, and the cache entry when one could be taken.
struct PartFile {
  part::PartDocument document;
  std::map<std::string, regen::EmbeddedFile> embedded;
  std::optional<GeometryCacheBlob> geometry_cache;
};

// The file's bytes read into a PartFile, or one sentence for the user: a
// JSON or document error (as format_document_error shows it), "'embedded'
// must be an object", "embedded file '<key>' has no data", "embedded file
// '<key>': invalid base64". A cache entry that cannot be taken is no error:
// the part is simply regenerated. The document is not validated here.
base::Result<PartFile, std::string> parse_part_file(std::span<const std::uint8_t> bytes);

// The file's text: the document's sorted pretty JSON with "embedded" holding
// every stored file an import feature names (once, as "text" when it is
// UTF-8, else "base64") and the cache entry when given, then "\n". Refused:
// "embedded file '<key>' is missing", and a document holding a number that
// could not be read back ("cannot save: <field> is not a finite number;
// give it a value and save again").
base::Result<std::string, std::string> write_part_file(const part::PartDocument& document,
                                                       const std::map<std::string, regen::EmbeddedFile>& embedded,
                                                       const GeometryCacheBlob* geometry_cache);

// write_part_file's text put in place at `path` through the atomic write
// (a synced ".tmp" sibling renamed over the target, then the folder
// synced); on any refusal the old file stays as it was.
base::Result<void, std::string> save_part_file(const std::filesystem::path& path, const part::PartDocument& document,
                                               const std::map<std::string, regen::EmbeddedFile>& embedded,
                                               const GeometryCacheBlob* geometry_cache);

// The refusal of a save whose document holds a non-finite number at `field`.
std::string non_finite_save_error(std::string_view field);

}  // namespace vantorel::core::document
