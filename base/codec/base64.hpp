#pragma once
// Base64 in the standard alphabet, and FNV-1a, for files that embed binary
// data in text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::base::codec {

// Standard alphabet, the last group completed with '=', no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// The URL-safe alphabet ("-" and "_" for "+" and "/"), without '='
// padding: text that may stand in a URL or a query unescaped.
std::string base64url_encode_unpadded(std::span<const std::uint8_t> bytes);

// The lenient reading of embedded files: tab, line feed, form feed, carriage
// return, space and '=' are skipped wherever they stand, trailing bits that
// do not complete a byte are dropped; any other character outside the
// standard alphabet gives none.
std::optional<std::vector<std::uint8_t>> base64_decode_lenient(std::string_view text);

// 64-bit FNV-1a of `bytes`, from the given basis (the standard offset basis
// by default).
std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t basis = 0xcbf29ce484222325ULL);

}  // namespace vantorel::base::codec
