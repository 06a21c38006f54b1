/*
 * Writes the results of solving and of editing a sketch. sketch_edit_result_json starts from the
 * full solve result and adds the edit's own members to it, and add_solve_summary_members fills in
 * the solver's part of the object, also for callers outside. Entities, constraints and dimensions
 * go through the core's own converters, so they look as they do in the part document. Findings
 * such as redundant constraints or errors get a key only when there are some.
 */
#include "shell/control/results/sketch_results.hpp"

#include "core/part/features/feature_values.hpp"
#include "core/part/values/writing.hpp"
#include "core/regen/values/report_entries.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace doc = core::document;

namespace {

json::Value texts_json(const std::vector<std::string>& texts) {
  return json::Value(json::Value::Array(texts.begin(), texts.end()));
}

// Keeps "nothing found" out of the reply: an empty list leaves the map untouched, so a reader
// takes a missing key as an empty list.
void add_texts_if_any(json::Map& out, std::string_view key, const std::vector<std::string>& texts) {
  if (!texts.empty()) out.insert_or_assign(std::string(key), texts_json(texts));
}

// Outline points are measured values: floats, not the entity number form.
json::Value outlines_json(const std::vector<doc::TextOutline>& outlines) {
  json::Value::Array rows;
  for (const doc::TextOutline& outline : outlines) {
    json::Value::Array loops;
    for (const auto& loop : outline.loops) {
      json::Value::Array points;
      points.reserve(loop.size());
      // Each point becomes a pair [x, y], so the loop (0, 0), (1.5, 0) prints as
      // [[0.0,0.0],[1.5,0.0]].
      for (const auto& p : loop) points.emplace_back(json::Value::Array{json::Value(p[0]), json::Value(p[1])});
      loops.emplace_back(std::move(points));
    }
    json::Map row;
    row.insert_or_assign("id", json::Value(outline.id));
    row.insert_or_assign("loops", json::Value(std::move(loops)));
    rows.emplace_back(std::move(row));
  }
  return json::Value(std::move(rows));
}

// The row type selects the to_json_value overload, which lets constraints and dimensions share
// this one loop.
template <class T>
json::Value document_rows_json(const std::vector<T>& rows) {
  json::Value::Array out;
  out.reserve(rows.size());
  for (const T& row : rows) out.push_back(core::part::to_json_value(row));
  return json::Value(std::move(out));
}

}  // namespace

// Adds to the caller's map and creates no object of its own. A key already present under one of
// these names is overwritten.
void add_solve_summary_members(json::Map& out, const core::sketch::SketchSolveResult& s) {
  out.insert_or_assign("status", json::Value(core::sketch::sketch_solve_status_name(s.status)));
  out.insert_or_assign("solved", json::Value(s.solved));
  // The cast fixes the integer form, so the count prints as 0 and not 0.0.
  out.insert_or_assign("dof", json::Value(static_cast<std::uint64_t>(s.dof)));
  add_texts_if_any(out, "redundant", s.redundant);
  add_texts_if_any(out, "conflicting", s.conflicting);
  add_texts_if_any(out, "underConstrained", s.under_constrained);
  out.insert_or_assign("iterations", json::Value(static_cast<std::uint64_t>(s.iterations)));
  out.insert_or_assign("maxResidual", json::Value(s.max_residual));
  if (s.message) out.insert_or_assign("message", json::Value(*s.message));
}

// A failed solve takes the same path as a good one: entities, summary and regions are written
// either way, and the optional members tell what went wrong.
json::Value sketch_solve_result_json(const doc::SketchSolveInPartResult& r) {
  json::Map out;
  json::Value::Array entities;
  entities.reserve(r.solution.entities.size());
  for (const auto& entity : r.solution.entities) entities.push_back(core::part::sketch_entity_to_value(entity));
  out.insert_or_assign("entities", json::Value(std::move(entities)));
  add_solve_summary_members(out, r.solution);
  out.insert_or_assign("regions", json::Value(r.regions));
  if (r.profile_error) out.insert_or_assign("profileError", json::Value(*r.profile_error));
  add_texts_if_any(out, "openSegments", r.open_segments);
  add_texts_if_any(out, "innerSegments", r.inner_segments);
  // Frame and frame error are tested separately; nothing here makes one exclude the other.
  if (r.frame) core::regen::add_frame_member(out, *r.frame);
  if (r.frame_error) out.insert_or_assign("frameError", json::Value(*r.frame_error));
  if (!r.outlines.empty()) out.insert_or_assign("outlines", outlines_json(r.outlines));
  return json::Value(std::move(out));
}

json::Value sketch_edit_result_json(const doc::SketchEditResult& r) {
  json::Value out = sketch_solve_result_json(r.solve);
  // m refers into out, so the additions land in the returned value. The solve members must be in
  // place first, since out is created by that call.
  json::Map& m = out.as_object();
  m.insert_or_assign("constraints", document_rows_json(r.constraints));
  m.insert_or_assign("dimensions", document_rows_json(r.dimensions));
  // Written even when empty, unlike the notes: an edit that created nothing answers "created":[].
  m.insert_or_assign("created", texts_json(r.created));
  add_texts_if_any(m, "notes", r.notes);
  return out;
}

}  // namespace vantorel::shell::control
