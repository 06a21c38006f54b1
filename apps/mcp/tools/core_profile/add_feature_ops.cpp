/*
 * Rewrites a parsed operation list in place, from the outside in: misplaced members move from the
 * operation into its feature, then hole shorthand is expanded, then the first solid may lose its
 * add. The order matters because the later steps read the feature only after the moved members
 * have arrived. Input of an unexpected shape is passed over, not reported.
 */
#include "apps/mcp/tools/core_profile/add_feature_ops.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// The feature types that count as creating a body. A type outside this list, such as sketch or
// hole, leaves the bodyless state as it is.
constexpr std::array<std::string_view, 8> kSolidFeatureTypes = {"box",  "cylinder", "sphere", "extrude",
                                                                "revolve", "loft", "sweep",  "boundary"};

bool is_solid_type(const json::Value* type) {
  if (type == nullptr || !type->is_string()) return false;
  for (std::string_view t : kSolidFeatureTypes) {
    if (t == type->as_string()) return true;
  }
  return false;
}

std::optional<json::Value> take_member(json::Map& object, std::string_view key) {
  json::Value* v = object.find(key);
  if (v == nullptr) return std::nullopt;
  // The value is moved out before the erase, which destroys the member that v points to.
  json::Value taken = std::move(*v);
  object.erase(key);
  return taken;
}

bool is_string_value(const json::Value* v, std::string_view text) {
  return v != nullptr && v->is_string() && v->as_string() == text;
}

}  // namespace

json::Value negate_coordinate(const json::Value& coordinate) {
  if (coordinate.is_number()) return json::Value(-coordinate.as_number().as_f64());
  if (coordinate.is_string()) return json::Value("-(" + coordinate.as_string() + ")");
  return coordinate;
}

void expand_hole_pattern(json::Map& feature) {
  if (!feature.contains("points")) {
    // The first alias in this order wins and the loop stops, so with both holes and centers
    // present, centers stays in the feature untouched.
    for (std::string_view alias : {"holes", "centers", "positions"}) {
      if (auto v = take_member(feature, alias)) {
        feature.insert_or_assign("points", std::move(*v));
        break;
      }
    }
  }
  const json::Value* symmetric = feature.find("symmetric");
  // Explicit points, including those just taken from an alias, win over symmetric, which then
  // stays in place.
  if (symmetric == nullptr || !symmetric->is_object() || feature.contains("points")) return;
  const json::Value* x = symmetric->find("x");
  const json::Value* y = symmetric->find("y");
  if (x == nullptr || y == nullptr) return;
  const json::Value nx = negate_coordinate(*x);
  const json::Value ny = negate_coordinate(*y);
  // The array holds copies of x and y, so the insert and erase below may move or destroy the pair
  // they point into.
  json::Value::Array points{json::Value::Array{nx, ny}, json::Value::Array{*x, ny}, json::Value::Array{*x, *y},
                            json::Value::Array{nx, *y}};
  feature.insert_or_assign("points", std::move(points));
  feature.erase("symmetric");
}

void normalize_add_feature_ops(json::Value::Array& operations, bool body_exists) {
  for (json::Value& element : operations) {
    if (!element.is_object() || !is_string_value(element.find("op"), "add_feature")) continue;
    json::Map& op = element.as_object();
    std::vector<std::pair<std::string_view, json::Value>> moved;
    for (std::string_view key : {"operation", "target"}) {
      if (auto v = take_member(op, key)) moved.emplace_back(key, std::move(*v));
    }
    json::Value* feature_value = op.find("feature");
    // The members were already taken out of the operation, so without a feature object to receive
    // them they are dropped.
    if (feature_value == nullptr || !feature_value->is_object()) continue;
    json::Map& feature = feature_value->as_object();
    for (auto& [key, value] : moved) {
      // A member the feature already has wins, and the misplaced one is discarded.
      if (!feature.contains(key)) feature.insert_or_assign(std::string(key), std::move(value));
    }
    if (is_string_value(feature.find("type"), "hole")) expand_hole_pattern(feature);
    if (is_solid_type(feature.find("type")) && !body_exists) {
      if (is_string_value(feature.find("operation"), "add")) feature.erase("operation");
      // The first solid ends the bodyless state whatever its operation: after a box with cut, a
      // later add is kept.
      body_exists = true;
    }
  }
}

}  // namespace vantorel::apps::mcp::tools
