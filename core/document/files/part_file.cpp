#include "core/document/files/part_file.hpp"

#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/codec/base64.hpp"
#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "core/document/io/atomic_write.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/non_finite.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::document {
namespace {

namespace json = base::json;
using Bytes = std::vector<std::uint8_t>;

std::string no_data(std::string_view key) { return "embedded file '" + std::string(key) + "' has no data"; }

bool is_cache_entry(const json::Value& entry) {
  const json::Value* format = entry.find("format");
  return format != nullptr && format->is_string() && format->as_string() == kGeometryCacheMarker;
}

// One stored-file entry of "embedded" into its record.
base::Result<regen::EmbeddedFile, std::string> read_stored_file(std::string_view key, const json::Value& entry) {
  if (!entry.is_object() || entry.as_object().empty()) return base::Err(no_data(key));
  regen::EmbeddedFile file;
  const json::Value* name = entry.find("name");
  file.name = name != nullptr && name->is_string() ? name->as_string() : std::string(kDefaultStoredFileName);
  // "text" wins over "base64"; the latter is then never decoded.
  if (const json::Value* text = entry.find("text"); text != nullptr && text->is_string()) {
    const std::string& s = text->as_string();
    file.data = std::make_shared<const Bytes>(s.begin(), s.end());
  } else if (const json::Value* data = entry.find("base64"); data != nullptr && data->is_string()) {
    auto decoded = base::codec::base64_decode_lenient(data->as_string());
    if (!decoded) return base::Err("embedded file '" + std::string(key) + "': invalid base64");
    file.data = std::make_shared<const Bytes>(std::move(*decoded));
  } else {
    return base::Err(no_data(key));
  }
  return file;
}

// The stored-file keys import features name, once each, in feature order.
std::vector<std::string> named_stored_files(const part::PartDocument& document) {
  std::vector<std::string> keys;
  for (const part::Feature& feature : document.features) {
    const auto* import = std::get_if<part::DeepBox<part::ImportFeature>>(&feature.kind);
    if (import == nullptr || !(*import)->source.embedded) continue;
    const std::string& key = *(*import)->source.embedded;
    bool seen = false;
    for (const std::string& k : keys) seen = seen || k == key;
    if (!seen) keys.push_back(key);
  }
  return keys;
}

json::Value stored_file_entry(const regen::EmbeddedFile& file) {
  static const Bytes kNone;
  const Bytes& bytes = file.data ? *file.data : kNone;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  json::Map entry;
  if (base::is_valid_utf8(text)) {
    entry.insert_or_assign("text", json::Value(text));
  } else {
    entry.insert_or_assign("base64", json::Value(base::codec::base64_encode(bytes)));
  }
  entry.insert_or_assign("format", json::Value("step"));
  entry.insert_or_assign("name", json::Value(file.name));
  return json::Value(std::move(entry));
}

}  // namespace

std::size_t count_json_values(std::string_view text, std::size_t limit) {
  // A value or a name is a string, an array, an object or a run of the
  // characters numbers and literals are made of; each is counted where it
  // starts.
  const auto in_token = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
           c == '.';
  };
  std::size_t count = 0;
  bool in_string = false;
  bool escaped = false;
  bool token = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    const bool starts = c == '"' || c == '[' || c == '{' || (in_token(c) && !token);
    token = in_token(c);
    in_string = c == '"';
    if (starts && ++count > limit) return count;
  }
  return count;
}

std::string part_file_too_large_error() {
  return "the part holds more than " + std::to_string(kMaxPartFileValues) +
         " values and member names, more than any part document needs";
}

std::string non_finite_save_error(std::string_view field) {
  return "cannot save: " + std::string(field) + " is not a finite number; give it a value and save again";
}

