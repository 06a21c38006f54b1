#pragma once
// Records the page receives in two forms: as a value tree with its members
// sorted by name (events, files), and written straight into command
// answers in their declaration order. Both come from the one value tree the
// document core builds; a Shape gives only the declaration order, so the
// two forms cannot disagree on a member or a value.
//
// A shape lists an object's members in order, each with the shape of its
// value (objects, or arrays whose every element has the element shape).
// Members the shape does not list follow in key order: a record that grew a
// member the shape forgot still carries it (the tests catch the forgetting).
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace vantorel::shell::commands::writers {

struct Shape {
  std::vector<std::pair<std::string_view, const Shape*>> members;
  const Shape* elements = nullptr;  // for an array value
};

// A member of the top object written by its record's own writer in place
// of its value in the tree (a record with a streaming writer of its own
// keeps one writer for both forms).
struct OwnMember {
  std::string_view name;
  std::function<void(base::json::Writer&)> write;
};

// Writes `value` with the member order of `shape` (nullptr: key order);
// members of the top object named in `own` through their own writers.
void write_shaped(base::json::Writer& w, const base::json::Value& value, const Shape* shape,
                  std::span<const OwnMember> own = {});
std::string shaped_text(const base::json::Value& value, const Shape* shape);

// Members of objects in `value` that their shape does not list, as
// "path.member" texts: empty when the shape covers the value.
std::vector<std::string> unshaped_members(const base::json::Value& value, const Shape* shape);

// The shapes of the records shared by several answers.
namespace shapes {
extern const Shape kFrame;
// "bodies" is written by the body record's writer (see OwnMember).
extern const Shape kRegenReport;
}  // namespace shapes

}  // namespace vantorel::shell::commands::writers
