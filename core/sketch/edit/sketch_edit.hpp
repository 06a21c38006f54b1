#pragma once
// One sketch edit as it arrives from outside: a tagged union of sixteen
// kinds named by the member "edit" ({"edit": "trim", "entity": "l1",
// "at": [10, 0]}), or the positional form ["trim", "l1", [10, 0]] with the
// kind's fields in declaration order.
//
// Reading checks form only: whether a count, distance or factor is
// acceptable and whether an id names an entity is the editor's judgement.
// Lengths are millimetres, angles degrees; points and vectors are sketch
// plane coordinates except the model-space edge points of `Project`.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::core::sketch::edit {

using EditVector = std::array<double, 2>;
using EditPoint3 = std::array<double, 3>;

// How an offset to both sides closes the ends of an open chain.
enum class OffsetCap { kArc, kLine, kNone };

// The kinds' records, named SketchEdit::<Kind> by callers.
namespace edit_kinds {

struct Trim {
  std::string entity;
  EditVector at{};
};
struct Extend {
  std::string entity;
  EditVector at{};
};
struct Split {
  std::string entity;
  EditVector at{};
};
struct Offset {
  std::vector<std::string> entities;
  double distance = 0.0;
  std::optional<EditVector> side;  // none: closed chains go outward
  bool both = false;
  OffsetCap cap = OffsetCap::kArc;
  bool construction_base = false;
};
struct Fillet {
  std::string corner;
  double radius = 0.0;
  bool dimension = false;
};
struct Chamfer {
  std::string corner;
  double distance = 0.0;
  std::optional<double> distance2;
  std::optional<double> angle;  // degrees
};
struct Mirror {
  std::vector<std::string> entities;
  std::string axis;
};
struct Move {
  std::vector<std::string> entities;
  EditVector by{};
  bool copy = false;
};
struct Rotate {
  std::vector<std::string> entities;
  EditVector center{};
  double angle = 0.0;  // degrees
  bool copy = false;
};
struct Scale {
  std::vector<std::string> entities;
  EditVector center{};
  double factor = 0.0;
  bool copy = false;
};
struct LinearPattern {
  std::vector<std::string> entities;
  EditVector direction{};
  std::uint32_t count = 0;
  double spacing = 0.0;
  std::optional<EditVector> direction2;
  std::optional<std::uint32_t> count2;
  std::optional<double> spacing2;
};
struct CircularPattern {
  std::vector<std::string> entities;
  EditVector center{};
  std::uint32_t count = 0;
  std::optional<double> angle;  // degrees; none: a whole turn
};
struct Explode {
  std::string entity;
};
struct Construction {
  std::vector<std::string> entities;
  bool on = false;
};
struct Delete {
  std::vector<std::string> entities;
};
struct Project {
  std::vector<EditPoint3> edges;  // model-space points, each picking its nearest edge
  std::optional<std::string> body;
  bool construction = false;
};

}  // namespace edit_kinds

struct SketchEdit {
  using Trim = edit_kinds::Trim;
  using Extend = edit_kinds::Extend;
  using Split = edit_kinds::Split;
  using Offset = edit_kinds::Offset;
  using Fillet = edit_kinds::Fillet;
  using Chamfer = edit_kinds::Chamfer;
  using Mirror = edit_kinds::Mirror;
  using Move = edit_kinds::Move;
  using Rotate = edit_kinds::Rotate;
  using Scale = edit_kinds::Scale;
  using LinearPattern = edit_kinds::LinearPattern;
  using CircularPattern = edit_kinds::CircularPattern;
  using Explode = edit_kinds::Explode;
  using Construction = edit_kinds::Construction;
  using Delete = edit_kinds::Delete;
  using Project = edit_kinds::Project;

  // In the order of the positional form's tags.
  using Kind = std::variant<Trim, Extend, Split, Offset, Fillet, Chamfer, Mirror, Move, Rotate, Scale,
                            LinearPattern, CircularPattern, Explode, Construction, Delete, Project>;
  Kind kind;

  // Reads one parsed edit; a refusal is one of the JSON reader's sentences.
  static base::Result<SketchEdit, std::string> deserialize(const base::json::Value& value);
};

}  // namespace vantorel::core::sketch::edit
