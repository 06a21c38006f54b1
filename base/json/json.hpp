#pragma once
// The JSON layer's entry points: read text into a Value or a typed record,
// map a Value to a typed record, write either as text.
//
// Reading from text refuses with the reader's sentences and the position
// where it stopped ("missing field `x` at line 3 column 1"); reading from a
// Value refuses without position. A refusal is a value: nothing is thrown
// to the caller and a refused read leaves nothing half-built.
//
// Text differs from a Value in what the record mappings see: from text an
// object's members come in text order and a member given twice is refused
// ("duplicate field `x`"); a Value already holds each key once (the last one
// read) in key order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/error.hpp"
#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/result.hpp"

namespace vantorel::base::json {

Result<Value, Error> parse(std::string_view text);

// What one parse may build, for text from a peer that must not make this
// process hold many times the text's size: every value (each scalar, array
// and object; not an object's keys) counts one. A Value costs a few dozen
// bytes while its text may be two ("0,"), so a line cap alone does not bound
// the tree.
struct ParseLimits {
  std::size_t max_values = SIZE_MAX;
};
// parse() that refuses, as soon as the bound is met, with "more than N
// values" and the position where it stopped.
Result<Value, Error> parse(std::string_view text, ParseLimits limits);
// Whether `error` is that refusal.
bool exceeds_limits(const Error& error);
// The number of elements of the array that `text` is, counted while the
// text is checked and without building any: none when `text` is not one
// valid JSON array. A caller that bounds a list refuses at its bound
// before it parses.
std::optional<std::size_t> array_length(std::string_view text);

template <class T>
Result<T, Error> from_text(std::string_view text) {
  T out{};
  if (auto error = internal::read_text(text, [&](Deserializer& d) { Mapping<T>::read(d, out); })) {
    return Err(std::move(*error));
  }
  return out;
}

template <class T>
Result<T, Error> from_value(const Value& value) {
  T out{};
  if (auto error = internal::read_value(value, [&](Deserializer& d) { Mapping<T>::read(d, out); })) {
    return Err(std::move(*error));
  }
  return out;
}

// from_value<T>(parse(text)), with the root object's member `left_out`
// erased first (none when empty), without building the Value: the same
// record or the same refusal (parse's with its position, the mapping's
// without). Each object is read where it stands, its members in key order
// with the last of a repeated key, so that reading costs what the record
// holds rather than the tree, several times the text. Given `set_aside`,
// the member left out (the last when repeated) is built there as parse()
// holds it, in the pass that checks the text; none when there is none.
template <class T>
Result<T, Error> from_text_in_key_order(std::string_view text, std::string_view left_out = {},
                                        std::optional<Value>* set_aside = nullptr) {
  T out{};
  auto read = [&](Deserializer& d) { Mapping<T>::read(d, out); };
  if (auto error = internal::read_text_in_key_order(text, left_out, read, set_aside)) return Err(std::move(*error));
  return out;
}

std::string to_text(const Value& value, WriteOptions options = {});

template <class T>
std::string to_text(const T& value, WriteOptions options = {}) {
  Writer w(options);
  Mapping<T>::write(w, value);
  return std::move(w).text();
}

template <class T>
std::string to_pretty_text(const T& value) {
  return to_text(value, WriteOptions{true, nullptr});
}

// The Value that the written text of `value` reads to (non-finite floats
// become null).
template <class T>
Value to_value(const T& value) {
  return parse(to_text(value)).value();
}

}  // namespace vantorel::base::json
