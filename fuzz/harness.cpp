/*
 * Runs one loop function over its corpus entries, then over mutated copies of them, and turns a
 * broken property, an escaped exception or a hang into a saved input and an abort. Control goes
 * from `run` through `run_one`, which publishes the current input in globals and arms an alarm, so
 * that the signal handler can still write out the input when the loop function does not return.
 * Mutations depend on the seed and the sorted corpus alone, which makes a failing run repeatable.
 * Loops register themselves in a name table during static initialization, and scratch folders and
 * heap counts serve loops that need them.
 */
#include "fuzz/harness.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count of live heap bytes; g++ ships the runtime
// but not its interface headers, so the one entry used is declared here.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace vantorel::fuzz {

std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // Blocks that malloc maps on their own are counted in hblkhd and not in uordblks, so without the
  // sum one very large allocation would go unnoticed.
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The three xor-shifts map a nonzero state to a nonzero state. A zero state would yield zeros
// forever, which is why the constructor replaces a zero seed. The multiplication scrambles only
// the returned value, not the stored state.
std::uint64_t Rng::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

// The zero case avoids a division by zero and takes no draw, so the sequence stays where it was.
std::uint64_t Rng::below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

double Rng::hostile_double() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const double special[] = {0.0,   -0.0,    1.0,    -1.0,   0.5,   1e-7,  1e-100, 1e-300,
                                   5e-324, 1e300,  1e150,  -1e150, kInf,  -kInf,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::denorm_min()};
  // A quarter of the draws come from the table and a quarter are raw bit patterns. The other half
  // are plain values from -10 to 10 in steps of 0.01: a draw of 1250 gives (1250 - 1000) / 100 =
  // 2.5.
  switch (below(4)) {
    case 0: return special[below(std::size(special))];
    case 1: return std::bit_cast<double>(next());
    default: return (static_cast<double>(below(2001)) - 1000.0) / 100.0;
  }
}

void mutate(Bytes& data, Rng& rng, std::span<const Bytes> corpus) {
  static const std::uint8_t interesting[] = {0,   0xFF, 0x7F, 0x80, '"', '\\', '{', '}', '[', ']',
                                             ',', ':',  '-',  '.',  'e', '0',  '1', '9', '#', '\n'};
  const unsigned edits = 1 + static_cast<unsigned>(rng.below(4));
  for (unsigned e = 0; e < edits; ++e) {
    // Taken anew for each edit, since the one before may have changed the size or left the data
    // empty. Insert positions are drawn below n + 1, so that appending at the end is possible and
    // empty data can grow.
    const std::size_t n = data.size();
    switch (rng.below(6)) {
      case 0:  // flip a bit
        if (n) data[rng.below(n)] ^= static_cast<std::uint8_t>(1u << rng.below(8));
        break;
      case 1:  // insert an interesting byte
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(rng.below(n + 1)),
                    interesting[rng.below(std::size(interesting))]);
        break;
      case 2:  // delete a span
        if (n) {
          const std::size_t at = rng.below(n);
          // The length is bounded by what is left after the start: with n = 10 and at = 8 it is 1
          // or 2, so the span cannot run past the end.
          const std::size_t len = 1 + rng.below(std::min<std::size_t>(n - at, 16));
          data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + len));
        }
        break;
      case 3:  // duplicate a span
        // The size limit of 1 MiB stops duplication from growing an input that is already large.
        if (n && n < (1u << 20)) {
          const std::size_t at = rng.below(n);
          const std::size_t len = 1 + rng.below(std::min<std::size_t>(n - at, 64));
          // Copied out first, because a vector may not insert a range of its own elements: the
          // insertion can move or reallocate them while they are read.
          Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + len));
          data.insert(data.begin() + static_cast<std::ptrdiff_t>(rng.below(n + 1)), piece.begin(),
                      piece.end());
        }
        break;
      case 4:  // overwrite with an interesting byte
        if (n) data[rng.below(n)] = interesting[rng.below(std::size(interesting))];
        break;
      default:  // splice in part of another corpus entry
        if (!corpus.empty()) {
          const Bytes& other = corpus[rng.below(corpus.size())];
          if (!other.empty()) {
            const std::size_t at = rng.below(other.size());
            const std::size_t len = 1 + rng.below(std::min<std::size_t>(other.size() - at, 64));
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(rng.below(n + 1)),
                        other.begin() + static_cast<std::ptrdiff_t>(at),
                        other.begin() + static_cast<std::ptrdiff_t>(at + len));
          }
        }
        break;
    }
  }
}

