/*
 * Compares numbers, keeps an object's members in one sorted vector, and hands out a Value's
 * content by kind. Lookup, insertion and erasure all binary-search that vector, so they depend on
 * its keys being strictly ascending. from_members establishes the order for a whole batch;
 * insert_or_assign and erase preserve it. The Value accessors test the kind before std::get, and a
 * mismatch ends in panic.
 */
#include "base/json/value.hpp"

#include <algorithm>
#include <utility>

#include "base/panic.hpp"

namespace vantorel::base::json {

// Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
double Number::as_f64() const {
  switch (kind_) {
    case Kind::kUnsigned: return static_cast<double>(u_);
    case Kind::kSigned: return static_cast<double>(i_);
    case Kind::kFloat: return f_;
  }
  return f_;
}

// Kinds must match first, so unsigned 1 and float 1.0 differ. Floats compare with ==: 0.0 equals
// -0.0, and a NaN differs even from itself.
bool operator==(const Number& a, const Number& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Number::Kind::kUnsigned: return a.u_ == b.u_;
    case Number::Kind::kSigned: return a.i_ == b.i_;
    case Number::Kind::kFloat: return a.f_ == b.f_;
  }
  return false;
}

namespace {

bool key_less(const Member& m, std::string_view key) { return std::string_view(m.key) < key; }

}  // namespace

Map::Map(std::initializer_list<Member> members)
    : Map(from_members(std::vector<Member>(members))) {}

const Value* Map::find(std::string_view key) const {
  // lower_bound yields the first key not less than the wanted one, hence the equality test: with
  // keys "a" and "c", a search for "b" lands on "c".
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value* Map::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

// The returned reference, like pointers from find, lasts only until a later insertion or erasure
// shifts the vector.
Value& Map::insert_or_assign(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), key_less);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return it->value;
  }
  return members_.insert(it, Member{std::move(key), std::move(value)})->value;
}

bool Map::erase(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (it == members_.end() || it->key != key) return false;
  members_.erase(it);
  return true;
}

std::vector<Member>::const_iterator Map::begin() const { return members_.begin(); }
std::vector<Member>::const_iterator Map::end() const { return members_.end(); }

Map Map::from_members(std::vector<Member> members) {
  Map out;
  bool ordered = true;
  for (std::size_t i = 1; i < members.size() && ordered; ++i) {
    // Strictly less, so equal neighbours also count as unordered and reach the pass that drops
    // duplicates.
    ordered = members[i - 1].key < members[i].key;
  }
  if (!ordered) {
    const auto key_order = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (members.size() <= 16) {
      // Insertion sort: stable, and no buffer for the small objects that
      // documents are made of.
      for (std::size_t i = 1; i < members.size(); ++i) {
        for (std::size_t j = i; j > 0 && key_order(members[j], members[j - 1]); --j) {
          std::swap(members[j], members[j - 1]);
        }
      }
    } else {
      std::stable_sort(members.begin(), members.end(), key_order);
    }
    // Of a run of equal keys keep the last (text order is kept by the
    // stable sort).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      // Sorted a=1, b=1, b=2, c=1 skips the first b, moves b=2 to slot 1 and c to slot 2, and
      // leaves kept at 3.
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
      // The test avoids moving an element onto itself, which could lose its content.
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
    members.resize(kept);
  }
  out.members_ = std::move(members);
  return out;
}

// Memberwise comparison suffices because both sides are sorted, so insertion order has no effect.
bool operator==(const Map& a, const Map& b) { return a.members_ == b.members_; }

namespace {

[[noreturn]] void wrong_kind(const char* wanted) {
  panic(std::string("JSON value is not ") + wanted);
}

}  // namespace

bool Value::as_bool() const {
  if (!is_bool()) wrong_kind("a boolean");
  return std::get<bool>(data_);
}
const Number& Value::as_number() const {
  if (!is_number()) wrong_kind("a number");
  return std::get<Number>(data_);
}
const std::string& Value::as_string() const {
  if (!is_string()) wrong_kind("a string");
  return std::get<std::string>(data_);
}
const Value::Array& Value::as_array() const {
  if (!is_array()) wrong_kind("an array");
  return std::get<Array>(data_);
}
Value::Array& Value::as_array() {
  if (!is_array()) wrong_kind("an array");
  return std::get<Array>(data_);
}
const Map& Value::as_object() const {
  if (!is_object()) wrong_kind("an object");
  return std::get<Map>(data_);
}
Map& Value::as_object() {
  if (!is_object()) wrong_kind("an object");
  return std::get<Map>(data_);
}

const Value* Value::find(std::string_view key) const {
  return is_object() ? std::get<Map>(data_).find(key) : nullptr;
}

}  // namespace vantorel::base::json
