#include "base/checked.hpp"

namespace vantorel::base::checked_detail {

void panic_out_of_bounds(std::size_t len, long long index) {
  panic("index out of bounds: the len is " + std::to_string(len) +
        " but the index is " + std::to_string(index));
}

void panic_out_of_bounds(std::size_t len, unsigned long long index) {
  panic("index out of bounds: the len is " + std::to_string(len) +
        " but the index is " + std::to_string(index));
}

}  // namespace vantorel::base::checked_detail