std::vector<double> doubles_from(std::span<const std::uint8_t> data) {
  // Rounds up so that a partial tail still gives a value: 9 bytes make (9 + 7) / 8 = 2 doubles,
  // the second with the ninth byte in its lowest bits and zeros above.
  std::vector<double> out((data.size() + 7) / 8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint64_t bits = 0;
    for (std::size_t b = 0; b < 8 && i * 8 + b < data.size(); ++b)
      bits |= static_cast<std::uint64_t>(data[i * 8 + b]) << (8 * b);
    out[i] = std::bit_cast<double>(bits);
  }
  return out;
}

namespace {

// The loop's name, for the file that keeps a failing input.
std::string g_name = "fuzz";

// Writes to the working directory and replaces the file of an earlier failure of the same loop. If
// the file cannot be opened, the hex dump printed by fail() is all that remains.
void save_failing_input(std::span<const std::uint8_t> input) {
  const std::string path = g_name + "-failure.bin";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    std::fprintf(stderr, "input saved to %s (replay with --input)\n", path.c_str());
  }
}

}  // namespace

void fail(std::string_view what, std::span<const std::uint8_t> input) {
  std::fprintf(stderr, "fuzz property failed: %.*s\ninput (%zu bytes):", static_cast<int>(what.size()),
               what.data(), input.size());
  // The dump stops after 4096 bytes; the saved file holds the whole input.
  for (std::size_t i = 0; i < input.size() && i < 4096; ++i) std::fprintf(stderr, " %02x", input[i]);
  std::fprintf(stderr, "\n");
  save_failing_input(input);
  std::abort();
}

namespace {

// A missing folder gives an empty corpus, not an error, and subfolders are not searched. The order
// matters because `run` picks entries by a drawn index, so another order would give other
// mutations for the same seed.
std::vector<Bytes> load_corpus(const std::filesystem::path& dir) {
  std::vector<Bytes> corpus;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());  // the order of a directory listing is not fixed
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

}  // namespace

