/*
 * Builds JSON from regeneration records along two paths. One converts each record into a Map and
 * hands it back as a Value, with the list helpers applying a per-record converter and the add_
 * functions placing the result in a caller's object. The other writes straight to a Writer through
 * the record mappings. Notices serve both paths from a single template, so their streamed and tree
 * forms cannot drift apart. No state is kept between calls; each function depends only on its
 * arguments and the object or writer it is given.
 */
#include "core/regen/values/report_entries.hpp"

#include "base/json/mapping.hpp"
#include "core/operation/values/body_record.hpp"
#include "core/operation/values/tree_out.hpp"

namespace vantorel::core::regen {

namespace {

using base::json::Map;
using base::json::Value;
using operation::quantity_value;

// N comes from the array type, so one template covers both triples such as origins and pairs such
// as counterbore. Each number goes through quantity_value, which is what turns {7, 1, NaN} into
// [7.0,1.0,null].
template <std::size_t N>
Value numbers_value(const std::array<double, N>& xs) {
  Value::Array out;
  out.reserve(N);
  for (const double x : xs) out.push_back(quantity_value(x));
  return out;
}

// Empty input gives an empty array; a caller that wants the member left out has to test for that
// before calling.
Value texts_value(const std::vector<std::string>& texts) {
  Value::Array out(texts.begin(), texts.end());
  return out;
}

// Keeps the order of the records. The element type is deduced from the span itself, so a caller
// holding a vector must convert it to a span first.
template <class T, class F>
Value list_value(std::span<const T> items, F&& convert) {
  Value::Array out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(convert(item));
  return out;
}

// Out is either the streaming writer or the tree builder, so only calls that both of them offer
// can be used here. The key order written below is what a stream shows, while the tree form is
// sorted by key when printed.
template <class Out>
void notice_to(Out& w, const kernel::api::ImportReportEntry& n) {
  w.begin_object();
  w.key("severity");
  w.string(n.warning ? "warning" : "info");
  w.key("kind");
  w.string(n.code);
  w.key("count");
  w.u64(n.count);
  // A notice without subjects has no "bodies" key at all, rather than an empty array.
  if (!n.subjects.empty()) {
    w.key("bodies");
    operation::begin_array(w, n.subjects.size());
    for (const std::string& s : n.subjects) w.string(s);
    w.end_array();
  }
  w.key("message");
  w.string(n.text);
  w.end_object();
}

template <class Out>
void notices_to(Out& w, std::span<const kernel::api::ImportReportEntry> notices) {
  operation::begin_array(w, notices.size());
  for (const auto& n : notices) notice_to(w, n);
  w.end_array();
}

}  // namespace

std::string_view model_kind_word(ModelKind kind) {
  switch (kind) {
    case ModelKind::kImported: return "imported";
    case ModelKind::kPart: return "part";
    case ModelKind::kDrawing: return "drawing";
    case ModelKind::kAssembly: return "assembly";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // that check enum switches report a newly added kind that has no word yet.
  return "part";
}

std::string_view solve_status_word(SketchSolveStatus status) {
  switch (status) {
    case SketchSolveStatus::kFullyConstrained: return "fully_constrained";
    case SketchSolveStatus::kUnderConstrained: return "under_constrained";
    case SketchSolveStatus::kOverConstrained: return "over_constrained";
    case SketchSolveStatus::kFailed: return "failed";
  }
  // A status outside the enumerators reads as a failure, so it is not mistaken for a solved
  // sketch.
  return "failed";
}

Value frame_value(const FrameReport& frame) {
  // The order of insertion has no effect on the text: these four come out as normal, origin,
  // uAxis, vAxis.
  Map m;
  m.insert_or_assign("origin", numbers_value(frame.origin));
  m.insert_or_assign("uAxis", numbers_value(frame.u_axis));
  m.insert_or_assign("vAxis", numbers_value(frame.v_axis));
  m.insert_or_assign("normal", numbers_value(frame.normal));
  return m;
}

void add_frame_member(Map& object, const FrameReport& frame) { object.insert_or_assign("frame", frame_value(frame)); }

void add_status_member(Map& object, SketchSolveStatus status) {
  object.insert_or_assign("status", std::string(solve_status_word(status)));
}

Value to_json_value(const SketchReport& sketch) {
  Map m;
  m.insert_or_assign("id", sketch.id);
  add_frame_member(m, sketch.frame);
  m.insert_or_assign("regions", sketch.regions);
  // Everything from the solver hangs on this test. A sketch without a solve report gets just id,
  // frame and regions, so a reader can tell "not solved" from "solve failed" by the missing
  // "status".
  if (sketch.solve) {
    const SketchSolveReport& s = *sketch.solve;
    add_status_member(m, s.status);
    m.insert_or_assign("solved", s.solved);
    m.insert_or_assign("dof", s.dof);
    if (!s.redundant.empty()) m.insert_or_assign("redundant", texts_value(s.redundant));
    if (!s.conflicting.empty()) m.insert_or_assign("conflicting", texts_value(s.conflicting));
    if (!s.under_constrained.empty()) m.insert_or_assign("underConstrained", texts_value(s.under_constrained));
    m.insert_or_assign("iterations", s.iterations);
    // An infinite residual becomes null here, so the key stays present whenever there was a solve.
    m.insert_or_assign("maxResidual", quantity_value(s.max_residual));
    if (s.message) m.insert_or_assign("message", *s.message);
  }
  return m;
}

Value to_json_value(const PlaneReport& plane) {
  Map m;
  m.insert_or_assign("id", plane.id);
  add_frame_member(m, plane.frame);
  return m;
}

Value to_json_value(const ReferenceReport& reference) {
  Map m;
  m.insert_or_assign("id", reference.id);
  // Frame and error are tested independently; a reference whose plane was not found has an error
  // and no "frame" key.
  if (reference.frame) add_frame_member(m, *reference.frame);
  if (reference.error) m.insert_or_assign("error", *reference.error);
  return m;
}

Value hole_value(const CachedHole& h) {
  Map m;
  m.insert_or_assign("feature", h.feature);
  m.insert_or_assign("body", h.body);
  m.insert_or_assign("kind", h.kind);
  if (h.standard) m.insert_or_assign("standard", *h.standard);
  if (h.size) m.insert_or_assign("size", *h.size);
  if (h.fit) m.insert_or_assign("fit", *h.fit);
  m.insert_or_assign("origin", numbers_value(h.origin));
  m.insert_or_assign("axis", numbers_value(h.axis));
  m.insert_or_assign("diameter", quantity_value(h.diameter));
  // Optional numbers need both steps: the test decides whether the key exists, and quantity_value
  // decides between a number and null.
  if (h.depth) m.insert_or_assign("depth", quantity_value(*h.depth));
  m.insert_or_assign("through", h.through);
  if (h.drill_point) m.insert_or_assign("drillPoint", quantity_value(*h.drill_point));
  if (h.counterbore) m.insert_or_assign("counterbore", numbers_value(*h.counterbore));
  if (h.countersink) m.insert_or_assign("countersink", numbers_value(*h.countersink));
  if (h.counterdrill) m.insert_or_assign("counterdrill", numbers_value(*h.counterdrill));
  if (h.thread) m.insert_or_assign("thread", *h.thread);
  // Unlike the optional members, the callout is written even when it has no lines, as [].
  m.insert_or_assign("callout", texts_value(h.callout));
  m.insert_or_assign("wizard", h.wizard);
  return m;
}

Value thread_value(const CachedThread& t) {
  Map m;
  m.insert_or_assign("feature", t.feature);
  m.insert_or_assign("body", t.body);
  m.insert_or_assign("internal", t.internal);
  m.insert_or_assign("standard", t.standard);
  m.insert_or_assign("designation", t.designation);
  m.insert_or_assign("class", t.thread_class);
  m.insert_or_assign("major", quantity_value(t.major));
  m.insert_or_assign("minor", quantity_value(t.minor));
  m.insert_or_assign("pitch", quantity_value(t.pitch));
  m.insert_or_assign("origin", numbers_value(t.origin));
  m.insert_or_assign("axis", numbers_value(t.axis));
  m.insert_or_assign("length", quantity_value(t.length));
  m.insert_or_assign("modeled", t.modeled);
  m.insert_or_assign("leftHand", t.left_hand);
  return m;
}

// Runs the shared notice template against a tree builder, so the value has the same members as the
// streamed notice. The lambda only borrows the notice for the duration of the call.
Value notice_value(const kernel::api::ImportReportEntry& notice) {
  return operation::tree_of([&](operation::TreeOut& out) { notice_to(out, notice); });
}

// The two overloads are the outside entry points to notices_to, which is a template local to this
// source and cannot be called from elsewhere.
void write_notices(base::json::Writer& w, std::span<const kernel::api::ImportReportEntry> notices) {
  notices_to(w, notices);
}
void write_notices(operation::TreeOut& w, std::span<const kernel::api::ImportReportEntry> notices) {
  notices_to(w, notices);
}

void add_sketches_member(Map& object, std::span<const SketchReport> sketches) {
  // The lambda is needed because to_json_value is overloaded and its bare name would not tell
  // list_value which one to take. hole_value and thread_value have one form each and are passed
  // directly.
  object.insert_or_assign("sketches", list_value(sketches, [](const SketchReport& s) { return to_json_value(s); }));
}

void add_planes_member(Map& object, std::span<const PlaneReport> planes) {
  object.insert_or_assign("planes", list_value(planes, [](const PlaneReport& p) { return to_json_value(p); }));
}

void add_references_member(Map& object, std::span<const ReferenceReport> references) {
  object.insert_or_assign("references",
                          list_value(references, [](const ReferenceReport& r) { return to_json_value(r); }));
}

void add_holes_member(Map& object, std::span<const CachedHole> holes) {
  object.insert_or_assign("holes", list_value(holes, hole_value));
}

void add_threads_member(Map& object, std::span<const CachedThread> threads) {
  object.insert_or_assign("threads", list_value(threads, thread_value));
}

void add_notices_member(Map& object, std::span<const kernel::api::ImportReportEntry> notices) {
  object.insert_or_assign(
      "notices", operation::tree_of([&](operation::TreeOut& out) { notices_to(out, notices); }));
}

void add_kind_member(Map& object, ModelKind kind) { object.insert_or_assign("kind", std::string(model_kind_word(kind))); }

void add_revision_member(Map& object, std::uint64_t revision) { object.insert_or_assign("revision", revision); }

// Must be called while an object is open on the writer, since it emits a key followed by its
// value.
void write_frame_member(base::json::Writer& w, const FrameReport& frame) {
  w.key("frame");
  base::json::Mapping<FrameReport>::write(w, frame);
}

// The full cached record is streamed, including "through" and "wall", so this array is not
// interchangeable with the one add_threads_member builds.
void write_cached_threads_member(base::json::Writer& w, std::span<const CachedThread> threads) {
  w.key("threads");
  w.begin_array();
  for (const CachedThread& t : threads) base::json::Mapping<CachedThread>::write(w, t);
  w.end_array();
}

// An absent field of a body is still written, as null: a body without a box gives "bbox":null.
void write_cached_bodies_member(base::json::Writer& w, std::span<const CachedBody> bodies) {
  w.key("bodies");
  w.begin_array();
  for (const CachedBody& b : bodies) base::json::Mapping<CachedBody>::write(w, b);
  w.end_array();
}

}  // namespace vantorel::core::regen
