#pragma once
// Value: a JSON document held in memory.
//
// Numbers keep the three kinds apart that the reader distinguishes: a
// non-negative integer (u64), a negative integer (i64) and everything else
// (f64: numbers written with a fraction or an exponent, "-0", and integers
// beyond the 64-bit ranges). Objects hold their members in ascending byte
// order of keys, each key once.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantorel::base::json {

class Number {
 public:
  enum class Kind { kUnsigned, kSigned, kFloat };

  Number() = default;
  static Number unsigned_integer(std::uint64_t v) { return Number(Kind::kUnsigned, v, 0, 0.0); }
  // Non-negative values become unsigned, as the reader would hold them.
  static Number signed_integer(std::int64_t v) {
    return v >= 0 ? unsigned_integer(static_cast<std::uint64_t>(v)) : Number(Kind::kSigned, 0, v, 0.0);
  }
  static Number floating(double v) { return Number(Kind::kFloat, 0, 0, v); }

  Kind kind() const { return kind_; }
  bool is_u64() const { return kind_ == Kind::kUnsigned; }
  bool is_i64() const { return kind_ == Kind::kSigned; }
  bool is_f64() const { return kind_ == Kind::kFloat; }
  std::uint64_t u64() const { return u_; }
  std::int64_t i64() const { return i_; }
  double f64() const { return f_; }
  // The value as the nearest double, whatever its kind.
  double as_f64() const;

  friend bool operator==(const Number& a, const Number& b);

 private:
  Number(Kind k, std::uint64_t u, std::int64_t i, double f) : kind_(k), u_(u), i_(i), f_(f) {}
  Kind kind_ = Kind::kUnsigned;
  std::uint64_t u_ = 0;
  std::int64_t i_ = 0;
  double f_ = 0.0;
};

class Value;
struct Member;

// The members of an object, sorted by key (bytes), keys unique.
class Map {
 public:
  Map() = default;
  Map(std::initializer_list<Member> members);

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Inserts, or replaces the value of an existing key.
  Value& insert_or_assign(std::string key, Value value);
  bool erase(std::string_view key);

  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;
  const std::vector<Member>& members() const { return members_; }

  // Builds a map from members in any order; of equal keys the last wins.
  static Map from_members(std::vector<Member> members);

  friend bool operator==(const Map& a, const Map& b);

 private:
  std::vector<Member> members_;
};

class Value {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Array = std::vector<Value>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(Number n) : data_(n) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Map m) : data_(std::move(m)) {}
  // Integers keep their sign kind; doubles are floats.
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I v) : data_(std::is_signed_v<I> ? Number::signed_integer(static_cast<std::int64_t>(v))
                                         : Number::unsigned_integer(static_cast<std::uint64_t>(v))) {}
  Value(double d) : data_(Number::floating(d)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_number() const { return kind() == Kind::kNumber; }
  bool is_string() const { return kind() == Kind::kString; }
  bool is_array() const { return kind() == Kind::kArray; }
  bool is_object() const { return kind() == Kind::kObject; }

  // Accessors for the held kind; asking for another kind is a broken
  // invariant (KernelPanic). Use kind() or the is_ tests first.
  bool as_bool() const;
  const Number& as_number() const;
  const std::string& as_string() const;
  const Array& as_array() const;
  Array& as_array();
  const Map& as_object() const;
  Map& as_object();

  // The member of an object, or nullptr (also for non-objects).
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Map> data_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

}  // namespace vantorel::base::json
