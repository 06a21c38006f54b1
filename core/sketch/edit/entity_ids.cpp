/*
 * Looks up sketch entities by id and reads or changes what edits need from them: the number in an
 * id, the flags, the curve and the ends. The lookups return pointers into the caller's list, and
 * the curve, kind and replacement functions build on them, passing a failed lookup on as an error
 * or an empty name. Differences between entity kinds are settled by visiting the variant or by
 * asking sketch_entity_curve.
 */
#include "core/sketch/edit/entity_ids.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

#include "core/sketch/curves/entity_curves.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Tells at compile time whether an entity type has a projected member, so is_projected can visit
// types without one and answer false.
template <class E>
constexpr bool kHasProjected = requires(E e) { e.projected; };

}  // namespace

std::string_view entity_id_prefix(const part::SketchEntity& entity) {
  // Indexed by the variant's index, so the order must follow the alternatives of SketchEntity. The
  // assert below checks the count only.
  static constexpr std::string_view kPrefixes[] = {"p", "l", "a", "c", "s", "e", "ea", "sl", "as", "t", "cn"};
  static_assert(std::size(kPrefixes) == std::variant_size_v<part::SketchEntity>);
  return kPrefixes[entity.index()];
}

// Reads the number of this one id; no maximum is taken here. Prefixes that begin alike stay apart:
// "as1" under "a" leaves "s1", which is not a number.
std::optional<unsigned long long> largest_id_number(std::string_view prefix, std::string_view id) {
  // Requiring at least one character after the prefix keeps rest.front() below valid.
  if (id.size() <= prefix.size() || id.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = id.substr(prefix.size());
  // A lone "+" would otherwise be stripped to nothing and read as 0.
  if (rest == "+" || rest == "-") return std::nullopt;
  if (rest.front() == '+') rest.remove_prefix(1);
  unsigned long long value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. At
    // 1844674407370955161 a further digit 5 still fits, being the maximum itself, while 6 is
    // refused.
    if (value > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_construction(const part::SketchEntity& entity) {
  return std::visit([](const auto& e) { return e.construction; }, entity);
}

void set_construction(part::SketchEntity& entity, bool on) {
  std::visit([on](auto& e) { e.construction = on; }, entity);
}

bool is_projected(const part::SketchEntity& entity) {
  return std::visit(
      [](const auto& e) {
        if constexpr (kHasProjected<std::decay_t<decltype(e)>>) {
          return e.projected.has_value();
        } else {
          return false;
        }
      },
      entity);
}

std::string unknown_entity_message(std::string_view id) {
  return "unknown sketch entity '" + std::string(id) + "'";
}

base::Result<const part::SketchEntity*, std::string> find_sketch_entity(
    const std::vector<part::SketchEntity>& entities, std::string_view id) {
  for (const part::SketchEntity& e : entities) {
    // The pointer goes into the caller's vector and is invalid once that reallocates.
    if (part::entity_id(e) == id) return &e;
  }
  return base::Err(unknown_entity_message(id));
}

base::Result<part::SketchEntity*, std::string> find_sketch_entity_mut(std::vector<part::SketchEntity>& entities,
                                                                      std::string_view id) {
  for (part::SketchEntity& e : entities) {
    if (part::entity_id(e) == id) return &e;
  }
  return base::Err(unknown_entity_message(id));
}

base::Result<Curve2d, std::string> find_editable_curve(const std::vector<part::SketchEntity>& entities,
                                                       std::string_view id) {
  auto found = find_sketch_entity(entities, id);
  if (!found) return base::Err(std::move(found.error()));
  const part::SketchEntity& entity = *found.value();
  if (is_projected(entity)) {
    return base::Err("'" + std::string(id) + "' is projected from the model and cannot be edited");
  }
  auto curve = sketch_entity_curve(entity);
  if (!curve) return base::Err(std::move(curve.error()));
  // An error above means the curve could not be made; an empty value means the entity has no
  // single curve. A point has nothing to explode, hence the different advice.
  if (!curve.value()) {
    const bool point = std::holds_alternative<part::PointEntity>(entity);
    return base::Err("'" + std::string(id) + "' is a " + std::string(part::entity_type_name(entity)) + "; " +
                     (point ? "pick a curve" : "explode it first"));
  }
  return std::move(*curve.value());
}

std::string entity_kind_name(const std::vector<part::SketchEntity>& entities, std::string_view id) {
  auto found = find_sketch_entity(entities, id);
  return found ? std::string(part::entity_type_name(*found.value())) : std::string();
}

base::Result<void, std::string> replace_entity(std::vector<part::SketchEntity>& entities, std::string_view id,
                                               part::SketchEntity entity) {
  auto found = find_sketch_entity_mut(entities, id);
  if (!found) return base::Err(std::move(found.error()));
  part::SketchEntity& old = *found.value();
  // Id and flag are set on the new entity before it overwrites the old one, because the flag is
  // read from the old one and id may be a view of its string. Assigning in place keeps the
  // position in the list.
  std::visit([&](auto& e) { e.id = std::string(id); }, entity);
  set_construction(entity, is_construction(old));
  old = std::move(entity);
  return {};
}

std::pair<Point2, Point2> entity_end_points(const part::SketchEntity& entity) {
  const auto p = [](const part::SketchPoint& q) { return Point2{q[0], q[1]}; };
  // Stored points are returned as they are, without the rounding of evaluating the curve.
  if (const auto* arc = std::get_if<part::ArcEntity>(&entity)) return {p(arc->start), p(arc->end)};
  if (const auto* arc = std::get_if<part::EllipticalArcEntity>(&entity)) return {p(arc->start), p(arc->end)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto curve = sketch_entity_curve(entity);
  if (!curve || !curve.value()) return {Point2{nan, nan}, Point2{nan, nan}};
  return {curve.value()->point_at(0.0), curve.value()->point_at(1.0)};
}

std::string_view nearest_end_name(const part::SketchEntity& entity, Point2 q) {
  const auto [s, e] = entity_end_points(entity);
  const double ds = std::hypot(q.x - s.x, q.y - s.y);
  const double de = std::hypot(q.x - e.x, q.y - e.y);
  // A tie gives "start", as on a closed curve whose ends coincide. For an entity without a curve
  // both distances are NaN, the comparison is false and the answer is "end".
  return ds <= de ? "start" : "end";
}

}  // namespace vantorel::core::sketch::edit
