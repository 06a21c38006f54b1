/*
 * Reads the arguments of the sketch commands, hands the work to frame::start_command as a body and
 * an answer function, and writes the result records as JSON. The body calls the core with the
 * store, the model id and the sketch as sent; the answer function turns the core's result into
 * text. Both answers share one writer for the solve members, so a change there reaches
 * solve_sketch and edit_sketch alike. The bodies capture by value and keep no reference to the
 * call.
 */
#include "shell/commands/sketches/sketch_commands.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/sketch/constraints.hpp"
#include "core/part/sketch/dimensions.hpp"
#include "core/part/sketch/entities.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/sketches/drag_spec.hpp"

namespace vantorel::shell::commands::sketches {

namespace json = base::json;
namespace doc = core::document;

namespace {

// "sketch" and "edits" go to the core as sent, null included.
json::Value raw(const Args& args, std::string_view name) {
  // Returns a copy, so the command body can own the value by moving it into its capture. An absent
  // argument becomes JSON null.
  const json::Value* v = args.get(name);
  return v != nullptr ? *v : json::Value();
}

// With always false an empty list leaves its key out altogether, so a reader has to take a missing
// key as an empty list. Only "created" is written as [] when empty.
void write_texts(json::Writer& w, std::string_view key, const std::vector<std::string>& texts, bool always) {
  if (!always && texts.empty()) return;
  w.key(key);
  w.begin_array();
  for (const std::string& t : texts) w.string(t);
  w.end_array();
}

void write_triple(json::Writer& w, std::string_view key, const std::array<double, 3>& v) {
  w.key(key);
  w.begin_array();
  for (const double c : v) w.f64(c);
  w.end_array();
}

// The members of a solve result, flat in the object being written.
void write_solve_members(json::Writer& w, const doc::SketchSolveInPartResult& r) {
  // Expects an object already open in w and leaves it open, so that edit_answer_text can put its
  // own members first.
  const core::sketch::SketchSolveResult& s = r.solution;
  w.key("entities");
  w.begin_array();
  for (const core::part::SketchEntity& e : s.entities) json::Mapping<core::part::SketchEntity>::write(w, e);
  w.end_array();
  w.key("status");
  w.string(core::sketch::sketch_solve_status_name(s.status));
  w.key("solved");
  w.boolean(s.solved);
  w.key("dof");
  w.u64(s.dof);
  write_texts(w, "redundant", s.redundant, false);
  write_texts(w, "conflicting", s.conflicting, false);
  write_texts(w, "underConstrained", s.under_constrained, false);
  w.key("iterations");
  w.u64(s.iterations);
  w.key("maxResidual");
  w.f64(s.max_residual);
  if (s.message) {
    w.key("message");
    w.string(*s.message);
  }
  w.key("regions");
  // A profile error forces the count to 0 whatever r.regions holds: 2 regions with an error are
  // written as "regions":0 followed by "profileError".
  w.u64(r.profile_error ? 0 : r.regions);
  if (r.profile_error) {
    w.key("profileError");
    w.string(*r.profile_error);
  }
  write_texts(w, "openSegments", r.open_segments, false);
  write_texts(w, "innerSegments", r.inner_segments, false);
  // Exactly one of "frame" and "frameError" is written. The fixed text covers a result that has
  // neither a frame nor a reason.
  if (r.frame) {
    w.key("frame");
    w.begin_object();
    write_triple(w, "origin", r.frame->origin);
    write_triple(w, "uAxis", r.frame->u_axis);
    write_triple(w, "vAxis", r.frame->v_axis);
    write_triple(w, "normal", r.frame->normal);
    w.end_object();
  } else {
    w.key("frameError");
    w.string(r.frame_error.value_or("the sketch plane could not be resolved"));
  }
  // Loops nest three deep: loops, points, coordinates. One triangle is written as
  // "loops":[[[0,0],[1,0],[0,1]]].
  if (!r.outlines.empty()) {
    w.key("outlines");
    w.begin_array();
    for (const doc::TextOutline& o : r.outlines) {
      w.begin_object();
      w.key("id");
      w.string(o.id);
      w.key("loops");
      w.begin_array();
      for (const auto& loop : o.loops) {
        w.begin_array();
        for (const auto& p : loop) {
          w.begin_array();
          w.f64(p[0]);
          w.f64(p[1]);
          w.end_array();
        }
        w.end_array();
      }
      w.end_array();
      w.end_object();
    }
    w.end_array();
  }
}

}  // namespace

std::string solve_answer_text(const doc::SketchSolveInPartResult& result) {
  json::Writer w;
  w.begin_object();
  write_solve_members(w, result);
  w.end_object();
  // text() is called on the moved writer, so this has to be its last use.
  return std::move(w).text();
}

// Writes the edited relations first and the solve members after them in the same object, an order
// the tests compare.
std::string edit_answer_text(const doc::SketchEditResult& result) {
  json::Writer w;
  w.begin_object();
  w.key("constraints");
  json::Mapping<std::vector<core::part::SketchConstraint>>::write(w, result.constraints);
  w.key("dimensions");
  json::Mapping<std::vector<core::part::SketchDimension>>::write(w, result.dimensions);
  write_texts(w, "created", result.created, true);
  write_texts(w, "notes", result.notes, false);
  write_solve_members(w, result.solve);
  w.end_object();
  return std::move(w).text();
}

void solve_sketch(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  json::Value sketch = raw(call.args, "sketch");
  std::optional<core::sketch::DragSpec> drag;
  // A dragged value that is absent or null gives no pointer here, and drag stays empty. Calling
  // value() without a check relies on the command table having already passed the argument through
  // drag_spec_reason.
  if (const json::Value* given = call.args.get("dragged")) drag = read_drag_spec(*given).value();
  frame::start_command<doc::SketchSolveInPartResult>(
      call, {.body = [store, model_id, sketch = std::move(sketch), drag = std::move(drag)] {
               return doc::solve_sketch(*store, model_id, sketch, drag);
             },
             .answer = [](doc::SketchSolveInPartResult& r) -> frame::Written { return solve_answer_text(r); }});
}

void edit_sketch(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  json::Value sketch = raw(call.args, "sketch");
  // Passed on without a check of its shape: the core accepts one edit object or an array of them
  // and refuses anything else.
  json::Value edits = raw(call.args, "edits");
  frame::start_command<doc::SketchEditResult>(
      call, {.body = [store, model_id, sketch = std::move(sketch), edits = std::move(edits)] {
               return doc::edit_sketch(*store, model_id, sketch, edits);
             },
             .answer = [](doc::SketchEditResult& r) -> frame::Written { return edit_answer_text(r); }});
}

}  // namespace vantorel::shell::commands::sketches
