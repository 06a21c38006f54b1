#pragma once
// A face pair that may meet: face a of operand A and face b of operand B.
#include <cstddef>

namespace vantorel::kernel::solid {

struct CandidatePair {
  std::size_t a = 0;
  std::size_t b = 0;
  friend bool operator==(const CandidatePair&, const CandidatePair&) = default;
};

}  // namespace vantorel::kernel::solid
