#pragma once
// What the layout reads of a drawing's source part from its latest
// regeneration result: the recognised holes and the thread records, in the
// order regeneration reported them; and the axes of a view in model space.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::core::drawing {

using ModelVector = std::array<double, 3>;  // model mm, or a unit direction

// A counterbore, countersink or counterdrill step of a hole.
struct HoleStep {
  double diameter = 0.0;  // mm
};

struct CachedHole {
  std::string feature;  // id of the feature that made the hole
  ModelVector origin{};
  ModelVector axis{};
  double diameter = 0.0;
  std::optional<HoleStep> counterbore;
  std::optional<HoleStep> countersink;
  std::optional<HoleStep> counterdrill;
  // Ready-made callout lines, top first; may hold ⌴ (U+2334), ⌵ (U+2335)
  // and ↧ (U+21A7).
  std::vector<std::string> callout;
  bool wizard = false;
};

// A thread: drawn as a cosmetic thread, not from the projection.
struct CachedThread {
  ModelVector origin{};
  ModelVector axis{};  // unit
  double length = 0.0;
  double major = 0.0;  // diameters, mm
  double minor = 0.0;
  bool internal = false;  // a tapped hole rather than an external thread
};

// The axes of a view in model space: viewing direction, right and up.
struct ViewAxes {
  ModelVector direction{};
  ModelVector right{};
  ModelVector up{};
};

}  // namespace vantorel::core::drawing
