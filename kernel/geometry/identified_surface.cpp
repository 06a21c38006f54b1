#include "kernel/geometry/identified_surface.hpp"

#include <atomic>

#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

namespace {

// Starts at 1 so that 0 can mark a holder moved from; 2^64 numbers are not
// drawn in the life of a process.
std::atomic<std::uint64_t> g_next_identity{1};

std::uint64_t fresh_identity() { return g_next_identity.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

IdentifiedSurface::IdentifiedSurface(Surface surface)
    : surface_(std::move(surface)), identity_(fresh_identity()) {}

IdentifiedSurface::IdentifiedSurface(const IdentifiedSurface& other) = default;

IdentifiedSurface::IdentifiedSurface(IdentifiedSurface&& other) noexcept
    : surface_(std::move(other.surface_)), identity_(std::exchange(other.identity_, 0)) {}

IdentifiedSurface& IdentifiedSurface::operator=(const IdentifiedSurface& other) = default;

// Box's move assignment swaps, so the numbers swap with the surfaces.
IdentifiedSurface& IdentifiedSurface::operator=(IdentifiedSurface&& other) noexcept {
  surface_ = std::move(other.surface_);
  std::swap(identity_, other.identity_);
  return *this;
}

IdentifiedSurface& IdentifiedSurface::operator=(Surface surface) {
  surface_ = std::move(surface);
  renumber();
  return *this;
}

IdentifiedSurface::~IdentifiedSurface() = default;

void IdentifiedSurface::renumber() { identity_ = fresh_identity(); }

}  // namespace vantorel::kernel::geometry
