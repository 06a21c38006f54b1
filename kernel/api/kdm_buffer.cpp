/*
 * Converts display meshes to and from flat byte buffers. Encoding validates the mesh, checks its
 * counts, allocates the exact size and then writes section after section. Decoding checks the
 * header and the exact length, reads the sections in the same order and validates the result.
 * Writer and Reader are bare cursors without bounds checks, so both directions depend on
 * implied_size having matched the buffer to the counts before the body is touched. The flags
 * helpers work on the header in place and decode no mesh.
 */
#include "kernel/api/kdm_buffer.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <limits>
#include <optional>
#include <utility>

#include "kernel/api/kdm_buffer_impl.hpp"
#include "kernel/api/mesh_checks.hpp"

namespace vantorel::kernel::api {

// Values are packed byte by byte in little-endian order, so the layout does
// not depend on the host's byte order; f32 values go through their bit
// pattern, which must be IEEE binary32 for the bits to mean the same here
// and in the web interface.
static_assert(CHAR_BIT == 8, "KDM buffers are made of 8-bit bytes");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "KDM buffers carry IEEE 754 binary32 values");

namespace kdm_detail {

std::optional<std::string> count_refusal(const KdmCounts& counts) {
  static constexpr std::array<const char*, 5> kNames = {"vertexCount", "indexCount", "faceCount",
                                                        "edgeCount", "edgePointCount"};
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // The limit itself still fits; 4294967296 is the first count refused. The loop stops at the
    // first offender in header order, so a later one goes unreported.
    if (counts[k] > std::numeric_limits<std::uint32_t>::max())
      return std::string("KDM mesh too large: ") + kNames[k] + " " + std::to_string(counts[k]) +
             " does not fit in 32 bits";
  }
  return std::nullopt;
}

std::uint64_t implied_size(const KdmCounts& c) {
  // The names bind in header order, edges before edge points. Per element, 6v covers positions and
  // normals, while 3f and 3e are a two-word range plus a one-word id. One triangle (v 3, i 3, f 1)
  // gives 32 + 4 × (18 + 3 + 3) = 128 bytes.
  const auto [v, i, f, e, p] = c;
  return kKdmHeaderBytes + 4 * (6 * v + i + 3 * f + 3 * p + 3 * e);
}

}  // namespace kdm_detail

namespace {

using kdm_detail::KdmCounts;

// Advances four bytes per value and never looks for an end, so the target must already have room
// for everything written.
class Writer {
 public:
  explicit Writer(std::uint8_t* at) : at_(at) {}

  void u32(std::uint32_t v) {
    at_[0] = static_cast<std::uint8_t>(v);
    at_[1] = static_cast<std::uint8_t>(v >> 8);
    at_[2] = static_cast<std::uint8_t>(v >> 16);
    at_[3] = static_cast<std::uint8_t>(v >> 24);
    at_ += 4;
  }
  void words(const std::vector<std::uint32_t>& values) {
    for (std::uint32_t v : values) u32(v);
  }
  void words(const std::vector<float>& values) {
    for (float v : values) u32(std::bit_cast<std::uint32_t>(v));
  }
  void words(const std::vector<std::array<std::uint32_t, 2>>& pairs) {
    for (const auto& [start, count] : pairs) {
      u32(start);
      u32(count);
    }
  }

 private:
  std::uint8_t* at_;
};

class Reader {
 public:
  explicit Reader(const std::uint8_t* at) : at_(at) {}

  std::uint32_t u32() {
    // Each byte is widened to unsigned 32 bits before shifting, so a top byte of 0x80 or more does
    // not land in an int's sign bit. Assembling from bytes also needs no alignment of the source.
    const std::uint32_t v = std::uint32_t{at_[0]} | std::uint32_t{at_[1]} << 8 |
                            std::uint32_t{at_[2]} << 16 | std::uint32_t{at_[3]} << 24;
    at_ += 4;
    return v;
  }
  std::vector<std::uint32_t> words(std::uint64_t n) {
    std::vector<std::uint32_t> out;
    // Reserves before reading anything, so n must already be bounded by the buffer's length, which
    // the decoder's size check does.
    out.reserve(n);
    for (std::uint64_t k = 0; k < n; ++k) out.push_back(u32());
    return out;
  }
  std::vector<float> floats(std::uint64_t n) {
    std::vector<float> out;
    out.reserve(n);
    for (std::uint64_t k = 0; k < n; ++k) out.push_back(std::bit_cast<float>(u32()));
    return out;
  }
  std::vector<std::array<std::uint32_t, 2>> pairs(std::uint64_t n) {
    std::vector<std::array<std::uint32_t, 2>> out;
    out.reserve(n);
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint32_t start = u32();
      out.push_back({start, u32()});
    }
    return out;
  }

 private:
  const std::uint8_t* at_;
};

// The divisions drop remainders, which is why the encoder turns away loose edge coordinates first:
// 5 of them would count as 1 point. Faces and edges are counted by their ranges alone.
KdmCounts counts_of(const DisplayMesh& mesh) {
  return {mesh.positions.size() / 3, mesh.indices.size(), mesh.face_ranges.size(),
          mesh.edge_ranges.size(), mesh.edge_points.size() / 3};
}

}  // namespace

