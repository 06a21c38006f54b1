#pragma once
// ConfigValue: a JSON value that keeps the order of object members, for the
// configuration files of other programs, which are rewritten with their
// members where they were.
//
// Reading keeps each key at the place of its first appearance with the value
// of its last; numbers keep their kind (an unsigned 1 is not a double 1.0).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/result.hpp"

namespace vantorel::shell::clients {

struct ConfigMember;

struct ConfigValue {
  enum class Kind { kNull, kBool, kUnsigned, kSigned, kDouble, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::uint64_t unsigned_number = 0;
  std::int64_t signed_number = 0;  // negative values only
  double double_number = 0.0;
  std::string string;
  std::vector<ConfigValue> items;
  std::vector<ConfigMember> members;

  static ConfigValue object() {
    ConfigValue v;
    v.kind = Kind::kObject;
    return v;
  }
  static ConfigValue array() {
    ConfigValue v;
    v.kind = Kind::kArray;
    return v;
  }
  static ConfigValue text(std::string s) {
    ConfigValue v;
    v.kind = Kind::kString;
    v.string = std::move(s);
    return v;
  }

  bool is_object() const { return kind == Kind::kObject; }
  // The member's value, or nullptr (objects only).
  const ConfigValue* find(std::string_view key) const;
  ConfigValue* find(std::string_view key);
  // Removes the member; false when there was none.
  bool erase(std::string_view key);
};

struct ConfigMember {
  std::string key;
  ConfigValue value;
};

// Strict JSON, one value with only white space after it, nesting to 128.
base::Result<ConfigValue, base::json::Error> parse_config_value(std::string_view text);

// The text without // and /* */ comments and without commas that precede a
// closing bracket; strings pass unchanged.
std::string strip_json_comments(std::string_view text);

// Replaces the member's value in place, or appends the member.
void config_object_insert(ConfigValue& object, std::string_view key, ConfigValue value);

// Same kinds and values, members in the same order.
bool config_value_eq(const ConfigValue& a, const ConfigValue& b);

// base::json::Writer's pretty form, without a final line feed.
std::string write_config_pretty(const ConfigValue& value);

}  // namespace vantorel::shell::clients
