#pragma once
// The geometry cache inside a part file: the stored result of the part's
// last regeneration, tied by its key to the exact document text, kernel and
// path-linked files it was computed from, so that a saved part opens without
// evaluating its features again.
//
// File entry: a member of the part file's "embedded" object whose value is
// {"base64", "format": "vtpt-geometry-cache", "key", "name"}. Payload: one
// raw deflate stream of "VTPTGC01", the header's length (u64 LE), the
// header (compact JSON), then a (body text, mesh) pair of length-prefixed
// blocks per cached body. A reader either restores everything or gives one
// sentence, after which the part is regenerated.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/regen/report/cached_records.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/report/reports.hpp"

namespace vantorel::core::document {

using regen::CachedBody;
using regen::CachedHole;
using regen::CachedThread;
using regen::Coords3;

inline constexpr std::string_view kGeometryCacheMarker = "vtpt-geometry-cache";
inline constexpr std::string_view kGeometryCacheMagic = "VTPTGC01";
inline constexpr std::uint32_t kGeometryCacheFormat = 3;

// A part's cache as it is held between reading the file, opening, saving and
// writing: never changed, only replaced; copies share the bytes.
struct GeometryCacheBlob {
  std::string key;                                         // 64 lower-case hex digits
  std::shared_ptr<const std::vector<std::uint8_t>> data;  // the compressed payload
};

struct GeometryCacheHeader {
  std::uint32_t format = kGeometryCacheFormat;
  std::string key;
  std::vector<regen::FeatureReport> features;
  std::vector<regen::SketchReport> sketches;
  std::vector<regen::PlaneReport> planes;
  std::vector<regen::ReferenceReport> references;
  std::vector<CachedHole> holes;
  std::vector<CachedThread> threads;
  std::vector<CachedBody> bodies;

  bool operator==(const GeometryCacheHeader&) const = default;
};

// The blocks of one cached body: views into the inflated payload.
struct CachedBodyBlocks {
  std::span<const std::uint8_t> body_text;
  std::span<const std::uint8_t> mesh;  // a KDM buffer, or empty
};

// A payload that passed every container check, ready for its bodies to be
// decoded. The blocks point into `payload`.
struct OpenedGeometryCache {
  std::vector<std::uint8_t> payload;
  GeometryCacheHeader header;
  std::vector<CachedBodyBlocks> blocks;
};

// What a linked import file contributes to the key: its step_content_key, or
// "unreadable: <error>".
using LinkedFileSummary = std::function<std::string(const std::string& path)>;

// The SHA-256 (64 lower-case hex digits) of "vtpt-geometry-cache 3\n",
// "signature <regen::kSignatureVersion>\n", "<kernel name>\n", the
// document's compact JSON and, for every import feature that links a file by
// path (suppressed ones too), "\nlinked\0", the path as the document writes
// it, "\0" and the file's summary.
std::string geometry_cache_key(std::string_view kernel_name, const part::PartDocument& document,
                               const LinkedFileSummary& linked_file);

// The inflate limit for a compressed payload of `compressed` bytes: 256
// times its size, within 64 MiB and 512 MiB.
std::uint64_t geometry_cache_inflate_cap(std::uint64_t compressed);

// Takes one block (a u64 LE length and that many bytes) from the front of
// `rest`, or "truncated geometry cache".
base::Result<std::span<const std::uint8_t>, std::string> read_cache_block(std::span<const std::uint8_t>& rest);

// Checks the blob against the key `expected` and the document's feature ids
// and splits its payload: every refusal of the container, byte for byte
// ("the geometry cache is for another version of this part", "damaged
// geometry cache: ...", "not a geometry cache (bad magic)", ...).
base::Result<OpenedGeometryCache, std::string> open_geometry_cache(const GeometryCacheBlob& blob,
                                                                   std::string_view expected,
                                                                   std::span<const std::string> feature_ids);

// The compressed payload of a header and its bodies' texts (one per header
// body, in order; every mesh block left empty), as a blob under the header's
// key; or the compressor's error text.
base::Result<GeometryCacheBlob, std::string> encode_geometry_cache(const GeometryCacheHeader& header,
                                                                   std::span<const std::string> body_texts);

// The cache entry among the members of a part file's "embedded" object: the
// last member (in name order) whose value is an object with "format"
// "vtpt-geometry-cache" decides; it gives a blob only when its "key" is a
// string and its "base64" a string that decodes.
std::optional<GeometryCacheBlob> find_geometry_cache_entry(const base::json::Value& embedded);

// The entry's value for the part file: {"base64", "format", "key", "name"}.
base::json::Value geometry_cache_entry(const GeometryCacheBlob& blob);

}  // namespace vantorel::core::document

namespace vantorel::base::json {

template <>
struct Mapping<core::document::GeometryCacheHeader> : RecordMapping<core::document::GeometryCacheHeader> {
  static const Record<core::document::GeometryCacheHeader>& record();
};

}  // namespace vantorel::base::json
