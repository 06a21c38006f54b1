// Resolution walk. Notation: H is an entity holder, S a select holder, O<X>
// the owned value of X; a "table" is EntityTables::table<H>(). The Resolver
// is the context of one top-level call:
//   in_progress_  (table, n) pairs whose conversion has begun and not ended
//   memo_         (table, n) -> converted value and the number of values it
//                 holds (copies of it count that many towards the cap), or
//                 the failed lookup that its conversion ended with
//   depth_        nested entity conversions now open
//   built_        values built so far, copies of remembered ones included
#include "kernel/io/load/step_resolution.hpp"

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace vantorel::kernel::io::load {

namespace e = entities;

// Prints number as stored for a failed lookup, so an empty slot or select, which has no instance
// to name, reads "Lookup failed for #0".
std::string ResolveError::message() const {
  switch (kind) {
    case Kind::LookupFailed: return "Lookup failed for #" + std::to_string(number);
    case Kind::Unsupported: return "not implemented: ENTITY is only supported now";
    case Kind::Cycle: return "STEP reference cycle through #" + std::to_string(number);
    case Kind::TooDeep:
      return "STEP references nest deeper than " + std::to_string(kMaxResolutionDepth) +
             " levels at #" + std::to_string(number);
    case Kind::TooLarge:
      return "STEP references expand to more than " + std::to_string(kMaxResolvedValues) +
             " values; refusing to resolve them";
  }
  return "Lookup failed for #" + std::to_string(number);
}

namespace {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// The table's address stands for the entity type, because one instance number can sit in several
// tables: with #4 both a LINE and a CIRCLE, the two records are tracked and remembered apart.
struct Key {
  const void* table;
  std::uint64_t number;
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    return std::hash<const void*>()(k.table) * 31u ^ std::hash<std::uint64_t>()(k.number);
  }
};

class Resolver {
 public:
  explicit Resolver(const EntityTables& tables) : tables_(tables) {}

  // A select reports n itself when its walk yields nothing, whatever number failed further down: a
  // LINE #4 whose point #99 is missing gives #99 when asked for as LineHolder but #4 as
  // CurveAnyHolder. Errors other than a failed lookup come back from the walk unchanged.
  template <class T>
  Resolved<T> lookup(std::uint64_t n) {
    if constexpr (e::SelectHolder<T>) {
      auto walked = walk<T>(n);
      if (!walked) return fail(ResolveError::Kind::LookupFailed, n);
      return std::move(*walked);
    } else {
      if constexpr (EntityTables::has_table<T>()) {
        const auto& table = tables_.table<T>();
        const auto it = table.find(n);
        if (it != table.end()) return from_table<T>(n, it->second);
      }
      return fail(ResolveError::Kind::LookupFailed, n);
    }
  }

  template <class T>
  Resolved<T> resolve(const e::RefOr<T>& slot) {
    if (const InstanceRef* ref = slot.as_ref()) {
      if (ref->kind != InstanceRefKind::EntityInstance) {
        return fail(ResolveError::Kind::Unsupported, 0);
      }
      return lookup<T>(ref->number);
    }
    const T* held = slot.as_inline();
    if (held == nullptr) return fail(ResolveError::Kind::LookupFailed, 0);  // an empty slot
    // A value written in place has no key, so it is neither remembered nor checked for cycles
    // itself; the references inside it are.
    return convert(*held);
  }

  template <class H>
  Resolved<H> convert(const H& holder) {
    // Selects only forward to the value they hold and use up neither depth nor count, so both
    // limits measure entities.
    if constexpr (e::SelectHolder<H>) {
      return convert_select<H>(holder, std::make_index_sequence<H::kKeywords.size()>{});
    } else {
      // depth_ runs from 0 to 255 for accepted entities, and the 257th nested one is refused.
      // current_ names the nearest enclosing table record, which for a value written in place is
      // the record that contains it, or 0 if there is none.
      if (depth_ >= kMaxResolutionDepth) return fail(ResolveError::Kind::TooDeep, current_);
      if (++built_ > kMaxResolvedValues) return fail(ResolveError::Kind::TooLarge, current_);
      ++depth_;
      Owned<H> out;
      // The error is kept rather than returned at once so that depth_ comes back down on failure
      // too. A select walk may carry on after a failed lookup and would otherwise start again too
      // deep.
      std::optional<ResolveError> error = convert_fields(holder.fields(), out.fields());
      --depth_;
      if (error) return base::Err(std::move(*error));
      return out;
    }
  }

 private:
  static base::Err<ResolveError> fail(ResolveError::Kind kind, std::uint64_t n) {
    return base::Err(ResolveError{kind, n});
  }

  // A record found in its table: remembered, or converted once.
  template <class H>
  Resolved<H> from_table(std::uint64_t n, const H& holder) {
    const Key key{&tables_.table<H>(), n};
    if (const auto hit = memo_.find(key); hit != memo_.end()) {
      if (hit->second.error) return base::Err(*hit->second.error);
      // Written as a subtraction so that no sum can overflow. built_ is at most the cap here,
      // since convert steps past it only when returning TooLarge, which ends the call.
      if (hit->second.size > kMaxResolvedValues - built_) {
        return fail(ResolveError::Kind::TooLarge, n);
      }
      built_ += hit->second.size;
      // The cast back from void is valid because the key contains the address of H's own table, so
      // the value stored under it is an Owned<H>. The caller gets a copy and the memo keeps its
      // own.
      return *static_cast<const Owned<H>*>(hit->second.value.get());
    }
    if (!in_progress_.insert(key).second) return fail(ResolveError::Kind::Cycle, n);
    // The enclosing record's number must come back afterwards, as its remaining fields may hold
    // values written in place that hit a limit and report current_.
    const std::uint64_t saved_current = current_;
    const std::uint64_t built_before = built_;
    current_ = n;
    auto result = convert(holder);
    current_ = saved_current;
    in_progress_.erase(key);
    if (result) {
      // The difference counts the record and what was built beneath it: a LINE with its point,
      // vector and direction has size 4, and a second reference to it adds 4 to built_ without
      // converting again.
      memo_.emplace(key, Memo{std::make_shared<Owned<H>>(*result), built_ - built_before, {}});
    } else if (result.error().kind == ResolveError::Kind::LookupFailed) {
      // Only a failed lookup can be met again in the same call (the other
      // errors end it), and it fails the same way every time.
      memo_.emplace(key, Memo{nullptr, 0, result.error()});
    }
    return result;
  }

  // The member tables of S in member order, depth first. Empty when n is
  // in none of them (or only in ones whose lookups failed).
  template <class S, std::size_t I = 0>
  std::optional<Resolved<S>> walk(std::uint64_t n) {
    if constexpr (I == S::kKeywords.size()) {
      return std::nullopt;
    } else {
      using Alt = std::variant_alternative_t<I, decltype(S::value)>;
      using V = std::remove_cvref_t<decltype(*std::declval<Alt&>())>;
      std::optional<Resolved<V>> member;
      if constexpr (e::SelectHolder<V>) {
        member = walk<V>(n);
      } else if constexpr (EntityTables::has_table<V>()) {
        const auto& table = tables_.table<V>();
        if (const auto it = table.find(n); it != table.end()) {
          member = from_table<V>(n, it->second);
        }
      }
      // A failed lookup falls through, since n may also be in a later table: with #4 as a LINE
      // naming a missing #99 and also as a complete CIRCLE, the walk goes on to the conic.
      if (member) {
        if (*member) return wrap<S, I>(std::move(*member).value());
        if (member->error().kind != ResolveError::Kind::LookupFailed) {
          return Resolved<S>(base::Err(std::move(*member).error()));
        }
      }
      return walk<S, I + 1>(n);
    }
  }

  // The holder's index is reused for the owned variant, so both forms must list their alternatives
  // in the same order.
  template <class S, std::size_t I, class V>
  static Resolved<S> wrap(V value) {
    using OwnedAlt = std::variant_alternative_t<I, decltype(Owned<S>::value)>;
    Owned<S> out;
    out.value.template emplace<I>(OwnedAlt::of(std::move(value)));
    return out;
  }

  template <class S, std::size_t... I>
  Resolved<S> convert_select(const S& select, std::index_sequence<I...>) {
    std::optional<Resolved<S>> out;
    ((select.value.index() == I ? (void)(out.emplace(convert_alternative<S, I>(select))) : void()),
     ...);
    return std::move(*out);
  }

  template <class S, std::size_t I>
  Resolved<S> convert_alternative(const S& select) {
    const auto* held = std::get<I>(select.value).get();
    if (held == nullptr) return fail(ResolveError::Kind::LookupFailed, 0);  // an empty select
    auto member = convert(*held);
    if (!member) return base::Err(std::move(member).error());
    return wrap<S, I>(std::move(member).value());
  }

  // dst is taken by value, so the tuple has to hold references for the results to reach the
  // caller's object. The && fold runs left to right and stops at the first error, leaving later
  // slots unvisited.
  template <class SrcTuple, class DstTuple>
  std::optional<ResolveError> convert_fields(const SrcTuple& src, DstTuple dst) {
    std::optional<ResolveError> error;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((error = convert_field(std::get<I>(src), std::get<I>(dst)), !error) && ...);
    }(std::make_index_sequence<std::tuple_size_v<SrcTuple>>{});
    return error;
  }

  // Branch order matters: fields of the same type in both forms, such as a list of doubles, are
  // copied whole before the vector branch can split them up. Other vectors recurse per element, so
  // a grid of control points is converted row by row.
  template <class Src, class Dst>
  std::optional<ResolveError> convert_field(const Src& src, Dst& dst) {
    if constexpr (std::is_same_v<Src, Dst>) {
      dst = src;
      return std::nullopt;
    } else if constexpr (IsVector<Src>::value) {
      dst.clear();
      dst.reserve(src.size());
      for (const auto& item : src) {
        dst.emplace_back();
        if (auto error = convert_field(item, dst.back())) return error;
      }
      return std::nullopt;
    } else if constexpr (requires { src.has_value(); }) {
      if (!src) {
        dst.reset();
        return std::nullopt;
      }
      dst.emplace();
      return convert_field(*src, *dst);
    } else {
      auto value = resolve(src);  // RefOr<X> -> Box<O<X>>
      if (!value) return std::move(value).error();
      dst = Dst::of(std::move(value).value());
      return std::nullopt;
    }
  }

  // value is null exactly when error is set. The shared_ptr keeps the deleter of the type it was
  // made with, so an Owned<H> is destroyed correctly although it is held as const void.
  struct Memo {
    std::shared_ptr<const void> value;
    std::uint64_t size = 0;
    std::optional<ResolveError> error;
  };

  const EntityTables& tables_;
  std::unordered_set<Key, KeyHash> in_progress_;
  std::unordered_map<Key, Memo, KeyHash> memo_;
  std::uint32_t depth_ = 0;
  std::uint64_t built_ = 0;
  std::uint64_t current_ = 0;
};

}  // namespace