base::Result<PartFile, std::string> parse_part_file(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (count_json_values(text, kMaxPartFileValues) > kMaxPartFileValues) return base::Err(part_file_too_large_error());
  // The document is read from the text where it stands, as from the tree
  // the text parses to (the same record, the same sentences): the tree
  // would hold several times the file. Only "embedded" is built.
  std::optional<json::Value> embedded;
  auto document = json::from_text_in_key_order<part::PartDocument>(text, "embedded", &embedded);
  if (!document) {
    const json::Error& e = document.error();
    return base::Err(part::format_document_error(e.message, e.line, e.column));
  }

  PartFile file;
  file.document = std::move(document).value();
  if (!embedded) return file;
  if (!embedded->is_object()) return base::Err(std::string("'embedded' must be an object"));
  for (const json::Member& member : embedded->as_object()) {
    if (member.value.is_object() && is_cache_entry(member.value)) continue;
    auto stored = read_stored_file(member.key, member.value);
    if (!stored) return base::Err(std::move(stored).error());
    file.embedded.insert_or_assign(member.key, std::move(stored).value());
  }
  file.geometry_cache = find_geometry_cache_entry(*embedded);
  return file;
}

namespace {

// The file's JSON value: the document with "embedded" holding its stored
// files and the cache entry when given.
base::Result<json::Value, std::string> part_file_value(const part::PartDocument& document,
                                                       const std::map<std::string, regen::EmbeddedFile>& embedded,
                                                       const GeometryCacheBlob* geometry_cache) {
  json::Value root = part::to_json_value(document);
  const std::vector<std::string> keys = named_stored_files(document);
  if ((!keys.empty() || geometry_cache != nullptr) && root.is_object()) {
    json::Map entries;
    for (const std::string& key : keys) {
      const auto found = embedded.find(key);
      if (found == embedded.end()) return base::Err("embedded file '" + key + "' is missing");
      entries.insert_or_assign(key, stored_file_entry(found->second));
    }
    // A stored file under the cache entry's own name keeps its place: the
    // cache is only a shortcut (the part regenerates without it), the
    // stored file is the only copy of an import's source.
    if (geometry_cache != nullptr && !entries.contains(kGeometryCacheMarker)) {
      entries.insert_or_assign(std::string(kGeometryCacheMarker), geometry_cache_entry(*geometry_cache));
    }
    root.as_object().insert_or_assign("embedded", json::Value(std::move(entries)));
  }
  return root;
}

}  // namespace

base::Result<std::string, std::string> write_part_file(const part::PartDocument& document,
                                                       const std::map<std::string, regen::EmbeddedFile>& embedded,
                                                       const GeometryCacheBlob* geometry_cache) {
  // A non-finite number would be written as null, which no reader takes
  // back: the saved file would never open again.
  if (auto field = part::find_non_finite_number(document)) return base::Err(non_finite_save_error(*field));
  auto root = part_file_value(document, embedded, geometry_cache);
  if (!root) return base::Err(std::move(root).error());
  std::string out = part::sorted_pretty_text(root.value());
  if (count_json_values(out, kMaxPartFileValues) > kMaxPartFileValues) {
    return base::Err("cannot save: " + part_file_too_large_error() + "; a file that large would not open again");
  }
  out += '\n';
  return out;
}

base::Result<std::size_t, std::string> count_part_file_values(
    const part::PartDocument& document, const std::map<std::string, regen::EmbeddedFile>& embedded) {
  auto root = part_file_value(document, embedded, nullptr);
  if (!root) return base::Err(std::move(root).error());
  // The compact text holds the same values and names as the saved one.
  const std::string text = json::to_text(root.value(), json::WriteOptions{false, &json::append_plain_float});
  return count_json_values(text, SIZE_MAX) + kGeometryCacheEntryValues;
}

base::Result<void, std::string> save_part_file(const std::filesystem::path& path, const part::PartDocument& document,
                                               const std::map<std::string, regen::EmbeddedFile>& embedded,
                                               const GeometryCacheBlob* geometry_cache) {
  auto text = write_part_file(document, embedded, geometry_cache);
  if (!text) return base::Err(std::move(text).error());
  auto written = write_atomic(path, text.value());
  if (!written) return base::Err(std::move(written.error().message));
  return {};
}

}  // namespace vantorel::core::document
