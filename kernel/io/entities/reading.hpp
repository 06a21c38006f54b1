#pragma once
// The three entries of every holder and the reading of a RefOr slot, for any
// holder or select declared with VANTOREL_HOLDER / VANTOREL_SELECT.
//
//   read_record(keyword, p)   keyword must be the entity name; then read_parameter
//                             (a select: the keyword picks the alternative)
//   read_parameter(p)         typed -> read_record; list -> read_attributes
//                             (a select takes typed parameters only)
//   read_attributes(items)    exactly as many items as fields; fields in order
//   read_ref_or_inline(p)     a reference kept as written, or the record in place
//
// A field's reader follows from its type: a label, coordinates, text,
// optional text, boolean, real, integer, Logical, an enumeration with
// EnumInfo, RefOr<T>, optional RefOr<T> ($ and * give absent), and lists of
// any of these. The first failure ends the read; nothing partly read is
// returned. Recursion follows the parameter tree, whose depth the parser
// bounds.
#include "kernel/io/entities/holder_core.hpp"

namespace vantorel::kernel::io::entities {

template <class T>
ReadResult<T> read_record(std::string_view keyword, const StepParameter& p);
template <class T>
ReadResult<T> read_parameter(const StepParameter& p);
template <class T>
ReadResult<T> read_attributes(StepParameterList items);
template <class T>
ReadResult<RefOr<T>> read_ref_or_inline(const StepParameter& p);

namespace reading_detail {

template <class T>
struct IsRefOr : std::false_type {};
template <class T>
struct IsRefOr<RefOr<T>> : std::true_type {
  using type = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using type = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using type = T;
};
template <class T>
concept HasEnumInfo = requires { EnumInfo<T>::kNames; };

template <class F>
ReadResult<F> read_field(const StepParameter& p);

template <class E>
std::optional<ReadError> reference_list_beyond_memory(const StepParameter& p) {
  if constexpr (IsRefOr<E>::value) {
    if (!take_slot_bytes(std::size_t{p.count} * sizeof(E))) {
      return ReadError{"the lists of references of this file would take more than " +
                       std::to_string(kSlotBytesPerFileByte) +
                       " bytes of memory for each byte of the file; the record is left out"};
    }
  } else {
    (void)p;
  }
  return std::nullopt;
}

template <class E>
ReadResult<std::vector<E>> read_list(const StepParameter& p) {
  if (p.kind != ParameterKind::List) {
    return base::Err(ReadError{messages::wrong_kind(p, "a sequence")});
  }
  if (auto refusal = reference_list_beyond_memory<E>(p)) return base::Err(std::move(*refusal));
  std::vector<E> out;
  out.reserve(p.count);
  // A list packed with numbers holds numbers of one kind alone, which every
  // real field takes (an integer as its value), and an integer field takes
  // integers.
  if constexpr (std::is_same_v<E, double>) {
    if (load::holds_numbers(p.packing)) {
      for (const StepParameter& item : p.list())
        out.push_back(item.kind == ParameterKind::Real ? item.value.real
                                                       : static_cast<double>(item.value.integer));
      return out;
    }
  } else if constexpr (std::is_same_v<E, std::int64_t>) {
    if (p.packing == load::ListPacking::Integers || p.packing == load::ListPacking::Wide) {
      for (const StepParameter& item : p.list()) out.push_back(item.value.integer);
      return out;
    }
  }
  for (const StepParameter& item : p.list()) {
    auto element = read_field<E>(item);
    if (!element) return base::Err(std::move(element).error());
    out.push_back(std::move(element).value());
  }
  return out;
}

template <class F>
ReadResult<F> read_field(const StepParameter& p) {
  if constexpr (std::is_same_v<F, Label>) {
    return read_record_label(p);
  } else if constexpr (std::is_same_v<F, CoordinateList>) {
    return read_coordinates(p);
  } else if constexpr (std::is_same_v<F, std::string>) {
    return read_label(p);
  } else if constexpr (std::is_same_v<F, std::optional<std::string>>) {
    return read_optional_label(p);
  } else if constexpr (std::is_same_v<F, bool>) {
    return read_boolean(p);
  } else if constexpr (std::is_same_v<F, double>) {
    return read_real(p);
  } else if constexpr (std::is_same_v<F, std::int64_t>) {
    return read_integer(p);
  } else if constexpr (std::is_same_v<F, Logical>) {
    return read_logical(p);
  } else if constexpr (HasEnumInfo<F>) {
    return read_enumeration<F>(p);
  } else if constexpr (IsRefOr<F>::value) {
    return read_ref_or_inline<typename IsRefOr<F>::type>(p);
  } else if constexpr (IsOptional<F>::value) {
    using Inner = typename IsOptional<F>::type;
    if (p.kind == ParameterKind::NotProvided || p.kind == ParameterKind::Omitted) return F();
    auto inner = read_field<Inner>(p);
    if (!inner) return base::Err(std::move(inner).error());
    return F(std::move(inner).value());
  } else {
    static_assert(IsVector<F>::value, "no reader for this field type");
    return read_list<typename IsVector<F>::type>(p);
  }
}

template <class F>
bool read_into(F& field, const StepParameter& p, std::optional<ReadError>& error) {
  auto r = read_field<F>(p);
  if (!r) {
    error = std::move(r).error();
    return false;
  }
  field = std::move(r).value();
  return true;
}

// The alternative of select S whose keyword is `keyword`, read by its
// holder's parameter entry.
template <class S, std::size_t I = 0>
ReadResult<S> read_select_alternative(std::size_t index, const StepParameter& p) {
  if constexpr (I == S::kKeywords.size()) {
    return base::Err(ReadError{"unreachable select alternative"});
  } else {
    if (index != I) return read_select_alternative<S, I + 1>(index, p);
    using Alt = std::variant_alternative_t<I, decltype(S::value)>;  // Box<V>
    using V = std::remove_cvref_t<decltype(*std::declval<Alt&>())>;
    auto v = read_parameter<V>(p);
    if (!v) return base::Err(std::move(v).error());
    S s;
    s.value.template emplace<I>(Alt::of(std::move(v).value()));
    return s;
  }
}

}  // namespace reading_detail

template <class T>
ReadResult<T> read_attributes(StepParameterList items) {
  static_assert(EntityHolder<T>);
  T holder;
  auto fields = holder.fields();
  constexpr std::size_t k = std::tuple_size_v<decltype(fields)>;
  if (items.size() != k) {
    return base::Err(ReadError{messages::wrong_count(items.size(), T::kEntity)});
  }
  std::optional<ReadError> error;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (reading_detail::read_into(std::get<I>(fields), items[I], error) && ...);
  }(std::make_index_sequence<k>{});
  if (error) return base::Err(std::move(*error));
  return holder;
}