std::string to_string(const KdmDecodeError& error) {
  struct Text {
    std::string operator()(const KdmTooSmall&) const { return "buffer too small for KDM header"; }
    std::string operator()(const KdmBadMagic&) const { return "not an KDM buffer (bad magic)"; }
    std::string operator()(const KdmUnsupportedVersion& e) const {
      return "unsupported KDM version " + std::to_string(e.version);
    }
    std::string operator()(const KdmSizeMismatch& e) const {
      return "KDM size mismatch: header implies " + std::to_string(e.implied) +
             " bytes, buffer has " + std::to_string(e.actual);
    }
    std::string operator()(const KdmMalformedMesh& e) const {
      return "malformed KDM mesh: " + e.defect;
    }
  };
  // The visitor needs an overload for every alternative, so adding an error type without a text
  // here fails to compile.
  return std::visit(Text{}, error);
}

base::Result<std::vector<std::uint8_t>, std::string> encode_kdm_buffer(const DisplayMesh& mesh,
                                                                      std::uint32_t flags) {
  if (std::optional<std::string> defect = validate_display_mesh(mesh))
    return base::Err("malformed KDM mesh: " + *defect);
  // The header counts whole points; a loose coordinate would be written
  // after them and shift every later section.
  if (mesh.edge_points.size() % 3 != 0)
    return base::Err(std::string("malformed KDM mesh: edge point coordinates not a multiple of 3"));
  const KdmCounts counts = counts_of(mesh);
  if (std::optional<std::string> refusal = kdm_detail::count_refusal(counts))
    return base::Err(std::move(*refusal));

  // The writes below must add up to exactly this size; a section added to one place and not the
  // other would overrun the buffer or leave zero bytes at its end.
  std::vector<std::uint8_t> bytes(kdm_detail::implied_size(counts));
  Writer out(bytes.data());
  out.u32(kKdmMagic);
  out.u32(kKdmVersion);
  // The narrowing loses nothing, because count_refusal has already turned away larger counts.
  for (std::uint64_t count : counts) out.u32(static_cast<std::uint32_t>(count));
  out.u32(flags);
  out.words(mesh.positions);
  out.words(mesh.normals);
  out.words(mesh.indices);
  out.words(mesh.face_ranges);
  out.words(mesh.face_ids);
  out.words(mesh.edge_points);
  out.words(mesh.edge_ranges);
  out.words(mesh.edge_ids);
  return bytes;
}

// A result of 0 means either no flags set or a buffer shorter than a header; the magic and version
// are not looked at.
std::uint32_t kdm_flags(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kKdmHeaderBytes) return 0;
  return Reader(bytes.data() + kKdmFlagsOffset).u32();
}

void clear_kdm_flags(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < kKdmHeaderBytes) return;
  std::fill_n(bytes.begin() + kKdmFlagsOffset, 4, std::uint8_t{0});
}

bool same_kdm_mesh(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // Equal lengths must be settled first, since the std::equal calls take no end for b.
  if (a.size() != b.size()) return false;
  if (a.size() < kKdmHeaderBytes) return std::equal(a.begin(), a.end(), b.begin());
  const auto flags = static_cast<std::ptrdiff_t>(kKdmFlagsOffset);
  // Compares bytes 0 to 27 and from 32 on, skipping the flags word at 28 to 31.
  return std::equal(a.begin(), a.begin() + flags, b.begin()) &&
         std::equal(a.begin() + flags + 4, a.end(), b.begin() + flags + 4);
}

base::Result<DisplayMesh, KdmDecodeError> decode_kdm_buffer(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kKdmHeaderBytes) return base::Err(KdmDecodeError{KdmTooSmall{}});
  Reader in(bytes.data());
  if (in.u32() != kKdmMagic) return base::Err(KdmDecodeError{KdmBadMagic{}});
  if (const std::uint32_t version = in.u32(); version != kKdmVersion)
    return base::Err(KdmDecodeError{KdmUnsupportedVersion{version}});
  KdmCounts counts{};
  for (std::uint64_t& count : counts) count = in.u32();
  // The call must stay although its value is dropped: it moves the reader past the flags word to
  // the first position.
  in.u32();  // flags: reserved, ignored
  const std::uint64_t implied = kdm_detail::implied_size(counts);
  // This equality bounds every read and reservation below. A header claiming 4294967295 vertices
  // is refused here, before any array is allocated.
  if (implied != bytes.size())
    return base::Err(KdmDecodeError{KdmSizeMismatch{implied, bytes.size()}});

  const auto [v, i, f, e, p] = counts;
  DisplayMesh mesh;
  mesh.positions = in.floats(3 * v);
  mesh.normals = in.floats(3 * v);
  mesh.indices = in.words(i);
  mesh.face_ranges = in.pairs(f);
  mesh.face_ids = in.words(f);
  mesh.edge_points = in.floats(3 * p);
  mesh.edge_ranges = in.pairs(e);
  mesh.edge_ids = in.words(e);
  if (std::optional<std::string> defect = validate_display_mesh(mesh))
    return base::Err(KdmDecodeError{KdmMalformedMesh{std::move(*defect)}});
  return mesh;
}

}  // namespace vantorel::kernel::api
