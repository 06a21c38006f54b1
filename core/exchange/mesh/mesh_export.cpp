// STL triangles into OBJ and 3MF. Positions are keyed by the 12 bytes of
// their three floats, so -0 and 0 are different vertices and a NaN matches
// only its own bits. The 3MF package is a ZIP of three stored entries with
// fixed dates and no extra fields.
#include "core/exchange/mesh/mesh_export.hpp"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <unordered_map>

#include "base/number_text.hpp"
#include "base/utf8.hpp"
#include "core/exchange/drawing/decimal_text.hpp"
#include "core/exchange/drawing/export_text.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::exchange {
namespace {

using Corner = std::array<float, 3>;
using CornerBits = std::array<std::uint32_t, 3>;

constexpr std::size_t kStlHeader = 84;
constexpr std::size_t kStlRecord = 50;
// Largest value a four-byte ZIP field can hold; sizes and offsets equal to it are still accepted,
// since the checks below use a strict comparison.
constexpr std::uint64_t kZipFieldMax = 0xFFFFFFFFull;

// Mixes whole 32-bit words rather than bytes, then folds the high bits down so that the low bits
// depend on them too. Two positions with the same hash stay distinct, because the map still
// compares all three words.
struct BitsHash {
  std::size_t operator()(const CornerBits& b) const noexcept {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const std::uint32_t v : b) h = (h ^ v) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// Assembles the value byte by byte, so the result does not depend on the host's byte order. The
// caller must make sure that at + 3 lies inside the span; nothing is checked here.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The length alone decides; a leading "solid" plays no part. Two triangles need exactly 84 + 50·2
// = 184 bytes, and one byte more or less makes the buffer count as text. The size test must come
// first because the count occupies bytes 80 to 83, and the 64-bit count keeps the product from
// wrapping.
bool is_binary_stl(std::span<const std::uint8_t> b) {
  if (b.size() < kStlHeader) return false;
  const std::uint64_t n = le32(b, 80);
  return b.size() == kStlHeader + kStlRecord * n;
}

// Whitespace-separated tokens of one line (Unicode White_Space).
std::vector<std::string_view> tokens(std::string_view line) {
  // The returned views point into the line's own storage, so they are valid only as long as that
  // text is. A start of npos means that no token is open.
  std::vector<std::string_view> out;
  std::size_t at = 0, start = std::string_view::npos;
  while (at < line.size()) {
    // Decoding moves `at` past the code point, so its first byte is remembered here; a token must
    // end before the white space, not after it.
    const std::size_t here = at;
    const char32_t c = next_code_point(line, at);
    const bool space = part::is_white_space(c);
    if (space && start != std::string_view::npos) {
      out.push_back(line.substr(start, here - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = here;
    }
  }
  // A token that runs to the end of the line has no white space after it to close it.
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

// Facet, loop and solid lines are ignored: the result is a flat list of corners, which index_stl
// later groups by threes. The keyword must be lower case.
std::vector<Corner> ascii_corners(std::string_view text) {
  std::vector<Corner> corners;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    // The last line may lack a newline; treating the end of the text as one makes start pass the
    // size and ends the loop.
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    const std::vector<std::string_view> t = tokens(line);
    if (t.empty() || t[0] != "vertex") continue;
    Corner c{};
    std::size_t count = 0;
    for (std::size_t k = 1; k < t.size(); ++k) {
      const auto v = read_decimal_single(t[k]);
      // Words that are not numbers are passed over without being counted, so "vertex 1 x 2 3"
      // gives the corner 1, 2, 3.
      if (!v) continue;
      // The count goes on past three while the writes stop, which keeps the array in bounds and
      // still lets "vertex 1 2 3 4" be told apart and left out.
      if (count < 3) c[count] = *v;
      ++count;
    }
    if (count == 3) corners.push_back(c);
  }
  return corners;
}

// Requires a buffer that is_binary_stl has accepted; that check is what keeps every read below
// within the span.
std::vector<Corner> binary_corners(std::span<const std::uint8_t> b) {
  const std::size_t n = le32(b, 80);
  std::vector<Corner> corners;
  corners.reserve(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The extra 12 bytes skip the record's normal. For the second triangle's third corner, y is
    // read at 84 + 50 + 12 + 24 + 4 = 174.
    const std::size_t rec = kStlHeader + kStlRecord * i + 12;
    for (std::size_t k = 0; k < 3; ++k) {
      Corner c{};
      // The bits are carried over unchanged, so the sign of zero and the payload of a NaN reach
      // the vertex index as they were in the file.
      for (std::size_t a = 0; a < 3; ++a) c[a] = std::bit_cast<float>(le32(b, rec + 12 * k + 4 * a));
      corners.push_back(c);
    }
  }
  return corners;
}

std::string num(float v) { return base::plain_number_single(v); }

std::string obj_text(const IndexedMesh& mesh, std::string_view name) {
  std::string out;
  out.reserve(64 + name.size() + 40 * mesh.vertices.size() + 30 * mesh.triangles.size());
  out += "# Vantorel OBJ export (units: mm)\no ";
  // Each white space code point becomes one underscore, so "Lid  left" turns into "Lid__left" and
  // a line break in the name cannot start a new OBJ statement. Other code points are copied byte
  // for byte.
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t here = at;
    const char32_t c = next_code_point(name, at);
    if (part::is_white_space(c)) {
      out.push_back('_');
    } else {
      out.append(name.substr(here, at - here));
    }
  }
  out.push_back('\n');
  for (const Corner& v : mesh.vertices) {
    out += "v " + num(v[0]) + ' ' + num(v[1]) + ' ' + num(v[2]) + '\n';
  }
  for (const auto& t : mesh.triangles) {
    // OBJ counts vertices from 1, while the mesh counts from 0. Widening to 64 bits before adding
    // keeps the largest 32-bit index from wrapping to 0.
    out += "f " + std::to_string(std::uint64_t{t[0]} + 1) + ' ' + std::to_string(std::uint64_t{t[1]} + 1) + ' ' +
           std::to_string(std::uint64_t{t[2]} + 1) + '\n';
  }
  return out;
}

std::string model_text(const IndexedMesh& mesh, std::string_view name) {
  // Escaped once and used twice, as element text and inside a quoted attribute, so quotes have to
  // be escaped as well as ampersands and angle brackets.
  const std::string escaped = escape_xml(name);
  std::string out;
  out.reserve(512 + 2 * escaped.size() + 60 * mesh.vertices.size() + 50 * mesh.triangles.size());
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<model unit=\"millimeter\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n";
  out += " <metadata name=\"Title\">" + escaped + "</metadata>\n";
  out += " <resources>\n";
  out += "  <object id=\"1\" type=\"model\" name=\"" + escaped + "\">\n";
  out += "   <mesh>\n    <vertices>\n";
  for (const Corner& v : mesh.vertices) {
    out += "     <vertex x=\"" + num(v[0]) + "\" y=\"" + num(v[1]) + "\" z=\"" + num(v[2]) + "\"/>\n";
  }
  out += "    </vertices>\n    <triangles>\n";
  for (const auto& t : mesh.triangles) {
    // Triangle indices in 3MF start at 0, so they are written as stored, without the shift that
    // OBJ needs.
    out += "     <triangle v1=\"" + std::to_string(t[0]) + "\" v2=\"" + std::to_string(t[1]) + "\" v3=\"" +
           std::to_string(t[2]) + "\"/>\n";
  }
  out += "    </triangles>\n   </mesh>\n  </object>\n </resources>\n";
  out += " <build>\n  <item objectid=\"1\"/>\n </build>\n</model>\n";
  return out;
}

constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "</Types>\n";
// The target must name the same entry that export_mesh gives the model, with a leading slash;
// renaming one without the other leaves the package without a reachable model.
constexpr std::string_view kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
    "</Relationships>\n";

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Takes 64 bits but writes only the low four bytes. stored_zip calls stored_zip_size first, so
// that no size or offset loses its high part here.
void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void put_bytes(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// The inner call with a null buffer yields zlib's starting value. The _z variant takes a size_t
// length, so large contents need not be fed in pieces.
std::uint32_t crc_of(std::string_view s) {
  return static_cast<std::uint32_t>(
      crc32_z(crc32_z(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

}  // namespace

// Turns either kind of STL into one corner list, then gives each distinct bit pattern the next
// free index.
base::Result<IndexedMesh, std::string> index_stl(std::span<const std::uint8_t> stl) {
  std::vector<Corner> corners;
  if (is_binary_stl(stl)) {
    corners = binary_corners(stl);
  } else {
    const std::string_view text(reinterpret_cast<const char*>(stl.data()), stl.size());
    if (!base::is_valid_utf8(text)) return base::Err(std::string("the STL is neither binary nor ASCII"));
    corners = ascii_corners(text);
  }
  IndexedMesh mesh;
  std::unordered_map<CornerBits, std::uint32_t, BitsHash> index;
  index.reserve(corners.size() / 2 + 1);
  mesh.triangles.reserve(corners.size() / 3);
  // Corners left over after the last full group of three are dropped, and they add no vertices.
  for (std::size_t t = 0; t + 3 <= corners.size(); t += 3) {
    std::array<std::uint32_t, 3> tri{};
    for (std::size_t k = 0; k < 3; ++k) {
      const Corner& c = corners[t + k];
      const CornerBits bits{std::bit_cast<std::uint32_t>(c[0]), std::bit_cast<std::uint32_t>(c[1]),
                            std::bit_cast<std::uint32_t>(c[2])};
      // The size before the push is the index the new vertex will get. When the position is
      // already known, try_emplace leaves the map alone and returns the earlier index.
      const auto [it, added] = index.try_emplace(bits, static_cast<std::uint32_t>(mesh.vertices.size()));
      if (added) mesh.vertices.push_back(c);
      tri[k] = it->second;
    }
    // Equal indices mean equal bits. A triangle with corners A, A, B is left out, yet B stays in
    // the vertex list; three different corners on one line are kept.
    if (tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) mesh.triangles.push_back(tri);
  }
  if (mesh.triangles.empty()) return base::Err(std::string("the model has no triangles to export"));
  return mesh;
}

// Both spans run in parallel, so content_sizes needs at least as many elements as name_sizes.
std::optional<std::uint64_t> stored_zip_size(std::span<const std::uint64_t> name_sizes,
                                             std::span<const std::uint64_t> content_sizes) {
  std::uint64_t offset = 0;
  std::uint64_t directory = 0;
  for (std::size_t i = 0; i < name_sizes.size(); ++i) {
    // The entry's local header must start at an offset the directory can hold.
    if (offset > kZipFieldMax || content_sizes[i] > kZipFieldMax || name_sizes[i] > 0xFFFF) return std::nullopt;
    // 30, 46 and, below, 22 are the fixed parts of a local header, a directory record and the end
    // record. Names of 19, 11 and 16 bytes with contents of 1, 2 and 3 give 142 + 184 + 22 = 348.
    offset += 30 + name_sizes[i] + content_sizes[i];
    directory += 46 + name_sizes[i];
  }
  // The loop tests the offset only before each entry is added, so the end of the last one, where
  // the directory starts, is tested here.
  if (offset > kZipFieldMax || directory > kZipFieldMax) return std::nullopt;
  return offset + directory + 22;
}

std::optional<std::vector<std::uint8_t>> stored_zip(std::span<const ZipEntry> entries) {
  std::vector<std::uint64_t> names, contents;
  for (const ZipEntry& e : entries) {
    names.push_back(e.name.size());
    contents.push_back(e.content.size());
  }
  const auto total = stored_zip_size(names, contents);
  if (!total) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(*total);
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> crcs;
  for (const ZipEntry& e : entries) {
    // Must be taken before the local header is written, because the directory record points at the
    // header's first byte.
    offsets.push_back(out.size());
    crcs.push_back(crc_of(e.content));
    put32(out, 0x04034B50);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, 0x0021);  // 1 January 1980
    put32(out, crcs.back());
    // The compressed and the uncompressed size, equal because the content is stored as it is.
    put32(out, e.content.size());
    put32(out, e.content.size());
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    put_bytes(out, e.name);
    put_bytes(out, e.content);
  }
  // The directory repeats each entry's checksum, sizes and name in the same order, and adds the
  // offset noted above.
  const std::uint64_t directory_offset = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    put32(out, 0x02014B50);
    put16(out, 20);  // made by
    put16(out, 20);  // needed
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0x0021);
    put32(out, crcs[i]);
    put32(out, e.content.size());
    put32(out, e.content.size());
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, offsets[i]);
    put_bytes(out, e.name);
  }
  const std::uint64_t directory_size = out.size() - directory_offset;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // The entry count stands twice: for this disk and for the whole archive, which is always one
  // disk here.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, directory_size);
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

base::Result<std::vector<std::uint8_t>, std::string> export_mesh(MeshExportFormat format,
                                                                 std::span<const std::uint8_t> stl,
                                                                 std::string_view name) {
  // These two formats return before any parsing, so even bytes that are no STL come back as a copy
  // without an error.
  if (format == MeshExportFormat::kStl || format == MeshExportFormat::kStep) {
    return std::vector<std::uint8_t>(stl.begin(), stl.end());
  }
  auto mesh = index_stl(stl);
  if (!mesh) return base::Err(std::move(mesh.error()));
  if (format == MeshExportFormat::kObj) {
    const std::string text = obj_text(mesh.value(), name);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
  const std::string model = model_text(mesh.value(), name);
  // The entries only view their text, so `model` has to live until stored_zip has copied it.
  const ZipEntry entries[] = {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRelationships},
                              {"3D/3dmodel.model", model}};
  auto zip = stored_zip(entries);
  if (!zip) return base::Err(std::string("the model is too large for a 3MF file (4 GiB)"));
  return std::move(*zip);
}

}  // namespace vantorel::core::exchange
