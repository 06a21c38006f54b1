#include "base/codec/brotli.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <memory>

namespace vantorel::base::codec {

Result<std::vector<std::uint8_t>, std::string> brotli_compress(std::span<const std::uint8_t> bytes, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  if (out.empty()) return Err(std::string("input too large for brotli"));
  std::size_t size = out.size();
  const int q = std::clamp(quality, BROTLI_MIN_QUALITY, BROTLI_MAX_QUALITY);
  if (BrotliEncoderCompress(q, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                            out.data()) != BROTLI_TRUE)
    return Err(std::string("the brotli compressor failed"));
  out.resize(size);
  return out;
}

Result<std::uint64_t, std::string> brotli_decompress_pieces(
    std::span<const std::uint8_t> bytes, std::uint64_t limit, std::size_t piece_size,
    const std::function<void(std::span<const std::uint8_t>)>& piece) {
  if (piece_size == 0) return Err(std::string("piece size must be positive"));
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return Err(std::string("the brotli decoder could not start"));

  std::vector<std::uint8_t> buffer(piece_size);
  const std::uint8_t* next_in = bytes.data();
  std::size_t avail_in = bytes.size();
  std::uint64_t total = 0;
  std::size_t filled = 0;
  for (;;) {
    // Never ask for more than the limit allows plus one byte, so that an
    // overlong stream is seen without decoding a whole extra piece.
    const std::uint64_t left = limit - total;
    const std::uint64_t room = left == UINT64_MAX ? left : left + 1;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece_size - filled, room));
    std::uint8_t* next_out = buffer.data() + filled;
    std::size_t avail_out = want;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    if (r == BROTLI_DECODER_RESULT_ERROR) return Err(std::string("corrupt brotli stream"));
    const std::size_t got = want - avail_out;
    if (got > left) return Err("brotli stream longer than " + std::to_string(limit) + " bytes");
    total += got;
    filled += got;
    if (filled == piece_size) {
      piece(std::span<const std::uint8_t>(buffer.data(), filled));
      filled = 0;
    }
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (filled > 0) piece(std::span<const std::uint8_t>(buffer.data(), filled));
      if (avail_in != 0) return Err(std::string("bytes after the end of the brotli stream"));
      return total;
    }
    // Every input byte is given at once, so asking for more means it ended.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return Err(std::string("incomplete brotli stream"));
  }
}

Result<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> bytes,
                                                                 std::uint64_t limit) {
  std::vector<std::uint8_t> out;
  auto r = brotli_decompress_pieces(bytes, limit, 4096,
                                    [&](std::span<const std::uint8_t> p) { out.insert(out.end(), p.begin(), p.end()); });
  if (!r) return Err(r.error());
  return out;
}

}  // namespace vantorel::base::codec
