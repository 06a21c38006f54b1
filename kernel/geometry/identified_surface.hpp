#pragma once
// IdentifiedSurface: a boxed surface together with an identity number that
// names its present geometry. Copies hold equal geometry and share the
// number; every change of the geometry (modify, assignment of a new surface)
// draws a new number from a process-wide counter that never repeats. Two
// holders with the same number therefore hold bit-for-bit equal surfaces, so
// a cache may key answers by the number alone, without reading the surface.
// The converse does not hold: equal surfaces built apart have different
// numbers, and a cache keyed so merely misses.
//
// The surface is read through the const accessors only; it changes through
// modify(), which renumbers after the change, so no caller can change the
// geometry behind a number.
//
// Surface may be incomplete where a holder is declared (as for Box).
#include <cstdint>
#include <utility>

#include "kernel/geometry/box.hpp"

namespace vantorel::kernel::geometry {

struct Surface;

class IdentifiedSurface {
 public:
  explicit IdentifiedSurface(Surface surface);

  IdentifiedSurface(const IdentifiedSurface& other);
  IdentifiedSurface(IdentifiedSurface&& other) noexcept;
  IdentifiedSurface& operator=(const IdentifiedSurface& other);
  IdentifiedSurface& operator=(IdentifiedSurface&& other) noexcept;
  IdentifiedSurface& operator=(Surface surface);
  ~IdentifiedSurface();

  const Surface& operator*() const { return surface_.get(); }
  const Surface* operator->() const { return &surface_.get(); }
  const Surface& get() const { return surface_.get(); }

  // The number of the present geometry; 0 only for a holder moved from.
  std::uint64_t identity() const { return identity_; }

  // Changes the surface in place and renumbers it.
  template <class F>
  void modify(F&& change) {
    std::forward<F>(change)(surface_.get());
    renumber();
  }

 private:
  void renumber();

  Box<Surface> surface_;
  std::uint64_t identity_ = 0;
};

}  // namespace vantorel::kernel::geometry
