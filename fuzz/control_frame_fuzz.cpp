// The control socket's line reader under mutated byte streams cut into
// chunks of sizes drawn from the input itself. Checks:
//   * without a length cap in reach, any chunking gives exactly the lines of
//     a reference splitter over the whole stream (split at line feeds, stop
//     at the first line that is not UTF-8, carriage returns at the end
//     dropped, blank lines skipped);
//   * with a small cap, what comes out is a prefix of those lines, and the
//     reader ends early only where the stream holds a longer line;
//   * the hello reader never admits a line whose token differs, nor one
//     longer than its cap;
//   * a request line parsed within a budget that dense lines meet keeps no
//     more memory than held_bytes counts (keys and strings included), and
//     that is within the budget; one refused over it keeps nothing;
//   * the id scan finds the same id whatever the chunks it is fed, the id a
//     parse keeps where the line parses, the reader that gives up a line
//     mid-way answers the id of all of that line, and one that ends at a
//     line over the cap the id of what of that line it read.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/budget.hpp"
#include "base/json/json.hpp"
#include "base/json/member_scan.hpp"
#include "base/utf8.hpp"
#include "fuzz/harness.hpp"
#include "shell/control/server/framing.hpp"

namespace {

namespace control = vantorel::shell::control;
namespace json = vantorel::base::json;
using vantorel::fuzz::fail;

// What the heap may show beyond what a parsed line holds: nothing but the
// allocator's own caches (none under the sanitizer, which counts bytes asked).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kHeapSlack = 1024;
#else
constexpr std::size_t kHeapSlack = 64 * 1024;
#endif

struct Split {
  std::vector<std::string> lines;
  bool ended = false;
};

Split reference(std::string_view stream) {
  Split out;
  std::size_t start = 0;
  for (std::size_t lf = stream.find('\n'); lf != std::string_view::npos; lf = stream.find('\n', start)) {
    std::string line(stream.substr(start, lf - start));
    start = lf + 1;
    if (!vantorel::base::is_valid_utf8(line)) {
      out.ended = true;
      return out;
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!control::is_blank_text(line)) out.lines.push_back(std::move(line));
  }
  return out;
}

Split chunked(std::string_view stream, std::span<const std::uint8_t> sizes, std::size_t cap) {
  control::LineReader reader(cap);
  Split out;
  std::size_t pos = 0;
  std::size_t k = 0;
  std::string line;
  for (;;) {
    switch (reader.next(line)) {
      case control::LineReader::Next::kLine: out.lines.push_back(line); break;
      case control::LineReader::Next::kEnd: {
        // A line over the cap answers the id of what of it was read.
        if (reader.over_cap()) {
          const std::size_t lf = stream.substr(0, pos).rfind('\n');
          const std::string_view read = stream.substr(lf == std::string_view::npos ? 0 : lf + 1, std::string_view::npos);
          const std::string_view part = read.substr(0, pos - (stream.size() - read.size()));
          if (reader.line_id() != json::scan_member(part, "id", control::kMaxEchoedIdBytes).value_or(json::Value())) {
            fail("a line over the cap answered another id",
                 std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
          }
        }
        out.ended = true;
        return out;
      }
      case control::LineReader::Next::kSkipped: break;  // never asked to skip here
      case control::LineReader::Next::kNeedMore: {
        if (pos == stream.size()) return out;
        const std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + (sizes.empty() ? 7 : sizes[k++ % sizes.size()]));
        reader.push(stream.substr(pos, n));
        pos += n;
        break;
      }
    }
  }
}

// The reader told to give up every line that spans chunks, at its first
// chunk: each such line's id must be the scan of its whole raw text.
void check_skipped_ids(std::string_view stream, std::span<const std::uint8_t> sizes,
                       std::span<const std::uint8_t> input) {
  control::LineReader reader(1u << 30);
  std::size_t pos = 0;
  std::size_t k = 0;
  std::string line;
  std::optional<json::Value> expected;
  for (;;) {
    switch (reader.next(line)) {
      case control::LineReader::Next::kLine: break;
      case control::LineReader::Next::kEnd: return;
      case control::LineReader::Next::kSkipped:
        if (!expected || reader.skipped_id() != *expected) fail("a skipped line answered another id", input);
        expected.reset();
        break;
      case control::LineReader::Next::kNeedMore: {
        if (reader.mid_line() && !expected) {
          const std::size_t start = stream.rfind('\n', pos - 1) == std::string_view::npos ? 0 : stream.rfind('\n', pos - 1) + 1;
          const std::size_t end = stream.find('\n', start);
          const std::string_view whole = stream.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
          expected = json::scan_member(whole, "id", control::kMaxEchoedIdBytes).value_or(json::Value());
          reader.skip_line();
        }
        if (pos == stream.size()) return;
        const std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + (sizes.empty() ? 7 : sizes[k++ % sizes.size()]));
        reader.push(stream.substr(pos, n));
        pos += n;
        break;
      }
    }
  }
}

