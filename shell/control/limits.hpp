#pragma once
// The control server's limits and waits, in one place. The waits live in
// one record so that tests can run every path with milliseconds.
#include <chrono>
#include <cstddef>

namespace vantorel::shell::control {

using std::chrono::milliseconds;

struct ControlTimings {
  // A page request (view, selection, close, render) waits this long.
  milliseconds ui_request{15'000};
  // The page adopts a model the control server opened.
  milliseconds adopt_model{60'000};
  // A recorded change is answered still_running after this wait; it runs on.
  milliseconds operation_reply{150'000};
  // open_file reads and regenerates whole files: a shorter first answer.
  milliseconds open_file_reply{50'000};
  // The longest operation_status wait a client may ask for.
  milliseconds operation_status_max{120'000};
  // A socket that cannot accept (descriptors exhausted) is tried again after this.
  milliseconds accept_retry{500};
  // A connection that has not sent its hello by then is closed: a client
  // sends it at once, so only a stuck or hostile peer waits this long.
  milliseconds hello_wait{10'000};
  // A request line begun must be whole by then. A client writes a line at
  // once (the longest crosses the socket in about a second), so only a peer
  // that stopped mid-line, or trickles one, waits this long: its line is
  // answered as unfinished, its session closed and what its line held goes
  // back.
  milliseconds line_wait{30'000};
  // A request that finds no room in the budget of requests in flight waits
  // in line this long before it is answered busy; one that fits meanwhile
  // passes those before it that cannot fit yet, which keep first claim on
  // the room that frees up. Room comes back as soon as the parses before it
  // are trued up, in well under a second for a sketch of a few MB.
  milliseconds room_wait{10'000};
};

// The program's tests wait for a silent line to be dropped: with this
// variable set, the program's line wait is kShortLineWait.
inline constexpr const char* kShortLineWaitSwitch = "VANTOREL_CONTROL_SHORT_LINE_WAIT";
inline constexpr milliseconds kShortLineWait{15'000};

// What one request may hold once parsed, keys and string bytes counted
// (held_bytes), whatever the line is made of: as many values as a part file
// may hold (4194304, the part file's bound) at 43 bytes each (a value's
// 40-byte slot and its share of its container's block: a sketch line's 13
// values hold 536 bytes), so that a request may carry any sketch a part
// saves, such as the 200000 entities of a drawing import (a sketch holds
// about 7 bytes per byte of its text).
inline constexpr std::size_t kMaxRequestBytes = 172u * 1024 * 1024;
// One bound for lines and requests: a line may be as long as what a
// request may hold, so that whatever a document holds (a part the drawing
// import saves is some 102 MiB of text) passes as one line. A longer line
// is answered as too long and ends its session.
inline constexpr std::size_t kMaxLineBytes = kMaxRequestBytes;
// A hello is a token and two short names (about 200 bytes); a longer first
// line is refused unparsed, so no unadmitted peer makes the server hold or
// parse more than this (plus one read chunk).
inline constexpr std::size_t kMaxHelloBytes = 4 * 1024;
// What the requests of all sessions may hold at once, each its line (taken
// as its bytes arrive) and the most its parse can hold (taken before the
// parse, trued up after it): one of the largest requests beside many
// thousands of common ones. A whole request that finds no room waits in
// line for ControlTimings::room_wait, then is answered "busy" unread; a
// line that outgrows the room while it arrives is answered "busy" at once.
inline constexpr std::size_t kRequestBytesInFlight = 384u * 1024 * 1024;
// Whole requests whose line is at most kShortRequestBytes (a status, a
// cancellation: a few hundred bytes) may also take the last
// kShortRequestReserve bytes of that budget, which no longer request and no
// line still being collected reaches: however much large or stalled lines
// hold, short ones still pass. The reserve holds eight of the densest short
// lines (each its line and 28 bytes per byte parsed) and thousands of
// common ones.
inline constexpr std::size_t kShortRequestBytes = 64 * 1024;
inline constexpr std::size_t kShortRequestReserve = 16u * 1024 * 1024;
// The longest line with the most its parse may hold finds room in a budget
// that nothing else holds.
static_assert(kMaxLineBytes + kMaxRequestBytes + kShortRequestReserve <= kRequestBytesInFlight);
// The largest id a refusal of an unread request echoes (ids are short).
inline constexpr std::size_t kMaxEchoedIdBytes = 64 * 1024;
// A session whose lines grew beyond this gives the freed memory back to the
// system when it ends, so a peer that sent one huge line leaves nothing held.
inline constexpr std::size_t kTrimAfterLineBytes = 1024 * 1024;
// The socket is read in chunks of this size.
inline constexpr std::size_t kReadChunkBytes = 8 * 1024;
// A session stops reading while this many of its requests run, or while
// more than kMaxQueuedReplyBytes of its replies wait for a slow reader, and
// goes on below: no reply is dropped, and a client that never reads holds
// at most that much memory.
inline constexpr std::size_t kMaxRequestsInFlight = 64;
inline constexpr std::size_t kMaxQueuedReplyBytes = 64u * 1024 * 1024;
// requestId length, counted in characters.
inline constexpr std::size_t kMaxRequestIdChars = 200;
// A client label is cut to this many characters.
inline constexpr std::size_t kMaxClientLabelChars = 80;
// The version of the wire protocol and of control.json.
inline constexpr unsigned kControlProtocol = 1;
inline constexpr unsigned kControlFileVersion = 1;
// The finished records the operation registry keeps (its own limit); named
// here for the not_found sentence.
inline constexpr unsigned kFinishedOperationsKept = 64;

}  // namespace vantorel::shell::control
