#pragma once
// Brotli streams over the system's libbrotli: whole-buffer compression for
// the build, and decompression in fixed-size pieces so that a large stream
// is never held expanded in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantorel::base::codec {

// One brotli stream of `bytes` at the given quality (0–11), or the
// compressor's error text.
Result<std::vector<std::uint8_t>, std::string> brotli_compress(std::span<const std::uint8_t> bytes, int quality = 11);

// Decompresses one brotli stream and hands its output to `piece` in pieces
// of exactly `piece_size` bytes (the last one shorter), stopping with an
// error as soon as the output would exceed `limit` bytes, so that a hostile
// stream never costs more than one piece of memory and `limit` bytes of
// work. Returns the number of bytes handed over. Errors: "corrupt brotli
// stream", "incomplete brotli stream" (the input ends inside the stream),
// "brotli stream longer than <limit> bytes", "bytes after the end of the
// brotli stream". Output already handed over before an error stays handed.
Result<std::uint64_t, std::string> brotli_decompress_pieces(
    std::span<const std::uint8_t> bytes, std::uint64_t limit, std::size_t piece_size,
    const std::function<void(std::span<const std::uint8_t>)>& piece);

// The whole output of one brotli stream of at most `limit` bytes.
Result<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> bytes,
                                                                 std::uint64_t limit);

}  // namespace vantorel::base::codec