void check_id_scan(const std::string& line, std::span<const std::uint8_t> sizes, std::span<const std::uint8_t> input) {
  constexpr std::size_t kBound = 64;
  const auto whole = json::scan_member(line, "id", kBound);
  json::MemberScan chunked_scan("id", kBound);
  for (std::size_t at = 0, k = 0; at < line.size(); ++k) {
    const std::size_t n = 1 + (sizes.empty() ? 3 : sizes[k % sizes.size()] % 16);
    chunked_scan.feed(std::string_view(line).substr(at, n));
    at += n;
  }
  if (chunked_scan.found() != whole) fail("the id scan depends on the chunks", input);
  // Escaped names are decoded by a parse, not by the scan.
  if (line.find('\\') != std::string::npos) return;
  const auto parsed = json::parse(line);
  if (!parsed || !parsed->is_object()) return;
  const json::Value* id = parsed->find("id");
  if (id == nullptr) {
    if (whole) fail("the id scan found an id the parse has not", input);
  } else if ((whole || line.size() <= kBound) && whole != *id) {
    fail("the id scan and the parse differ", input);  // an id within the bound is found, and found right
  }
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view stream(reinterpret_cast<const char*>(input.data()), input.size());
  const auto sizes = input.first(std::min<std::size_t>(input.size(), 16));
  const Split expected = reference(stream);
  const Split got = chunked(stream, sizes, 1u << 30);
  if (got.lines != expected.lines || got.ended != expected.ended) fail("chunking changed the lines", input);

  const std::size_t cap = 24;
  const Split capped = chunked(stream, sizes, cap);
  if (capped.lines.size() > expected.lines.size() ||
      !std::equal(capped.lines.begin(), capped.lines.end(), expected.lines.begin())) {
    fail("the capped reader gave other lines", input);
  }
  if (capped.lines.size() < expected.lines.size()) {
    // Something over the cap must lie in the stream for it to stop early.
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : stream) run = c == '\n' ? 0 : run + 1, longest = std::max(longest, run);
    if (longest <= cap) fail("the capped reader stopped without a long line", input);
  }

  check_skipped_ids(stream, sizes, input);

  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  for (const std::string& line : expected.lines) {
    check_id_scan(line, sizes, input);
    const bool names_token = line.find(token) != std::string::npos;
    if (control::read_hello(line, token).admitted && !names_token) fail("admitted without the token", input);
    if (line.size() > control::kMaxHelloBytes && control::read_hello(line, token).admitted) {
      fail("admitted a hello over its cap", input);
    }
    // A request line as the server parses it, with a budget of 16 bytes per
    // byte of text (a value costs 40 where its text may be two): sparse
    // lines pass, dense ones are refused.
    const std::size_t budget = 16 * line.size() + 64;
    const std::size_t before = vantorel::fuzz::heap_in_use();
    const auto parsed = json::parse_within(line, budget);
    const std::size_t now = vantorel::fuzz::heap_in_use();
    const std::size_t grown = now > before ? now - before : 0;
    if (parsed) {
      const std::size_t held = json::held_bytes(*parsed);
      if (held > budget) fail("a parse held more than its budget", input);
      if (grown > held + kHeapSlack) fail("a parsed request line holds more than held_bytes counts", input);
      if (held > json::most_held_bytes(line.size(), SIZE_MAX)) fail("a line held more than its densest bound", input);
    } else if (json::exceeds_limits(parsed.error()) && grown > kHeapSlack) {
      fail("a request line refused over its budget kept memory", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(control_frame) { return vantorel::fuzz::run(argc, argv, "control_frame", one); }
