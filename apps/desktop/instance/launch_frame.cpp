/*
 * Encodes a launch into a length-prefixed byte frame and decodes it in two steps. A receiver first
 * passes the fixed 8 header bytes to read_frame_header(), reads as many bytes as it returns, and
 * gives those to read_frame_body(). The decoder checks each size against the bytes left before
 * using it.
 */
#include "apps/desktop/instance/launch_frame.hpp"

namespace vantorel::apps::desktop::instance {
namespace {

constexpr std::string_view kMagic = "VLF1";

// Lowest byte first, whatever the machine's own order: 258 is written as 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must supply at least 4 bytes. The cast to unsigned char keeps a byte such as 0xFF
// from being sign-extended over the higher bits.
std::uint32_t get_u32(std::string_view s) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return v;
}

// A cursor over the body that refuses reads past its end.
struct Cursor {
  std::string_view rest;
  bool u32(std::uint32_t& v) {
    if (rest.size() < 4) return false;
    v = get_u32(rest);
    rest.remove_prefix(4);
    return true;
  }
  // Reads a size and that many bytes. False means that the data is too short or holds a NUL; the
  // caller then drops the whole frame, as out and the cursor may already have changed.
  bool bytes(std::string& out) {
    std::uint32_t n = 0;
    if (!u32(n) || n > rest.size()) return false;
    out.assign(rest.substr(0, n));
    rest.remove_prefix(n);
    return out.find('\0') == std::string::npos;
  }
};

}  // namespace

base::Result<std::string, std::string> encode_frame(const LaunchFrame& frame) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(frame.args.size()));
  auto put = [&](const std::string& s) {
    put_u32(body, static_cast<std::uint32_t>(s.size()));
    body += s;
  };
  for (const auto& a : frame.args) {
    if (a.find('\0') != std::string::npos) return base::Err(std::string("an argument holds a NUL byte"));
    // Checked per argument, before it is copied into the body; the total is checked once the
    // folder has been added.
    if (a.size() > kMaxFrameBytes) return base::Err(std::string("the arguments are larger than 1 MiB"));
    put(a);
  }
  put(frame.cwd);
  if (body.size() + kFrameHeaderBytes > kMaxFrameBytes)
    return base::Err("the arguments and the working folder take " + std::to_string(body.size()) +
                     " bytes, more than the 1 MiB a launch may forward");
  std::string out(kMagic);
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

base::Result<std::size_t, std::string> read_frame_header(std::string_view header) {
  if (header.size() != kFrameHeaderBytes || header.substr(0, 4) != kMagic)
    return base::Err(std::string("not a launch frame"));
  // The length was checked above, so exactly 4 bytes remain after the magic.
  const std::size_t size = get_u32(header.substr(4));
  // The bound covers the header too: a body may take at most 1048576 - 8 = 1048568 bytes.
  if (size > kMaxFrameBytes - kFrameHeaderBytes)
    return base::Err("a launch frame of " + std::to_string(size) + " bytes is larger than 1 MiB");
  return size;
}

base::Result<LaunchFrame, std::string> read_frame_body(std::string_view body) {
  if (body.size() > kMaxFrameBytes - kFrameHeaderBytes)
    return base::Err(std::string("a launch frame larger than 1 MiB"));
  Cursor c{body};
  std::uint32_t count = 0;
  // Every argument takes at least its 4-byte size: a count beyond that is
  // refused before anything is reserved for it.
  if (!c.u32(count) || count > c.rest.size() / 4) return base::Err(std::string("a launch frame with a wrong argument count"));
  LaunchFrame frame;
  frame.args.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string arg;
    if (!c.bytes(arg)) return base::Err("a launch frame whose argument " + std::to_string(i) + " is cut short or holds NUL");
    frame.args.push_back(std::move(arg));
  }
  if (!c.bytes(frame.cwd)) return base::Err(std::string("a launch frame whose working folder is cut short or holds NUL"));
  // The body must be used up exactly, so one frame has one reading.
  if (!c.rest.empty()) return base::Err(std::string("a launch frame with bytes after its working folder"));
  return frame;
}

}  // namespace vantorel::apps::desktop::instance
