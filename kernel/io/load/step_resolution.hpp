#pragma once
// Resolution of the references between STEP geometry records: an instance
// number, a RefOr slot or a holder becomes an owned value in which every
// slot has been replaced by the value it stands for, down to points and
// directions (entities::CartesianPoint, entities::CurveAny, …).
//
//   lookup_entity<T>(tables, n)        T an entity holder: n in T's table;
//                                      T a select: the member tables in
//                                      member order, depth first, the first
//                                      that yields a value
//   resolve_placeholder<T>(tables, s)  #n: lookup_entity; @n, #NAME, @NAME:
//                                      unsupported; inline: convert_holder
//   convert_holder<H>(tables, h)       every slot in schema order; the first
//                                      failure is the result
//
// Each call is self-contained and keeps a context of its own, so that a
// hostile file cannot make it run away: the instances in progress (meeting
// one again is a reference cycle), at most kMaxResolutionDepth nested
// conversions, converted values remembered per (table, number) and copied
// for later references, and at most kMaxResolvedValues values built. Those
// refusals end select walks like the unsupported-reference error; a failed
// lookup inside a walk only moves the walk on. The tables are only read.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::load {

inline constexpr std::uint32_t kMaxResolutionDepth = 256;
inline constexpr std::uint64_t kMaxResolvedValues = std::uint64_t{1} << 24;

struct ResolveError {
  enum class Kind : std::uint8_t {
    LookupFailed,  // "Lookup failed for #n"
    Unsupported,   // a reference other than #n
    Cycle,         // "STEP reference cycle through #n"
    TooDeep,       // more than kMaxResolutionDepth nested conversions
    TooLarge,      // more than kMaxResolvedValues values
  };
  Kind kind = Kind::LookupFailed;
  std::uint64_t number = 0;

  std::string message() const;
  friend bool operator==(const ResolveError&, const ResolveError&) = default;
};

// The owned value of a holder or select: XHolder -> X.
template <class H>
struct OwnedOf;
template <template <entities::Form> class X>
struct OwnedOf<X<entities::Form::Holder>> {
  using type = X<entities::Form::Owned>;
};
template <class H>
using Owned = typename OwnedOf<H>::type;

template <class T>
using Resolved = base::Result<Owned<T>, ResolveError>;

template <class T>
Resolved<T> lookup_entity(const EntityTables& tables, std::uint64_t number);
template <class T>
Resolved<T> resolve_placeholder(const EntityTables& tables, entities::RefOr<T> placeholder);
template <class H>
Resolved<H> convert_holder(const EntityTables& tables, H holder);

}  // namespace vantorel::kernel::io::load
