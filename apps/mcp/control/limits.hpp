#pragma once
// Sizes and waits of the control client, each with where it comes from.
#include <chrono>
#include <cstddef>

namespace vantorel::apps::mcp::control {

// The largest incoming control message (line end not counted): rendered
// images travel as base64 inside replies, and 64 MiB holds several large
// ones while still bounding what one line may make us hold.
inline constexpr std::size_t kMaxControlMessage = 64u * 1024u * 1024u;
// What Vantorel lets one request hold once parsed (its kMaxRequestBytes:
// as many values as a part file may hold, so that any sketch a part saves
// can be sent): both sides count the same from the shape of the value, keys
// and strings included, so a request over it is refused here instead of
// being sent.
inline constexpr std::size_t kDesktopRequestBytes = 172u * 1024 * 1024;
// What forwarding adds around a call's arguments (the request's id and
// method, the members a tool sets): a few hundred bytes, taken generously.
inline constexpr std::size_t kForwardEnvelopeBytes = 64 * 1024;
// What one message from the AI client, and each JSON text inside its
// arguments, may hold once parsed: what Vantorel takes, less the envelope,
// so that what passes here can be forwarded.
inline constexpr std::size_t kMaxMessageBytes = kDesktopRequestBytes - kForwardEnvelopeBytes;
// The capacity of a connection's buffered reader: one page-friendly chunk,
// large enough that small replies take one read.
inline constexpr std::size_t kControlReadBuffer = 8192;
// control.json holds five short members (the token is 64 characters); a
// file a thousand times that size is not one the desktop wrote.
inline constexpr std::size_t kMaxControlFileBytes = 1024u * 1024u;
// Longest AF_UNIX socket path: sun_path holds 108 bytes with its
// terminating zero.
inline constexpr std::size_t kMaxSocketPath = 107;

// The waits of one connection attempt (tests shorten them).
struct ControlTimings {
  // How long a socket whose listen queue is full (EAGAIN) is retried, and
  // the pause between tries.
  std::chrono::milliseconds busy_window{5000};
  std::chrono::milliseconds busy_delay{50};
  // Writing the hello, and waiting for its reply counted from the write's end.
  std::chrono::milliseconds hello_send{5000};
  std::chrono::milliseconds hello_reply{5000};
  // The pause before the one reconnect after a rejected hello: long enough
  // for a desktop that just restarted to have rewritten control.json.
  std::chrono::milliseconds hello_retry_pause{300};
  // When set, every reply wait lasts this long instead of the method's
  // time-out (the error still names the method's seconds).
  std::chrono::milliseconds reply_wait_override{0};
};

}  // namespace vantorel::apps::mcp::control
