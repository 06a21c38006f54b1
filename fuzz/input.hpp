#pragma once
// Structured values drawn from a fuzz input, so that byte mutations turn
// into changed counts, kinds and coordinates rather than mostly refused
// garbage. Reading past the end gives zeros, so every input decodes.
//
// A coordinate takes one selector byte: most select a value on a coarse grid
// (the shapes real files hold), some a small perturbation of it, some a
// hostile value (NaN, ±inf, ±0, subnormals, 1e-100 … 1e300) and some the raw
// bits of the next eight bytes.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace vantorel::fuzz {

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}

  bool empty() const { return pos_ >= data_.size(); }

  std::uint8_t byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }

  // Uniform enough in [0, n); n == 0 gives 0.
  std::size_t below(std::size_t n) {
    if (n == 0) return 0;
    const std::uint32_t raw = static_cast<std::uint32_t>(byte()) | static_cast<std::uint32_t>(byte()) << 8;
    return raw % n;
  }

  bool flag() { return (byte() & 1) != 0; }

  double raw_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
    return std::bit_cast<double>(bits);
  }

  static double hostile(std::size_t k) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kValues[] = {
        std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 0.0, -0.0, 5e-324, 1e-310,
        1e-200, 1e-100, 1e-12, 1e-7, 5e-7, 1e-6, 2e-6, 1e100, 1e150, 1e200, 1e300, -1e300,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
    return kValues[k % std::size(kValues)];
  }

  // A coordinate: see the header comment.
  double coordinate() {
    const std::uint8_t selector = byte();
    if (selector < 160) return (static_cast<double>(selector) - 80.0) / 8.0;
    if (selector < 200) {
      const double grid = (static_cast<double>(byte()) - 128.0) / 8.0;
      return grid + (static_cast<double>(byte()) - 128.0) * 1e-9;
    }
    if (selector < 240) return hostile(selector - 200);
    return raw_double();
  }

  // A finite coordinate (hostile picks and raw bits fall back to the grid).
  double finite_coordinate() {
    const double x = coordinate();
    return std::isfinite(x) && std::fabs(x) < 1e100 ? x : static_cast<double>(byte() % 17) - 8.0;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace vantorel::fuzz