template <class T>
ReadResult<T> read_record(std::string_view keyword, const StepParameter& p) {
  if constexpr (EntityHolder<T>) {
    if (keyword != T::kEntity) return base::Err(ReadError{messages::wrong_value(keyword, T::kEntity)});
    return read_parameter<T>(p);
  } else {
    static_assert(SelectHolder<T>);
    for (std::size_t i = 0; i < T::kKeywords.size(); ++i) {
      if (T::kKeywords[i] == keyword) return reading_detail::read_select_alternative<T>(i, p);
    }
    return base::Err(ReadError{messages::wrong_value(keyword, T::kSelect)});
  }
}

template <class T>
ReadResult<T> read_parameter(const StepParameter& p) {
  if (p.kind == ParameterKind::Typed) return read_record<T>(p.keyword(), p.inner());
  if constexpr (EntityHolder<T>) {
    if (p.kind == ParameterKind::List) return read_attributes<T>(p.list());
  }
  return base::Err(ReadError{messages::wrong_kind(p, expected_name<T>())});
}

template <class T>
ReadResult<RefOr<T>> read_ref_or_inline(const StepParameter& p) {
  constexpr std::string_view name = expected_name<T>();
  switch (p.kind) {
    case ParameterKind::Reference:
      return RefOr<T>::ref(p.instance_ref());
    case ParameterKind::Typed:
    case ParameterKind::List: {
      auto v = read_parameter<T>(p);
      if (!v) return base::Err(std::move(v).error());
      return RefOr<T>::inline_value(std::move(v).value());
    }
    case ParameterKind::Enumeration: {
      const std::string text = enumeration_to_camel(p.text());
      if (text == "Entity" || text == "Value" || text == "ConstantEntity" ||
          text == "ConstantValue") {
        return base::Err(ReadError{messages::wrong_kind("unit variant", "newtype variant")});
      }
      return base::Err(ReadError{messages::wrong_kind("enum", name)});
    }
    case ParameterKind::NotProvided:
    case ParameterKind::Omitted:
      return base::Err(ReadError{
          messages::wrong_kind("Option value", "RefOr<" + std::string(T::kPath) + ">")});
    default:
      return base::Err(ReadError{messages::wrong_kind(p, name)});
  }
}

}  // namespace vantorel::kernel::io::entities