template <class T>
Resolved<T> lookup_entity(const EntityTables& tables, std::uint64_t number) {
  return Resolver(tables).lookup<T>(number);
}

template <class T>
Resolved<T> resolve_placeholder(const EntityTables& tables, entities::RefOr<T> placeholder) {
  return Resolver(tables).resolve(placeholder);
}

template <class H>
Resolved<H> convert_holder(const EntityTables& tables, H holder) {
  return Resolver(tables).convert(holder);
}

// The templates are defined only here, so a holder needs an entry in this list before other source
// files can link against the three functions for it.
#define VANTOREL_RESOLVABLE(X)                                                                 \
  template Resolved<e::X> lookup_entity<e::X>(const EntityTables&, std::uint64_t);             \
  template Resolved<e::X> resolve_placeholder<e::X>(const EntityTables&, e::RefOr<e::X>);      \
  template Resolved<e::X> convert_holder<e::X>(const EntityTables&, e::X);

VANTOREL_RESOLVABLE(CartesianPointHolder)
VANTOREL_RESOLVABLE(DirectionHolder)
VANTOREL_RESOLVABLE(VectorHolder)
VANTOREL_RESOLVABLE(PlacementHolder)
VANTOREL_RESOLVABLE(Axis1PlacementHolder)
VANTOREL_RESOLVABLE(Axis2Placement2dHolder)
VANTOREL_RESOLVABLE(Axis2Placement3dHolder)
VANTOREL_RESOLVABLE(Axis2PlacementHolder)
VANTOREL_RESOLVABLE(LineHolder)
VANTOREL_RESOLVABLE(PolylineHolder)
VANTOREL_RESOLVABLE(BsplineCurveWithKnotsHolder)
VANTOREL_RESOLVABLE(BezierCurveHolder)
VANTOREL_RESOLVABLE(QuasiUniformCurveHolder)
VANTOREL_RESOLVABLE(UniformCurveHolder)
VANTOREL_RESOLVABLE(RationalBsplineCurveHolder)
VANTOREL_RESOLVABLE(CircleHolder)
VANTOREL_RESOLVABLE(EllipseHolder)
VANTOREL_RESOLVABLE(HyperbolaHolder)
VANTOREL_RESOLVABLE(ParabolaHolder)
VANTOREL_RESOLVABLE(PcurveHolder)
VANTOREL_RESOLVABLE(SurfaceCurveHolder)
VANTOREL_RESOLVABLE(DefinitionalRepresentationHolder)
VANTOREL_RESOLVABLE(DummyHolder)
VANTOREL_RESOLVABLE(PcurveOrSurfaceHolder)
VANTOREL_RESOLVABLE(NonRationalBsplineCurveHolder)
VANTOREL_RESOLVABLE(BsplineCurveAnyHolder)
VANTOREL_RESOLVABLE(BoundedCurveAnyHolder)
VANTOREL_RESOLVABLE(ConicHolder)
VANTOREL_RESOLVABLE(CurveAnyHolder)
VANTOREL_RESOLVABLE(PlaneHolder)
VANTOREL_RESOLVABLE(SphericalSurfaceHolder)
VANTOREL_RESOLVABLE(CylindricalSurfaceHolder)
VANTOREL_RESOLVABLE(ToroidalSurfaceHolder)
VANTOREL_RESOLVABLE(DegenerateToroidalSurfaceHolder)
VANTOREL_RESOLVABLE(ConicalSurfaceHolder)
VANTOREL_RESOLVABLE(BsplineSurfaceWithKnotsHolder)
VANTOREL_RESOLVABLE(UniformSurfaceHolder)
VANTOREL_RESOLVABLE(QuasiUniformSurfaceHolder)
VANTOREL_RESOLVABLE(BezierSurfaceHolder)
VANTOREL_RESOLVABLE(RationalBsplineSurfaceHolder)
VANTOREL_RESOLVABLE(SurfaceOfLinearExtrusionHolder)
VANTOREL_RESOLVABLE(SurfaceOfRevolutionHolder)
VANTOREL_RESOLVABLE(OffsetSurfaceHolder)
VANTOREL_RESOLVABLE(NonRationalBsplineSurfaceHolder)
VANTOREL_RESOLVABLE(ElementarySurfaceAnyHolder)
VANTOREL_RESOLVABLE(BsplineSurfaceAnyHolder)
VANTOREL_RESOLVABLE(SweptSurfaceAnyHolder)
VANTOREL_RESOLVABLE(SurfaceAnyHolder)

}  // namespace vantorel::kernel::io::load
