#pragma once
// Fixed-seed mutation loops over the readers of outside input.
//
// Each fuzz program feeds one entry point with byte strings: the files of its
// corpus folder (fuzz/corpus/<name>/) first, then mutations of them drawn from
// a xorshift generator with a fixed seed, so a failing run repeats exactly.
// A loop checks what a property test would (refusals are values, results that
// claim success hold their property); the sanitizers catch the rest.
//
// An exception escaping the loop's function is a fault, and so is one input
// running longer than the watchdog's limit (a hang). A failing input is
// printed in hex and saved as <name>-failure.bin in the working directory.
//
// All loops live in one program, `vantorel_fuzz`, which runs the loop its
// first argument names (`vantorel_fuzz --list` names them all); one program
// keeps the build small, where a program per loop would copy the libraries
// into each.
//
// Usage: vantorel_fuzz <loop> [--iterations N] [--seconds T] [--seed S] [--corpus DIR]
//                  [--timeout T] [--input FILE]
//   --seconds  stop the mutations after T seconds even before N of them
//   --timeout  the watchdog's limit per input in seconds (default 120; 0 off)
//   --input    run one saved input and nothing else
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Deterministic generator (xorshift64*).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed == 0 ? 0x9E3779B97F4A7C15ull : seed) {}
  std::uint64_t next();
  // Uniform in [0, n); n == 0 gives 0.
  std::uint64_t below(std::uint64_t n);
  bool chance(unsigned one_in) { return below(one_in) == 0; }
  // A double drawn from a mix of ordinary values and the hostile ones
  // (NaN, infinities, ±0, subnormals, huge and tiny magnitudes).
  double hostile_double();

 private:
  std::uint64_t state_;
};

// Applies 1–4 random byte-level edits (flip, insert, delete, duplicate a
// span, splice in a piece of another corpus entry, overwrite with an
// "interesting" byte such as 0, 0xFF, '"', '{', '[', ',' or a digit).
void mutate(Bytes& data, Rng& rng, std::span<const Bytes> corpus);

// Reads 8-byte little-endian doubles from a byte string (zero-padded), for
// loops whose input is numeric rather than text.
std::vector<double> doubles_from(std::span<const std::uint8_t> data);

// A folder for a loop that writes files, removed when the loop ends. It lives
// in memory (/dev/shm) where that is writable: on a disk file system every
// rename over a file waits for its data, and a loop renames thousands.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A failed property: prints the message and the input in hex, then aborts
// so the run fails with a repeatable case.
[[noreturn]] void fail(std::string_view what, std::span<const std::uint8_t> input);

// The bytes the heap holds for the program now (the sanitizer's count under
// a sanitizer build, the allocator's otherwise), for loops that bound what
// one input may make a reader keep: measured before and while the reader's
// result is alive, the difference is what the input costs.
std::size_t heap_in_use();

// The input the running loop is on (empty outside a run), for a loop that
// watches what the code under test does and needs to name the input.
std::span<const std::uint8_t> current_input();

// Runs `one` over the corpus and then over `iterations` mutations. Returns
// the process exit code. `one` reports a broken property by calling fail().
int run(int argc, char** argv, std::string_view name,
        const std::function<void(std::span<const std::uint8_t>)>& one);

// The mutations the last run() in this process went through (0 before the
// first, and for a replay): a loop that runs another loop twice over the
// same inputs gives the second run the count a time budget left the first.
std::uint64_t last_run_mutations();

// A loop's entry in the program's table; VANTOREL_FUZZ_MAIN makes one.
using LoopMain = int (*)(int argc, char** argv);
struct LoopEntry {
  LoopEntry(std::string_view name, LoopMain entry);
};

// The table, by name.
LoopMain find_loop(std::string_view name);
std::vector<std::string> loop_names();

}  // namespace vantorel::fuzz

// Defines a loop's main function, `argc` and `argv` being the arguments after
// the loop's name:  VANTOREL_FUZZ_MAIN(colour) { return run(argc, argv, ...); }
#define VANTOREL_FUZZ_MAIN(loop)                                                             \
  static int vantorel_fuzz_main_##loop(int argc, char** argv);                               \
  static const ::vantorel::fuzz::LoopEntry vantorel_fuzz_entry_##loop{#loop, &vantorel_fuzz_main_##loop}; \
  static int vantorel_fuzz_main_##loop(int argc, char** argv)
