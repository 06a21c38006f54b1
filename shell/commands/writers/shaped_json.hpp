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

// Writes `value` with the member order of `shape` (nullptr: key order).
void write_shaped(base::json::Writer& w, const base::json::Value& value, const Shape* shape);
std::string shaped_text(const base::json::Value& value, const Shape* shape);

// Members of objects in `value` that their shape does not list, as
// "path.member" texts: empty when the shape covers the value.
std::vector<std::string> unshaped_members(const base::json::Value& value, const Shape* shape);

// The shapes of the records shared by several answers.
namespace shapes {
extern const Shape kFrame;
extern const Shape kBox;
extern const Shape kAppearance;
extern const Shape kBody;
extern const Shape kBodies;  // an array of bodies
extern const Shape kRegenReport;
extern const Shape kModelSummary;
extern const Shape kModelSummaries;  // an array of summaries
}  // namespace shapes

}  // namespace vantorel::shell::commands::writers
