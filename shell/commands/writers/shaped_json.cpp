/*
 * Writes a JSON value tree with its object members in the order a Shape lists, and reports members
 * that a shape does not list. write_shaped and collect_unshaped walk value and shape side by side:
 * an object member moves to the shape listed for its key, an array element to the elements shape,
 * and a null shape ends the ordering below that point. The shape constants at the end are linked
 * by address, from the regeneration report down to frames.
 */
#include "shell/commands/writers/shaped_json.hpp"

#include <algorithm>

namespace vantorel::shell::commands::writers {

namespace json = base::json;

namespace {

// Sets listed apart from the result because a null return has two meanings: the key is listed with
// nothing to order inside it, or it is not listed at all.
const Shape* member_shape(const Shape* shape, std::string_view key, bool& listed) {
  listed = false;
  if (shape == nullptr) return nullptr;
  for (const auto& [name, inner] : shape->members) {
    if (name == key) {
      listed = true;
      return inner;
    }
  }
  return nullptr;
}

// Builds a path for each stray member: if the shape lists features and its elements do not list x,
// {"features":[{"x":1}]} gives .features[].x. An unlisted member is reported without anything
// inside it, since its inner shape is null.
void collect_unshaped(const json::Value& value, const Shape* shape, const std::string& path,
                      std::vector<std::string>& out) {
  if (value.is_array()) {
    for (const json::Value& e : value.as_array()) {
      collect_unshaped(e, shape ? shape->elements : nullptr, path + "[]", out);
    }
    return;
  }
  if (!value.is_object() || shape == nullptr) return;
  for (const json::Member& m : value.as_object()) {
    bool listed = false;
    const Shape* inner = member_shape(shape, m.key, listed);
    if (!listed) out.push_back(path + "." + m.key);
    collect_unshaped(m.value, inner, path + "." + m.key, out);
  }
}

}  // namespace

void write_shaped(json::Writer& w, const json::Value& value, const Shape* shape,
                  std::span<const OwnMember> own) {
  if (value.is_array()) {
    w.begin_array();
    // The own writers are not handed on, here or to nested members, so they replace members of the
    // outermost object only; a member of the same name deeper down is written from the tree.
    for (const json::Value& e : value.as_array()) write_shaped(w, e, shape ? shape->elements : nullptr);
    w.end_array();
    return;
  }
  if (!value.is_object() || shape == nullptr) {
    w.value(value);
    return;
  }
  const json::Map& map = value.as_object();
  w.begin_object();
  // With kPlane, a tree holding x, frame and id comes out as id, frame, x: listed members first,
  // absent ones skipped without a null, then the rest in the tree's order.
  for (const auto& [name, inner] : shape->members) {
    if (const json::Value* v = map.find(name)) {
      w.key(name);
      const auto by_own =
          std::find_if(own.begin(), own.end(), [&](const OwnMember& o) { return o.name == name; });
      if (by_own != own.end()) {
        // The key is already out, so an own writer must write exactly one value; the tree's value
        // for that member is ignored.
        by_own->write(w);
      } else {
        write_shaped(w, *v, inner);
      }
    }
  }
  for (const json::Member& m : map) {
    bool listed = false;
    member_shape(shape, m.key, listed);
    if (listed) continue;
    w.key(m.key);
    w.value(m.value);
  }
  w.end_object();
}

std::string shaped_text(const json::Value& value, const Shape* shape) {
  json::Writer w;
  write_shaped(w, value, shape);
  return std::move(w).text();
}

std::vector<std::string> unshaped_members(const json::Value& value, const Shape* shape) {
  std::vector<std::string> out;
  collect_unshaped(value, shape, "", out);
  return out;
}

namespace shapes {

const Shape kFrame{
    {{"origin", nullptr}, {"uAxis", nullptr}, {"vAxis", nullptr}, {"normal", nullptr}}};

namespace {
const Shape kFeature{{{"id", nullptr}, {"status", nullptr}, {"message", nullptr}, {"ms", nullptr}}};
// A list shape has no members of its own and points to the shape its elements share; the other
// plural shapes below follow the same pattern.
const Shape kFeatures{{}, &kFeature};
const Shape kSketch{{{"id", nullptr},
                     {"frame", &kFrame},
                     {"regions", nullptr},
                     {"status", nullptr},
                     {"solved", nullptr},
                     {"dof", nullptr},
                     {"redundant", nullptr},
                     {"conflicting", nullptr},
                     {"underConstrained", nullptr},
                     {"iterations", nullptr},
                     {"maxResidual", nullptr},
                     {"message", nullptr}}};
const Shape kSketches{{}, &kSketch};
const Shape kPlane{{{"id", nullptr}, {"frame", &kFrame}}};
const Shape kPlanes{{}, &kPlane};
const Shape kReference{{{"id", nullptr}, {"frame", &kFrame}, {"error", nullptr}}};
const Shape kReferences{{}, &kReference};
const Shape kHole{{{"feature", nullptr},
                   {"body", nullptr},
                   {"kind", nullptr},
                   {"standard", nullptr},
                   {"size", nullptr},
                   {"fit", nullptr},
                   {"origin", nullptr},
                   {"axis", nullptr},
                   {"diameter", nullptr},
                   {"depth", nullptr},
                   {"through", nullptr},
                   {"drillPoint", nullptr},
                   {"counterbore", nullptr},
                   {"countersink", nullptr},
                   {"counterdrill", nullptr},
                   {"thread", nullptr},
                   {"callout", nullptr},
                   {"wizard", nullptr}}};
const Shape kHoles{{}, &kHole};
const Shape kThread{{{"feature", nullptr},
                     {"body", nullptr},
                     {"internal", nullptr},
                     {"standard", nullptr},
                     {"designation", nullptr},
                     {"class", nullptr},
                     {"major", nullptr},
                     {"minor", nullptr},
                     {"pitch", nullptr},
                     {"origin", nullptr},
                     {"axis", nullptr},
                     {"length", nullptr},
                     {"modeled", nullptr},
                     {"leftHand", nullptr},
                     {"through", nullptr},
                     {"wall", nullptr}}};
const Shape kThreads{{}, &kThread};
}  // namespace

// Listing bodies matters although its inner shape is null: own writers are looked up only for
// listed keys, and an unlisted bodies would be written from the tree after the listed members.
const Shape kRegenReport{{{"revision", nullptr},
                          {"features", &kFeatures},
                          {"bodies", nullptr},
                          {"errors", nullptr},
                          {"parameterValues", nullptr},
                          {"parameterErrors", nullptr},
                          {"regenMs", nullptr},
                          {"sketches", &kSketches},
                          {"planes", &kPlanes},
                          {"references", &kReferences},
                          {"holes", &kHoles},
                          {"threads", &kThreads},
                          {"appearanceWarnings", nullptr}}};

}  // namespace shapes
}  // namespace vantorel::shell::commands::writers
