#include "base/codec/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vantorel::base::codec {
namespace {

// zlib counts in 32-bit units: feed and drain it in pieces below that.
constexpr std::size_t kPiece = std::size_t{1} << 30;

}  // namespace

Result<std::vector<std::uint8_t>, std::string> deflate_raw(std::span<const std::uint8_t> bytes, int level) {
  z_stream z{};
  // windowBits -15: a raw stream with the largest window.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Err(std::string("the compressor could not start"));
  std::vector<std::uint8_t> out;
  std::size_t fed = 0;
  std::uint8_t buffer[64 * 1024];
  int status = Z_OK;
  do {
    if (z.avail_in == 0 && fed < bytes.size()) {
      const std::size_t piece = std::min(kPiece, bytes.size() - fed);
      z.next_in = const_cast<Bytef*>(bytes.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = deflate(&z, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&z);
      return Err(std::string("the compressor failed"));
    }
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (status != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

Result<Inflated, std::string> inflate_raw(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return Err(std::string("corrupt deflate stream"));
  Inflated result;
  std::size_t fed = 0;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    if (z.avail_in == 0 && fed < bytes.size()) {
      const std::size_t piece = std::min(kPiece, bytes.size() - fed);
      z.next_in = const_cast<Bytef*>(bytes.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - z.avail_out;
    const std::uint64_t room = limit - result.bytes.size();
    if (produced > room) {
      result.bytes.insert(result.bytes.end(), buffer, buffer + room);
      result.more = true;
      inflateEnd(&z);
      return result;
    }
    result.bytes.insert(result.bytes.end(), buffer, buffer + produced);
    if (status == Z_STREAM_END) break;
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
      inflateEnd(&z);
      return Err(std::string("corrupt deflate stream"));
    }
    // No progress with all input used: the stream stops short.
    if (status == Z_BUF_ERROR && fed < bytes.size()) continue;
    if (status == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0 && fed == bytes.size())) {
      inflateEnd(&z);
      return Err(std::string("incomplete deflate stream"));
    }
  }
  inflateEnd(&z);
  return result;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  uLong value = crc;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t piece = std::min(kPiece, bytes.size() - at);
    value = ::crc32(value, bytes.data() + at, static_cast<uInt>(piece));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace vantorel::base::codec
