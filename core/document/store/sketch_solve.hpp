#pragma once
// Solving a sketch the user is still editing, in the context of its part:
// its plane resolved from the part's last regeneration (or reused from its
// report), projected entities brought in line with the bodies, the part's
// parameters, and what the sketch editor shows beside the solution. Nothing
// of the store, the document or the result is changed.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/part/sketch/sketch_command.hpp"
#include "core/sketch/solver/sketch_solver.hpp"

namespace vantorel::core::document {

// The sketch of a command: "invalid sketch: <reason>" or "expected a sketch
// feature, got a <type>" as bad_request.
base::Result<part::SketchCommandSketch, operation::OpError> read_sketch_argument(const base::json::Value& value);

struct TextOutline {
  std::string id;
  std::vector<std::vector<std::array<double, 2>>> loops;  // sketch mm, three decimals
};

// The outlines of the text entities that can be outlined, in entity order.
std::vector<TextOutline> text_outlines(const std::vector<part::SketchEntity>& entities);

struct SketchSolveInPartResult {
  sketch::SketchSolveResult solution;
  std::uint64_t regions = 0;
  std::optional<std::string> profile_error;
  std::vector<std::string> open_segments;
  std::vector<std::string> inner_segments;  // inside an outline, not used as profiles
  std::optional<regen::FrameReport> frame;
  std::optional<std::string> frame_error;
  std::vector<TextOutline> outlines;
};

base::Result<SketchSolveInPartResult, operation::OpError> solve_sketch_in_part(
    const ModelStore& store, const std::string& model_id, const std::optional<std::string>& feature_id,
    const part::Sketch& sketch, const std::optional<sketch::DragSpec>& drag);

// The solve command: the sketch value read (feature or bare form), then
// solved in its part; the store changes nothing.
base::Result<SketchSolveInPartResult, operation::OpError> solve_sketch(const ModelStore& store, const std::string& model_id,
                                                                      const base::json::Value& sketch,
                                                                      const std::optional<sketch::DragSpec>& drag);

}  // namespace vantorel::core::document