namespace {

// The input under test, for the watchdog.
const std::uint8_t* g_current = nullptr;
std::size_t g_current_size = 0;
// The mutations the last run() went through.
std::uint64_t g_last_run_mutations = 0;
// Seconds of real time one input may take; 0 leaves the alarm unarmed. `run` sets it before any
// input is tried.
unsigned g_timeout_seconds = 0;

// write() may take only part of the bytes, so the rest is tried again until all are out or a call
// makes no progress.
void write_all(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

// A hang is a fault like a crash: report the input and abort. Only
// async-signal-safe calls here.
void on_alarm(int) {
  static const char kMessage[] = "fuzz property failed: one input ran past the time limit (a hang)\n";
  write_all(2, kMessage, sizeof kMessage - 1);
  char path[256];
  std::size_t len = 0;
  for (char c : g_name) {
    // Builds the path in a stack buffer, as allocating is not allowed in a signal handler. At most
    // 236 characters of the name are kept; the suffix adds 13 with its terminating 0, which fits
    // in 256.
    if (len + 20 >= sizeof path) break;
    path[len++] = c;
  }
  static const char kSuffix[] = "-failure.bin";
  for (char c : kSuffix) path[len++] = c;  // includes the terminating 0
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    write_all(fd, reinterpret_cast<const char*>(g_current), g_current_size);
    ::close(fd);
    static const char kSaved[] = "input saved (replay with --input)\n";
    write_all(2, kSaved, sizeof kSaved - 1);
  }
  std::abort();
}

void run_one(const std::function<void(std::span<const std::uint8_t>)>& one, const Bytes& data) {
  // Pointer and size are set before the alarm is armed, so the handler finds the right input. They
  // point into `data`, which has to outlive the call.
  g_current = data.data();
  g_current_size = data.size();
  if (g_timeout_seconds > 0) ::alarm(g_timeout_seconds);
  try {
    one(data);
  } catch (const std::exception& e) {
    fail(std::string("an exception escaped: ") + e.what(), data);
  } catch (...) {
    fail("an exception escaped that is no std::exception (a cancellation?)", data);
  }
  // Disarmed before the pointer is cleared; the other way round, a late alarm would save an empty
  // file.
  if (g_timeout_seconds > 0) ::alarm(0);
  g_current = nullptr;  // the data dies with the caller's copy
  g_current_size = 0;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::span<const std::uint8_t> current_input() { return {g_current, g_current_size}; }

std::uint64_t last_run_mutations() { return g_last_run_mutations; }

int run(int argc, char** argv, std::string_view name,
        const std::function<void(std::span<const std::uint8_t>)>& one) {
  g_name = std::string(name);
  g_last_run_mutations = 0;
  std::uint64_t iterations = 1000;
  std::uint64_t seed = 0x5EED;
  double seconds = 0;  // a time budget for the mutations; 0: none
  std::string replay;
  g_timeout_seconds = 120;
#ifdef VANTOREL_SOURCE_DIR
  std::filesystem::path corpus_dir = std::filesystem::path(VANTOREL_SOURCE_DIR) / "fuzz" / "corpus";
#else
  std::filesystem::path corpus_dir = "fuzz/corpus";
#endif
  corpus_dir /= std::string(name);
  // Options come in pairs after argv[0], so a complete command line has an odd argc. With argc = 4
  // the loop reads the pair at 1 and 2 and stops, and the test below reports argv[3] as lacking
  // its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--iterations") iterations = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--corpus") corpus_dir = argv[i + 1];
    else if (flag == "--seconds") seconds = std::strtod(argv[i + 1], nullptr);
    else if (flag == "--timeout") g_timeout_seconds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (flag == "--input") replay = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "option %s has no value\n", argv[argc - 1]);
    return 2;
  }
  // Has to precede the first run_one: the default action of SIGALRM ends the process without
  // saving the input.
  std::signal(SIGALRM, on_alarm);
  if (!replay.empty()) {
    run_one(one, read_file(replay));
    std::printf("%.*s: %s passed\n", static_cast<int>(name.size()), name.data(), replay.c_str());
    return 0;
  }
  std::vector<Bytes> corpus = load_corpus(corpus_dir);
  // One empty input stands in for a missing corpus, so the draw of an entry below has something to
  // index and the mutations can grow from nothing.
  if (corpus.empty()) corpus.push_back({});
  for (const Bytes& entry : corpus) run_one(one, entry);
  Rng rng(seed);
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t done = 0;
  for (; done < iterations; ++done) {
    // The clock is read at mutation 0, 64, 128 and so on, so up to 64 mutations may still run once
    // the time is up. The corpus pass is outside the budget, as the clock starts after it.
    if (seconds > 0 && (done & 63) == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > seconds)
      break;
    // A fresh copy each time: edits do not pile up from one mutation to the next, and the corpus
    // stays as loaded.
    Bytes data = corpus[rng.below(corpus.size())];
    mutate(data, rng, corpus);
    run_one(one, data);
  }
  g_last_run_mutations = done;
  std::printf("%.*s: %zu corpus entries, %llu mutations, no fault\n", static_cast<int>(name.size()),
              name.data(), corpus.size(), static_cast<unsigned long long>(done));
  return 0;
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so `pattern` must be writable, and it holds the real folder
  // name only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

// Errors go into `ignored` because a destructor should not throw. An abort in fail() skips this,
// so the folder of a failed run stays on disk.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// The table is a local static, built on first use, because LoopEntry objects in other source files
// register before main in an order that is not fixed. std::less<> lets find() take a string_view
// without building a string.
std::map<std::string, LoopMain, std::less<>>& loop_table() {
  static std::map<std::string, LoopMain, std::less<>> table;
  return table;
}

}  // namespace

// emplace keeps the first entry when a name is registered twice.
LoopEntry::LoopEntry(std::string_view name, LoopMain entry) { loop_table().emplace(std::string(name), entry); }

// Gives nullptr for an unknown name, so the caller has to test the result before calling it.
LoopMain find_loop(std::string_view name) {
  const auto& table = loop_table();
  const auto found = table.find(name);
  return found == table.end() ? nullptr : found->second;
}

// The names come out sorted, as the map keeps them, whatever the order of registration.
std::vector<std::string> loop_names() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : loop_table()) names.push_back(name);
  return names;
}

}  // namespace vantorel::fuzz
