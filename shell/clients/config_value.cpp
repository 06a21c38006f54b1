/*
 * Turns JSON text into a tree that remembers member order, edits and compares that tree, and
 * writes it back. ConfigVisitor fills one node from the reader's callbacks and starts a new
 * visitor for each child; the Mapping specialization is what lets json::from_text produce a
 * ConfigValue. Removing comments is a separate pass over the text that a caller runs before
 * parsing. Members live in a vector and are searched from the front, which keeps their order at
 * the cost of linear lookups.
 */
#include "shell/clients/config_value.hpp"

#include <unordered_map>

#include "base/json/json.hpp"

namespace vantorel::shell::clients {

namespace json = base::json;

const ConfigValue* ConfigValue::find(std::string_view key) const {
  for (const ConfigMember& m : members) {
    // The pointer leads into members, so adding or erasing a member can leave it dangling.
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

ConfigValue* ConfigValue::find(std::string_view key) {
  for (ConfigMember& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

bool ConfigValue::erase(std::string_view key) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->key == key) {
      // Later members move down one place, so the order of the rest is kept.
      members.erase(it);
      return true;
    }
  }
  return false;
}

namespace {

// Fills one ConfigValue from the text reader's callbacks.
class ConfigVisitor final : public json::Visitor {
 public:
  // Holds a reference to the caller's node, which must stay where it is until the visit ends.
  explicit ConfigVisitor(ConfigValue& out) : out_(out) {}
  std::string expecting() const override { return "any valid JSON value"; }

  void visit_unit() override { out_.kind = ConfigValue::Kind::kNull; }
  void visit_none() override { out_.kind = ConfigValue::Kind::kNull; }
  void visit_bool(bool v) override {
    out_.kind = ConfigValue::Kind::kBool;
    out_.boolean = v;
  }
  void visit_u64(std::uint64_t v) override {
    out_.kind = ConfigValue::Kind::kUnsigned;
    out_.unsigned_number = v;
  }
  void visit_i64(std::int64_t v) override {
    // Zero and positive values go to the unsigned kind so that one integer has one kind;
    // config_value_eq compares kinds first and would otherwise tell 1 from 1.
    if (v >= 0) return visit_u64(static_cast<std::uint64_t>(v));
    out_.kind = ConfigValue::Kind::kSigned;
    out_.signed_number = v;
  }
  void visit_f64(double v) override {
    out_.kind = ConfigValue::Kind::kDouble;
    out_.double_number = v;
  }
  void visit_str(std::string_view v) override {
    out_.kind = ConfigValue::Kind::kString;
    out_.string.assign(v);
  }
  void visit_seq(json::SeqAccess& seq) override {
    out_.kind = ConfigValue::Kind::kArray;
    while (seq.next_element([&](json::Deserializer& d) {
      // The element is added first and filled in place. This vector does not grow again until the
      // nested visit returns, so the reference given to the visitor stays valid.
      out_.items.emplace_back();
      ConfigVisitor v(out_.items.back());
      d.any(v);
    })) {
    }
  }
  void visit_map(json::MapAccess& map) override {
    out_.kind = ConfigValue::Kind::kObject;
    // A repeated key keeps its first place and takes its last value.
    std::unordered_map<std::string, std::size_t> index;
    // Carries the member's position from the key callback to the value callback.
    std::size_t slot = 0;
    while (map.next_key([&](std::string_view k) {
      // The size is taken before the push, so it is the new member's position. For keys z, a, z
      // the slots are 0, 1 and 0 again, and the second z adds no member.
      auto [it, fresh] = index.try_emplace(std::string(k), out_.members.size());
      if (fresh) out_.members.push_back(ConfigMember{std::string(k), ConfigValue()});
      slot = it->second;
    })) {
      map.next_value([&](json::Deserializer& d) {
        // Built apart and then moved over the old value, because visiting into a filled node would
        // add to it: {"k": [1], "k": [2]} must end as [2], not [1, 2].
        ConfigValue value;
        ConfigVisitor v(value);
        d.any(v);
        out_.members[slot].value = std::move(value);
      });
    }
  }

 private:
  ConfigValue& out_;
};

}  // namespace
}  // namespace vantorel::shell::clients

namespace vantorel::base::json {
template <>
struct Mapping<shell::clients::ConfigValue> {
  static void read(Deserializer& d, shell::clients::ConfigValue& out) {
    shell::clients::ConfigVisitor v(out);
    d.any(v);
  }
};
}  // namespace vantorel::base::json

namespace vantorel::shell::clients {

base::Result<ConfigValue, json::Error> parse_config_value(std::string_view text) {
  return json::from_text<ConfigValue>(text);
}

std::string strip_json_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\') {
        if (i + 1 < n) out.push_back(text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      out.push_back(c);
    } else if (c == ',') {
      // Looks ahead over white space only. In "[1, 2,\n]" the first comma meets 2 and stays; the
      // second meets the bracket and is dropped.
      std::size_t j = i + 1;
      while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
        ++j;
      if (!(j < n && (text[j] == ']' || text[j] == '}'))) out.push_back(c);
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i + 2);
      if (end == std::string_view::npos) break;
      // Stops just before the line feed, which the next round copies, so the lines after a comment
      // keep their numbers.
      i = end - 1;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 1;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void config_object_insert(ConfigValue& object, std::string_view key, ConfigValue value) {
  if (ConfigValue* existing = object.find(key)) {
    *existing = std::move(value);
    return;
  }
  object.members.push_back(ConfigMember{std::string(key), std::move(value)});
}

bool config_value_eq(const ConfigValue& a, const ConfigValue& b) {
  // Comes first because only the field that belongs to the kind is compared below; an unsigned 1
  // and a double 1.0 therefore differ.
  if (a.kind != b.kind) return false;
  using K = ConfigValue::Kind;
  switch (a.kind) {
    case K::kNull:
      return true;
    case K::kBool:
      return a.boolean == b.boolean;
    case K::kUnsigned:
      return a.unsigned_number == b.unsigned_number;
    case K::kSigned:
      return a.signed_number == b.signed_number;
    case K::kDouble:
      return a.double_number == b.double_number;
    case K::kString:
      return a.string == b.string;
    case K::kArray:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i) {
        if (!config_value_eq(a.items[i], b.items[i])) return false;
      }
      return true;
    case K::kObject:
      if (a.members.size() != b.members.size()) return false;
      // Members are compared by position, so equal members in a different order make the objects
      // unequal.
      for (std::size_t i = 0; i < a.members.size(); ++i) {
        if (a.members[i].key != b.members[i].key ||
            !config_value_eq(a.members[i].value, b.members[i].value)) {
          return false;
        }
      }
      return true;
  }
  return false;
}

namespace {

// Walks the tree depth first and emits just the field that kind selects; values left in the other
// fields never reach the output.
void write_value(json::Writer& w, const ConfigValue& v) {
  using K = ConfigValue::Kind;
  switch (v.kind) {
    case K::kNull:
      return w.null();
    case K::kBool:
      return w.boolean(v.boolean);
    case K::kUnsigned:
      return w.u64(v.unsigned_number);
    case K::kSigned:
      return w.i64(v.signed_number);
    case K::kDouble:
      return w.f64(v.double_number);
    case K::kString:
      return w.string(v.string);
    case K::kArray:
      w.begin_array();
      for (const ConfigValue& item : v.items) write_value(w, item);
      return w.end_array();
    case K::kObject:
      w.begin_object();
      for (const ConfigMember& m : v.members) {
        w.key(m.key);
        write_value(w, m.value);
      }
      return w.end_object();
  }
}

}  // namespace

std::string write_config_pretty(const ConfigValue& value) {
  json::Writer w(json::WriteOptions{true, nullptr});
  write_value(w, value);
  return std::move(w).text();
}

}  // namespace vantorel::shell::clients
