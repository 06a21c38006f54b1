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

// The JSON values and member names a part file may hold. Read into memory
// each costs some 40 to 80 bytes while its text may be two ("0,"), so the
// text is counted before it is parsed. A part needs far fewer: the most
// features a document holds (100000) at a few dozen each, or a sketch of
// 200000 lines at thirteen each. A stored file's text is one value. The
// writer refuses a part above it, so every file saved opens again; a DXF
// import counts the sketch it would add the same way and refuses a drawing
// that would take a part past it (a spline of twelve control points alone
// costs some 130).
inline constexpr std::size_t kMaxPartFileValues = std::size_t{1} << 22;

// The values a save adds for the geometry cache: the entry's key, its
// object with four members and their values, and the "embedded" member
// holding it.
inline constexpr std::size_t kGeometryCacheEntryValues = 12;

// The values and member names of the JSON text, counted without building
// any and without checking the text (a text that is no JSON gets some
// count); counting stops past `limit`.
std::size_t count_json_values(std::string_view text, std::size_t limit);

// The refusal of a part file or document above kMaxPartFileValues.
std::string part_file_too_large_error();

// A part file as read: the document (never holding "embedded"), its stored
// files by entry key, and the cache entry when one could be taken.
struct PartFile {
  part::PartDocument document;
  std::map<std::string, regen::EmbeddedFile> embedded;
  std::optional<GeometryCacheBlob> geometry_cache;
};

// The file's bytes read into a PartFile, or one sentence for the user: a
// JSON or document error (as format_document_error shows it), the file
// above kMaxPartFileValues (nothing is parsed then), "'embedded' must be an
// object", "embedded file '<key>' has no data", "embedded file
// '<key>': invalid base64". A cache entry that cannot be taken is no error:
// the part is simply regenerated. The document is not validated here.
base::Result<PartFile, std::string> parse_part_file(std::span<const std::uint8_t> bytes);

// The file's text: the document's sorted pretty JSON with "embedded" holding
// every stored file an import feature names (once, as "text" when it is
// UTF-8, else "base64") and the cache entry when given, then "\n". Refused:
// "embedded file '<key>' is missing", and a document that could not be read
// back: one holding a number that is not finite ("cannot save: <field> is
// not a finite number; give it a value and save again") or more than
// kMaxPartFileValues values and names.
base::Result<std::string, std::string> write_part_file(const part::PartDocument& document,
                                                       const std::map<std::string, regen::EmbeddedFile>& embedded,
                                                       const GeometryCacheBlob* geometry_cache);

// The values and member names a save of the document writes, counted as
// write_part_file counts them, the geometry cache's entry included
// (whether or not the save will carry one); refused only for a missing
// stored file, with write_part_file's sentence.
base::Result<std::size_t, std::string> count_part_file_values(
    const part::PartDocument& document, const std::map<std::string, regen::EmbeddedFile>& embedded);

// write_part_file's text put in place at `path` through the atomic write
// (a synced ".tmp" sibling renamed over the target, then the folder
// synced); on any refusal the old file stays as it was.
base::Result<void, std::string> save_part_file(const std::filesystem::path& path, const part::PartDocument& document,
                                               const std::map<std::string, regen::EmbeddedFile>& embedded,
                                               const GeometryCacheBlob* geometry_cache);

// The refusal of a save whose document holds a non-finite number at `field`.
std::string non_finite_save_error(std::string_view field);

}  // namespace vantorel::core::document
