#pragma once
// Raw DEFLATE streams (no zlib or gzip wrapper) over the system's zlib.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantorel::base::codec {

// One raw deflate stream of `bytes` at the given level (0–9), or the
// compressor's error text.
Result<std::vector<std::uint8_t>, std::string> deflate_raw(std::span<const std::uint8_t> bytes, int level = 6);

struct Inflated {
  std::vector<std::uint8_t> bytes;  // at most limit bytes
  bool more = false;                // the stream holds more than `limit` bytes
};

// Inflates one raw deflate stream, keeping at most `limit` output bytes; when
// the stream would give more, stops there and says so, so that a hostile
// stream never claims more memory than the caller allows. Bytes after the
// end of the stream are not looked at. Errors: "corrupt deflate stream" for
// invalid data, "incomplete deflate stream" when the input ends inside it.
Result<Inflated, std::string> inflate_raw(std::span<const std::uint8_t> bytes, std::uint64_t limit);

// CRC-32 (the zip and PNG polynomial) of `bytes`, continuing from `crc`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace vantorel::base::codec
