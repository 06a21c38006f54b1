/*
 * Judges the syntax of component and mate ids, finds the next numbered id and walks a document for
 * its first failing component or mate. The numbering reads ids through parse_numbered_id, so an id
 * it rejects, such as "bolt", has no influence on the next number. The document walk finishes the
 * components before it turns to the mates, and each failure carries the id it belongs to.
 */
#include "core/assembly/checks/assembly_ids.hpp"

#include <limits>
#include <set>

#include "core/assembly/solver/mate_fields.hpp"

namespace vantorel::core::assembly::checks {
namespace {

using base::Err;

constexpr std::size_t kMaxIdLength = 64;

// Spelled out as ASCII ranges, so the result does not depend on the locale and the bytes of a
// non-ASCII letter fail.
bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

template <class Item>
std::string next_id(char prefix, const std::vector<Item>& items) {
  std::optional<std::uint64_t> largest;
  for (const Item& item : items) {
    if (const auto n = parse_numbered_id(prefix, item.id); n && (!largest || *n > *largest)) largest = n;
  }
  // Unsigned addition wraps: the largest number is followed by 0.
  const std::uint64_t next = largest ? *largest + 1 : 1;
  return std::string(1, prefix) + std::to_string(next);
}

IdFailure failure(const std::string& id, std::string message) { return {id, std::move(message)}; }

}  // namespace

base::Result<void, std::string> check_id(std::string_view id, std::string_view kind) {
  bool valid = !id.empty() && id.size() <= kMaxIdLength;
  for (const char c : id) valid = valid && is_id_char(c);
  if (!valid) {
    return Err("invalid " + std::string(kind) + " id '" + std::string(id) + "' (use 1-64 letters, digits, '_' or '-')");
  }
  return {};
}

std::optional<std::uint64_t> parse_numbered_id(char prefix, std::string_view id) {
  if (id.empty() || id.front() != prefix) return std::nullopt;
  std::string_view digits = id.substr(1);
  // One '+' is dropped, so "c+4" reads as 4, while "c++4" fails at the digit test below.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which would otherwise wrap unnoticed. After
    // 1844674407370955161 a last digit of 5 just fits, while 6 is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string next_component_id(const std::vector<Component>& components) { return next_id('c', components); }
std::string next_mate_id(const std::vector<Mate>& mates) { return next_id('m', mates); }

base::Result<void, IdFailure> check_assembly_ids(const AssemblyDocument& document,
                                                 const MaterialCheck& check_material) {
  std::set<std::string> seen;
  for (const Component& c : document.components) {
    if (auto ok = check_id(c.id, "component"); !ok) return Err(failure(c.id, ok.error()));
    if (!seen.insert(c.id).second) return Err(failure(c.id, "duplicate component id '" + c.id + "'"));
    if (c.material) {
      if (auto ok = check_material(*c.material); !ok) return Err(failure(c.id, "component '" + c.id + "': " + ok.error()));
    }
    if (c.source.kind() == ComponentSource::Kind::kModel) {
      return Err(failure(c.id, "component '" + c.id + "': source {\"model\": \"" + c.source.text() +
                                   "\"} is only valid in ops"));
    }
  }
  // Component and mate ids are separate namespaces: a mate may carry the same id as a component.
  seen.clear();
  for (const Mate& m : document.mates) {
    if (auto ok = check_id(m.id, "mate"); !ok) return Err(failure(m.id, ok.error()));
    if (!seen.insert(m.id).second) return Err(failure(m.id, "duplicate mate id '" + m.id + "'"));
    // Runs after the component loop, so the mate is checked against components whose ids are
    // already known to be valid and unique.
    if (auto ok = solver::check_mate_fields(document, m); !ok) return Err(failure(m.id, ok.error()));
  }
  return {};
}

}  // namespace vantorel::core::assembly::checks
