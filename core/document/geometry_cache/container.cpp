/*
 * Computes the key that ties a cache to its inputs, and converts between a cache's header and body
 * texts, its compressed payload, and its JSON entry in a part file. Writing goes from
 * encode_geometry_cache to geometry_cache_entry; reading goes back through
 * find_geometry_cache_entry and open_geometry_cache. Opening compares keys, inflates under a
 * limit, and then consumes the payload from front to back through one shrinking span, so the order
 * of reads must mirror the order of writes. A refusal comes back as an error text rather than a
 * partial result.
 */
#include "core/document/geometry_cache/container.hpp"

#include <algorithm>
#include <limits>

#include "base/codec/base64.hpp"
#include "base/codec/deflate.hpp"
#include "base/codec/sha256.hpp"
#include "base/json/json.hpp"
#include "core/regen/cache/signature.hpp"

namespace vantorel::core::document {
namespace {

constexpr std::uint64_t kMiB = 1048576;

// Shifting out the lowest byte first fixes the stored order as little-endian whatever the host
// uses: 513 becomes 01 02 followed by six zero bytes.
void append_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The caller must pass at least eight bytes. Reading starts at the highest byte, so 01 02 and six
// zeros give 2 * 256 + 1 = 513.
std::uint64_t read_u64(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[static_cast<std::size_t>(i)];
  return v;
}

void append_bytes(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// Hashes one growing string, so the text and the order of its pieces are part of the key. Changing
// either makes existing caches miss and their parts regenerate.
std::string geometry_cache_key(std::string_view kernel_name, const part::PartDocument& document,
                               const LinkedFileSummary& linked_file) {
  std::string input = std::string(kGeometryCacheMarker) + " " + std::to_string(kGeometryCacheFormat) + "\n";
  // A cache computed under an older regeneration signature may hold a body
  // that an edit left stale: its key no longer matches, and the part is
  // regenerated once.
  input += "signature " + std::to_string(regen::kSignatureVersion) + "\n";
  input += kernel_name;
  input += '\n';
  part::PartDocument::write_compact_json(document, input);
  for (const part::Feature& feature : document.features) {
    const auto* import = part::feature_body<part::ImportFeature>(feature.kind);
    // An import with an embedded source is skipped even when it also has a path; suppression is
    // not looked at, so a suppressed link still counts.
    if (import == nullptr || !import->source.path || import->source.embedded) continue;
    // The length is given because the literal holds a NUL: newline, six letters and the NUL make
    // 8, and a view built without it would stop at 7. The NULs mark where the path begins and
    // ends.
    input += std::string_view("\nlinked\0", 8);
    input += *import->source.path;
    input += '\0';
    input += linked_file(*import->source.path);
  }
  return base::codec::sha256_hex(input);
}

std::uint64_t geometry_cache_inflate_cap(std::uint64_t compressed) {
  // The division tests for overflow before multiplying, and a product that would not fit
  // saturates. 1 MiB of input allows 256 MiB, while 100 KiB would allow 25 MiB and is raised to
  // the 64 MiB floor.
  const std::uint64_t scaled =
      compressed > std::numeric_limits<std::uint64_t>::max() / 256 ? std::numeric_limits<std::uint64_t>::max() : compressed * 256;
  return std::clamp(scaled, 64 * kMiB, 512 * kMiB);
}

// The returned block is a view into the caller's buffer, not a copy. `rest` moves past the block
// on success and stays where it was on failure. With a length of 3 and 20 bytes left, the block is
// bytes 8 to 10 and 9 bytes remain.
base::Result<std::span<const std::uint8_t>, std::string> read_cache_block(std::span<const std::uint8_t>& rest) {
  if (rest.size() < 8) return base::Err(std::string("truncated geometry cache"));
  const std::uint64_t n = read_u64(rest.first(8));
  // Compared without adding, so that a length near 2^64 cannot wrap.
  if (n > rest.size() - 8) return base::Err(std::string("truncated geometry cache"));
  const auto block = rest.subspan(8, static_cast<std::size_t>(n));
  rest = rest.subspan(8 + static_cast<std::size_t>(n));
  return block;
}

base::Result<OpenedGeometryCache, std::string> open_geometry_cache(const GeometryCacheBlob& blob,
                                                                   std::string_view expected,
                                                                   std::span<const std::string> feature_ids) {
  using base::Err;
  // Comparing keys first spares the inflation of a stale cache.
  if (blob.key != expected) return Err(std::string("the geometry cache is for another version of this part"));
  // A static empty vector gives the reference below something to bind to when the blob has no
  // data; the empty input then goes through inflation like other input.
  static const std::vector<std::uint8_t> kNone;
  const std::vector<std::uint8_t>& compressed = blob.data ? *blob.data : kNone;
  const std::uint64_t cap = geometry_cache_inflate_cap(compressed.size());
  auto inflated = base::codec::inflate_raw(compressed, cap);
  if (!inflated) return Err("damaged geometry cache: " + inflated.error());
  if (inflated.value().more)
    return Err("damaged geometry cache: it expands to more than " + std::to_string(cap / kMiB) + " MB");

  OpenedGeometryCache opened;
  // The payload must reach its final owner before spans are taken. Moving the result keeps the
  // vector's buffer and so the spans, whereas a copy's blocks would still point into the
  // original's payload.
  opened.payload = std::move(inflated.value().bytes);
  std::span<const std::uint8_t> rest(opened.payload);
  // The size test must come first, since std::equal reads eight bytes from `rest` without checking
  // its end.
  if (rest.size() < 8 || !std::equal(kGeometryCacheMagic.begin(), kGeometryCacheMagic.end(), rest.begin()))
    return Err(std::string("not a geometry cache (bad magic)"));
  rest = rest.subspan(8);
  auto header_block = read_cache_block(rest);
  if (!header_block) return Err(header_block.error());
  const std::string_view header_text(reinterpret_cast<const char*>(header_block.value().data()), header_block.value().size());
  auto header = base::json::from_text<GeometryCacheHeader>(header_text);
  if (!header) return Err("damaged geometry cache: " + header.error().text());
  opened.header = std::move(header.value());
  // The header carries its own key inside the compressed data, so a payload placed under the right
  // outer key but made for another document is still refused.
  if (opened.header.format != kGeometryCacheFormat || opened.header.key != expected)
    return Err(std::string("geometry cache format or key mismatch"));
  // Feature reports are matched by position, so the same ids in another order are refused too.
  const auto& reports = opened.header.features;
  bool same = reports.size() == feature_ids.size();
  for (std::size_t i = 0; same && i < reports.size(); ++i) same = reports[i].id == feature_ids[i];
  if (!same) return Err(std::string("geometry cache features do not match the document"));
  // The body count comes from the file, so it does not set the allocation alone. A body takes at
  // least two 8-byte lengths, hence no more than rest.size() / 16 can follow: 40 bytes left
  // reserve at most 3 places.
  opened.blocks.reserve(std::min<std::size_t>(opened.header.bodies.size(), rest.size() / 16 + 1));
  for (std::size_t i = 0; i < opened.header.bodies.size(); ++i) {
    auto text = read_cache_block(rest);
    if (!text) return Err(text.error());
    auto mesh = read_cache_block(rest);
    if (!mesh) return Err(mesh.error());
    opened.blocks.push_back({text.value(), mesh.value()});
  }
  // Leftover bytes mean that the header's body count and the stored blocks disagree.
  if (!rest.empty()) return Err(std::string("geometry cache has trailing data"));
  return opened;
}

base::Result<GeometryCacheBlob, std::string> encode_geometry_cache(const GeometryCacheHeader& header,
                                                                   std::span<const std::string> body_texts) {
  const std::string header_text = base::json::to_text(header);
  std::vector<std::uint8_t> payload;
  // The 16 is the 8-byte magic plus the header's 8-byte length; per body, 16 covers the lengths of
  // its text and its mesh.
  std::size_t size = 16 + header_text.size();
  for (const std::string& text : body_texts) size += 16 + text.size();
  payload.reserve(size);
  append_bytes(payload, kGeometryCacheMagic);
  append_u64(payload, header_text.size());
  append_bytes(payload, header_text);
  // Opening reads two blocks per header body, so with fewer texts than bodies it would find the
  // payload truncated, and with more it would find trailing data.
  for (const std::string& text : body_texts) {
    append_u64(payload, text.size());
    append_bytes(payload, text);
    append_u64(payload, 0);  // meshes are rebuilt on opening, which keeps part files small
  }
  auto compressed = base::codec::deflate_raw(payload, 6);
  if (!compressed) return base::Err(compressed.error());
  return GeometryCacheBlob{header.key, std::make_shared<const std::vector<std::uint8_t>>(std::move(compressed.value()))};
}

std::optional<GeometryCacheBlob> find_geometry_cache_entry(const base::json::Value& embedded) {
  if (!embedded.is_object()) return std::nullopt;
  std::optional<GeometryCacheBlob> found;
  // Members are held in name order; the last qualifying one decides.
  for (const base::json::Member& member : embedded.as_object()) {
    const base::json::Value& entry = member.value;
    if (!entry.is_object()) continue;
    const base::json::Value* format = entry.as_object().find("format");
    if (format == nullptr || !format->is_string() || format->as_string() != kGeometryCacheMarker) continue;
    // Forgetting the earlier match before checking this one lets a broken later entry hide a valid
    // earlier one.
    found.reset();
    const base::json::Value* key = entry.as_object().find("key");
    const base::json::Value* data = entry.as_object().find("base64");
    if (key == nullptr || !key->is_string() || data == nullptr || !data->is_string()) continue;
    auto bytes = base::codec::base64_decode_lenient(data->as_string());
    if (!bytes) continue;
    found = GeometryCacheBlob{key->as_string(), std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))};
  }
  return found;
}

base::json::Value geometry_cache_entry(const GeometryCacheBlob& blob) {
  static const std::vector<std::uint8_t> kNone;
  base::json::Map entry;
  entry.insert_or_assign("base64", base::json::Value(base::codec::base64_encode(blob.data ? *blob.data : kNone)));
  entry.insert_or_assign("format", base::json::Value(std::string(kGeometryCacheMarker)));
  entry.insert_or_assign("key", base::json::Value(blob.key));
  entry.insert_or_assign("name", base::json::Value("geometry cache"));
  return base::json::Value(std::move(entry));
}

}  // namespace vantorel::core::document

namespace vantorel::base::json {

using core::document::GeometryCacheHeader;

const Record<GeometryCacheHeader>& Mapping<GeometryCacheHeader>::record() {
  using H = GeometryCacheHeader;
  // The field names and their order are the stored header format. The record is a function-local
  // static, built on the first call, so the returned reference stays valid.
  static const auto r = Record<H>("Header")
                            .field("format", &H::format)
                            .field("key", &H::key)
                            .field("features", &H::features)
                            .field("sketches", &H::sketches)
                            .field("planes", &H::planes)
                            .field("references", &H::references)
                            .field("holes", &H::holes)
                            .field("threads", &H::threads)
                            .field("bodies", &H::bodies);
  return r;
}

}  // namespace vantorel::base::json
