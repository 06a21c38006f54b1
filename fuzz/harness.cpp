#include "fuzz/harness.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace vantorel::fuzz {

std::uint64_t Rng::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

std::uint64_t Rng::below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

double Rng::hostile_double() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const double special[] = {0.0,   -0.0,    1.0,    -1.0,   0.5,   1e-7,  1e-100, 1e-300,
                                   5e-324, 1e300,  1e150,  -1e150, kInf,  -kInf,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::denorm_min()};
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
          const std::size_t len = 1 + rng.below(std::min<std::size_t>(n - at, 16));
          data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + len));
        }
        break;
      case 3:  // duplicate a span
        if (n && n < (1u << 20)) {
          const std::size_t at = rng.below(n);
          const std::size_t len = 1 + rng.below(std::min<std::size_t>(n - at, 64));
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
  std::vector<double> out((data.size() + 7) / 8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint64_t bits = 0;
    for (std::size_t b = 0; b < 8 && i * 8 + b < data.size(); ++b)
      bits |= static_cast<std::uint64_t>(data[i * 8 + b]) << (8 * b);
    out[i] = std::bit_cast<double>(bits);
  }
  return out;
}

void fail(std::string_view what, std::span<const std::uint8_t> input) {
  std::fprintf(stderr, "fuzz property failed: %.*s\ninput (%zu bytes):", static_cast<int>(what.size()),
               what.data(), input.size());
  for (std::size_t i = 0; i < input.size() && i < 4096; ++i) std::fprintf(stderr, " %02x", input[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

namespace {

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

int run(int argc, char** argv, std::string_view name,
        const std::function<void(std::span<const std::uint8_t>)>& one) {
  std::uint64_t iterations = 1000;
  std::uint64_t seed = 0x5EED;
#ifdef VANTOREL_SOURCE_DIR
  std::filesystem::path corpus_dir = std::filesystem::path(VANTOREL_SOURCE_DIR) / "fuzz" / "corpus";
#else
  std::filesystem::path corpus_dir = "fuzz/corpus";
#endif
  corpus_dir /= std::string(name);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--iterations") iterations = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--corpus") corpus_dir = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<Bytes> corpus = load_corpus(corpus_dir);
  if (corpus.empty()) corpus.push_back({});
  for (const Bytes& entry : corpus) one(entry);
  Rng rng(seed);
  for (std::uint64_t i = 0; i < iterations; ++i) {
    Bytes data = corpus[rng.below(corpus.size())];
    mutate(data, rng, corpus);
    one(data);
  }
  std::printf("%.*s: %zu corpus entries, %llu mutations, no fault\n", static_cast<int>(name.size()),
              name.data(), corpus.size(), static_cast<unsigned long long>(iterations));
  return 0;
}

}  // namespace vantorel::fuzz
