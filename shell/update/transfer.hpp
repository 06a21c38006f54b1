#pragma once
// The update service's requests over libcurl: the manifest into memory and
// the package into a file, each bounded, with TLS verification always on.
// Addresses must be https, or http to this machine (the tests' fake).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::update {

// None when the address may be fetched, else why not.
std::optional<std::string> refuse_address(std::string_view url);

// The body of a 2xx answer of at most `max_bytes`.
base::Result<std::string, std::string> fetch_text(const std::string& url, std::size_t max_bytes,
                                                  std::chrono::milliseconds timeout);

// Called with each chunk's length and the announced size, if any.
using ChunkCallback = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// Writes a 2xx answer's body to `fd`; refuses more than `max_bytes` and a
// body that differs from its announced Content-Length.
base::Result<void, std::string> download_to_fd(const std::string& url, int fd, std::uint64_t max_bytes,
                                               std::chrono::milliseconds timeout, const ChunkCallback& on_chunk);

}  // namespace vantorel::shell::update
