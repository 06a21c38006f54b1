#pragma once
// The frame a second launch sends to the running program: its arguments and
// its working folder, exactly as the operating system gave them (bytes, not
// text: file names need not be UTF-8).
//
// Layout, all counts little-endian u32:
//   "VLF1" | body size | argument count | (size, bytes) per argument | (size, bytes) of the folder
// The body is everything after the size; the whole frame is at most 1 MiB.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::apps::desktop::instance {

// A real command line is a few kilobytes; the bound keeps what the running
// program reads from a local peer small.
inline constexpr std::size_t kMaxFrameBytes = 1024 * 1024;
inline constexpr std::size_t kFrameHeaderBytes = 8;  // magic and body size

struct LaunchFrame {
  std::vector<std::string> args;
  std::string cwd;
  friend bool operator==(const LaunchFrame&, const LaunchFrame&) = default;
};

// The whole frame; an error when it would pass the bound or holds a NUL byte.
base::Result<std::string, std::string> encode_frame(const LaunchFrame& frame);

// The body size the header announces, checked against the bound.
base::Result<std::size_t, std::string> read_frame_header(std::string_view header);
// Reads a body whose size the header gave. Every count is checked against
// what is left, so nothing is allocated beyond the body's own size.
base::Result<LaunchFrame, std::string> read_frame_body(std::string_view body);

}  // namespace vantorel::apps::desktop::instance
