/*
 * Writes assembly documents, reports, solves, interference checks and parts lists as the JSON text
 * that commands answer with. The functions append to one JsonOut in a fixed member order and come
 * in two kinds: some write a key with its value and need an open object, others write a bare value
 * and need the key written just before. The answer functions at the end each open their own
 * JsonOut, call these in turn and hand the text out. Many optional members are left out when
 * unset, so a reader must not expect every key.
 */
#include "shell/commands/records/assembly_records.hpp"

#include "base/json/json.hpp"
#include "base/json/writer.hpp"
#include "core/part/part_document.hpp"
#include "shell/commands/writers/model_summary.hpp"

namespace vantorel::shell::commands::records {

namespace assembly = core::assembly;

namespace {

// NaN compares unequal to 0, so a NaN coordinate counts as set.
bool all_zero(const double* xs, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Negative zero equals 0.0 and so counts as zero: {0, -0.0, 0} gives true.
    if (!(xs[i] == 0.0)) return false;
  }
  return true;
}

// True for a transform that moves nothing, which write_component then omits. A zero position with
// rotation {0, 0, 0} is left out; with rotation {0, 0, 90} it is written. Only the first three
// quaternion numbers are compared, so {0, 0, 0, 1} counts as no turn.
bool document_leaves_out(const assembly::Transform& t) {
  return all_zero(t.position.data(), 3) && (!t.rotation || all_zero(t.rotation->data(), 3)) &&
         (!t.quaternion || all_zero(t.quaternion->data(), 3));
}

// Writes a bare array, so the key must come first. An empty list gives [], and callers that want
// no member at all test for that themselves.
void texts(JsonOut& out, const std::vector<std::string>& list) {
  out.begin_array();
  for (const std::string& s : list) out.string(s);
  out.end_array();
}

// The body list through the shared body writer, which writes a member of
// a Writer's open object: its text between the braces is that member.
void bodies_member(JsonOut& out, std::span<const core::operation::BodyReport> bodies) {
  // The text and member below only look into w, so w has to live until raw has been called.
  base::json::Writer w;
  w.begin_object();
  writers::serialize_bodies(w, bodies);
  w.end_object();
  const std::string& text = w.text();
  // Drops the two braces. With {"bodies":[1]}, 14 characters long, the 12 from index 1 are kept:
  // "bodies":[1].
  const std::string_view member = std::string_view(text).substr(1, text.size() - 2);
  // The first colon is the one after the key, at index 8 in that example, so raw gets [1]. Colons
  // inside the bodies come later and do no harm. This holds as long as the shared writer puts
  // exactly one member into the object, since everything after the colon is copied.
  const std::size_t colon = member.find(':');
  out.key("bodies").raw(member.substr(colon + 1));
}

// Writes an object with a single member whose key tells the kind of source. A kind without a case
// here would give an empty object.
void write_source(JsonOut& out, const assembly::ComponentSource& source) {
  out.begin_object();
  switch (source.kind()) {
    case assembly::ComponentSource::Kind::kPath: out.key("path").string(source.text()); break;
    case assembly::ComponentSource::Kind::kPart: {
      // The part document is embedded as JSON, not as a quoted string, so it is first written to
      // text and then passed on raw.
      std::string part;
      core::part::PartDocument::write_compact_json(source.part_document(), part);
      out.key("part").raw(part);
      break;
    }
    case assembly::ComponentSource::Kind::kStep: out.key("step").string(source.text()); break;
    case assembly::ComponentSource::Kind::kModel: out.key("model").string(source.text()); break;
  }
  out.end_object();
}

// The document form of a component: flags appear only when true and the transform only when it
// moves something. The report form below always writes its fixed flag and its transform.
void write_component(JsonOut& out, const assembly::Component& c) {
  out.begin_object();
  out.key("id").string(c.id);
  if (c.name) out.key("name").string(*c.name);
  out.key("source");
  write_source(out, c.source);
  if (!document_leaves_out(c.transform)) serialize_transform(out, c.transform);
  if (c.fixed) out.key("fixed").boolean(true);
  if (c.suppressed) out.key("suppressed").boolean(true);
  if (c.color) out.key("color").string(*c.color);
  // The material is itself a JSON value, so its text goes in unquoted.
  if (c.material) out.key("material").raw(base::json::to_text(*c.material));
  out.end_object();
}

// Reference a is always written; b, c and d only when the mate has them.
void write_mate(JsonOut& out, const assembly::Mate& m) {
  out.begin_object();
  out.key("id").string(m.id);
  if (m.name) out.key("name").string(*m.name);
  out.key("type").string(assembly::mate_type_name(m.type));
  out.key("a");
  write_mate_ref(out, m.a);
  if (m.b) {
    out.key("b");
    write_mate_ref(out, *m.b);
  }
  // Pointers to the optionals keep the expressions from being copied, and the array fixes the
  // order value, min, max, ratio. In the loop, the first star reaches the optional and the second
  // the expression in it.
  const std::pair<const char*, const std::optional<core::part::Expr>*> numbers[] = {
      {"value", &m.value}, {"min", &m.min}, {"max", &m.max}, {"ratio", &m.ratio}};
  for (const auto& [key, number] : numbers) {
    if (*number) out.key(key).expr(**number);
  }
  if (m.c) {
    out.key("c");
    write_mate_ref(out, *m.c);
  }
  if (m.d) {
    out.key("d");
    write_mate_ref(out, *m.d);
  }
  if (m.flip) out.key("flip").boolean(true);
  if (m.suppressed) out.key("suppressed").boolean(true);
  out.end_object();
}

// The members without a test are present for every component, whatever its status, so a reader can
// rely on them.
void write_component_report(JsonOut& out, const assembly::ComponentReport& c) {
  out.begin_object();
  out.key("id").string(c.id);
  out.key("name").string(c.name);
  out.key("status").string(assembly::component_status_word(c.status));
  if (c.message) out.key("message").string(*c.message);
  if (c.source_kind) out.key("sourceKind").string(assembly::source_kind_word(*c.source_kind));
  out.key("fixed").boolean(c.fixed);
  out.key("dof").u64(c.dof);
  // Written even when nothing is moved; a zero position with no rotation or quaternion then gives
  // "transform":{}.
  serialize_transform(out, c.transform);
  out.key("matrix");
  serialize_matrix4(out, c.matrix);
  // serialize_optional_bbox would write null for a missing box; the test here leaves the key out
  // instead.
  if (c.bbox) serialize_optional_bbox(out, c.bbox);
  if (c.volume) out.key("volume").f64(*c.volume);
  if (c.definition) out.key("definition").string(*c.definition);
  out.end_object();
}

void write_mate_report(JsonOut& out, const assembly::refs::MateReport& m) {
  out.begin_object();
  out.key("id").string(m.id);
  out.key("status").string(assembly::refs::mate_status_name(m.status));
  if (m.message) out.key("message").string(*m.message);
  if (!m.geometry.empty()) {
    out.key("geometry");
    texts(out, m.geometry);
  }
  // Tests whether a residual is set, not whether it is nonzero, so a residual of 0 is still
  // written.
  if (m.residual) out.key("residual").f64(*m.residual);
  out.end_object();
}

}  // namespace

// Writes a bare array through expr_number, where the matrix and box writers use f64. Positions and
// rotations, in documents and reports alike, share this form.
void serialize_point3(JsonOut& out, const std::array<double, 3>& p) {
  out.begin_array();
  for (const double x : p) out.expr_number(x);
  out.end_array();
}

// Writes 16 numbers in one flat array, in the order they are stored, with no regrouping into rows.
void serialize_matrix4(JsonOut& out, const std::array<double, 16>& m) {
  out.begin_array();
  for (const double x : m) out.f64(x);
  out.end_array();
}

void serialize_bbox(JsonOut& out, const std::array<double, 3>& min, const std::array<double, 3>& max) {
  out.begin_object().key("min").begin_array();
  for (const double x : min) out.f64(x);
  out.end_array().key("max").begin_array();
  for (const double x : max) out.f64(x);
  out.end_array().end_object();
}

// Writes a bare value, so the caller must have written the key, as write_mate does for a, b, c and
// d.
void write_mate_ref(JsonOut& out, const assembly::MateRef& ref) {
  // The reference's own writer already lists its members in the order the
  // page reads them: component, body, face, edge, vertex, point, axis, plane.
  out.raw(base::json::to_text(ref));
}

// Writes the key and the object, so it needs an open object around it. A position of {0, 0, 5} is
// written with all three numbers, and one of all zeros is left out.
void serialize_transform(JsonOut& out, const assembly::Transform& t) {
  out.key("transform").begin_object();
  if (!all_zero(t.position.data(), 3)) {
    out.key("position");
    serialize_point3(out, t.position);
  }
  // Unlike the position, a rotation or quaternion is written whenever it is set, even if it is all
  // zeros.
  if (t.rotation) {
    out.key("rotation");
    serialize_point3(out, *t.rotation);
  }
  if (t.quaternion) {
    out.key("quaternion").begin_array();
    for (const double x : *t.quaternion) out.expr_number(x);
    out.end_array();
  }
  out.end_object();
}

// Shared by the assembly report and solve_answer, so a change to these members shows in both.
void serialize_assembly_solve(JsonOut& out, const assembly::SolveReport& s) {
  out.key("solve").begin_object();
  out.key("status").string(assembly::solver::mate_solve_status_name(s.status));
  out.key("solved").boolean(s.solved);
  out.key("dof").u64(s.dof);
  out.key("iterations").u64(s.iterations);
  out.key("maxResidual").f64(s.max_residual);
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"redundant", &s.redundant}, {"conflicting", &s.conflicting}, {"underConstrained", &s.under_constrained}};
  for (const auto& [key, list] : lists) {
    // An empty list leaves its key out, so a missing "conflicting" means that nothing conflicts.
    if (list->empty()) continue;
    out.key(key);
    texts(out, *list);
  }
  if (s.message) out.key("message").string(*s.message);
  out.end_object();
}

// Always writes the key, with null for a missing box. Callers that want the key gone must test the
// box first.
void serialize_optional_bbox(JsonOut& out, const std::optional<core::operation::BodyBox>& box) {
  out.key("bbox");
  if (box) serialize_bbox(out, box->min, box->max);
  else out.null();
}

// The array is written even when nothing failed. Each entry holds the index of its operation, and
// a featureId only when one is known.
void serialize_op_errors(JsonOut& out, std::span<const core::document::OpFailure> failures) {
  out.key("opErrors").begin_array();
  for (const core::document::OpFailure& f : failures) {
    out.begin_object().key("opIndex").u64(f.op_index);
    if (f.feature_id) out.key("featureId").string(*f.feature_id);
    out.key("message").string(f.message).end_object();
  }
  out.end_array();
}

// Needs an open object and adds one "document" member to it. Components and mates are written as
// arrays even when empty, while parameters and the exploded view are left out when there are none.
void write_assembly_document_member(JsonOut& out, const assembly::AssemblyDocument& d) {
  out.key("document").begin_object();
  out.key("schema").string(d.schema);
  out.key("name").string(d.name);
  out.key("units").string(d.units);
  if (!d.parameters.empty()) out.key("parameters").raw(base::json::to_text(d.parameters));
  out.key("components").begin_array();
  for (const assembly::Component& c : d.components) write_component(out, c);
  out.end_array();
  out.key("mates").begin_array();
  for (const assembly::Mate& m : d.mates) write_mate(out, m);
  out.end_array();
  if (d.exploded_view) out.key("explodedView").begin_object().key("scale").expr(d.exploded_view->scale).end_object();
  out.end_object();
}

void write_assembly_report_member(JsonOut& out, const assembly::AssemblyReport& r) {
  out.key("report").begin_object();
  out.key("revision").u64(r.revision);
  out.key("components").begin_array();
  for (const assembly::ComponentReport& c : r.components) write_component_report(out, c);
  out.end_array();
  out.key("mates").begin_array();
  for (const assembly::refs::MateReport& m : r.mates) write_mate_report(out, m);
  out.end_array();
  serialize_assembly_solve(out, r.solve);
  bodies_member(out, r.bodies);
  // A count worked out from the report at this point, not a list; the messages stand with the
  // components, mates and parameters.
  out.key("errors").u64(assembly::assembly_error_count(r));
  // Written as {} when there are no parameters, while parameterErrors below appears only when at
  // least one parameter failed.
  out.key("parameterValues").begin_object();
  for (const auto& [name, value] : r.parameter_values) out.key(name).f64(value);
  out.end_object();
  if (!r.parameter_errors.empty()) {
    out.key("parameterErrors").begin_object();
    for (const auto& [name, text] : r.parameter_errors) out.key(name).string(text);
    out.end_object();
  }
  out.key("regenMs").f64(r.regen_ms);
  out.end_object();
}

// The key is a parameter because pairs and contacts share this form. An empty span gives an empty
// array.
void serialize_interference_pairs(JsonOut& out, std::string_view key,
                                  std::span<const assembly::InterferencePair> pairs) {
  out.key(key).begin_array();
  for (const assembly::InterferencePair& p : pairs) {
    out.begin_object();
    out.key("a").string(p.a);
    out.key("b").string(p.b);
    out.key("aName").string(p.a_name);
    out.key("bName").string(p.b_name);
    out.key("volume").f64(p.volume);
    out.key("depth").f64(p.depth);
    out.key("span").f64(p.span);
    out.key("classification").string(assembly::pair_classification_word(p.classification));
    out.key("exact").boolean(p.exact);
    out.key("bbox");
    // Writes a bare object, so the key goes out just before it. The box of a pair is not optional
    // here.
    serialize_bbox(out, p.bbox.min, p.bbox.max);
    out.end_object();
  }
  out.end_array();
}

// The answer for an assembly that has just been given an id: modelId comes first, then the same
// two members as in assembly_state_answer.
std::string new_assembly_answer(const std::string& model_id, const assembly::AssemblyDocument& document,
                                const assembly::AssemblyReport& report) {
  JsonOut out;
  out.begin_object().key("modelId").string(model_id);
  write_assembly_document_member(out, document);
  write_assembly_report_member(out, report);
  out.end_object();
  // The text is taken from out as an rvalue, so out must not be used after this; the other answers
  // end in the same way.
  return std::move(out).text();
}

std::string assembly_state_answer(const assembly::AssemblyDocument& document, const assembly::AssemblyReport& report) {
  JsonOut out;
  out.begin_object();
  write_assembly_document_member(out, document);
  write_assembly_report_member(out, report);
  out.end_object();
  return std::move(out).text();
}

// The document and report come first, as in the other answers, followed by how the batch went.
// opErrors is present even when empty, so its length can be read without a test.
std::string assembly_batch_answer(const core::document::AssemblyBatchResult& result) {
  JsonOut out;
  out.begin_object();
  write_assembly_document_member(out, result.document);
  write_assembly_report_member(out, result.report);
  out.key("applied").u64(result.applied);
  serialize_op_errors(out, result.op_errors);
  out.key("committed").boolean(result.committed);
  out.key("dryRun").boolean(result.dry_run);
  out.end_object();
  return std::move(out).text();
}

std::string solve_answer(const core::document::AssemblySolve& solve) {
  JsonOut out;
  out.begin_object().key("transforms").begin_array();
  for (const core::document::ComponentTransform& t : solve.transforms) {
    out.begin_object().key("componentId").string(t.component_id);
    // Each component gets its placement in two forms, the transform by its parts and the full
    // matrix.
    serialize_transform(out, t.transform);
    out.key("matrix");
    serialize_matrix4(out, t.matrix);
    out.end_object();
  }
  out.end_array();
  serialize_assembly_solve(out, solve.solve);
  // Written even when nothing moved, as [], unlike the lists inside "solve".
  out.key("moved");
  texts(out, solve.moved);
  out.end_object();
  return std::move(out).text();
}

std::string interference_answer(const assembly::InterferenceReport& report) {
  JsonOut out;
  out.begin_object();
  // Both lists are always present, so a check that found nothing answers with two empty arrays.
  serialize_interference_pairs(out, "pairs", report.pairs);
  serialize_interference_pairs(out, "contacts", report.contacts);
  out.key("checkedPairs").u64(report.checked_pairs);
  out.key("ms").f64(report.ms);
  out.key("method").string(report.method);
  out.key("tolerance").f64(report.tolerance);
  out.end_object();
  return std::move(out).text();
}

std::string bom_answer(const assembly::BillOfMaterials& bom) {
  JsonOut out;
  out.begin_object().key("structure").string(assembly::bom_structure_word(bom.structure));
  out.key("items").begin_array();
  for (const assembly::BomItem& row : bom.items) {
    out.begin_object();
    out.key("item").u64(row.item);
    out.key("number").string(row.number);
    // A row at level 0 has no level key, so a missing level is to be read as 0.
    if (row.level != 0) out.key("level").u64(row.level);
    out.key("name").string(row.name);
    out.key("source").string(row.source);
    if (row.path) out.key("path").string(*row.path);
    out.key("quantity").u64(row.quantity);
    out.key("components");
    texts(out, row.components);
    // Volume and mass are tested for being set, so a value of 0 is written and an unknown one is
    // left out.
    if (row.volume) out.key("volume").f64(*row.volume);
    if (row.mass) out.key("mass").f64(*row.mass);
    if (row.material) out.key("material").string(*row.material);
    out.end_object();
  }
  out.end_array();
  out.key("totalComponents").u64(bom.total_components);
  if (bom.total_mass) out.key("totalMass").f64(*bom.total_mass);
  if (bom.density) out.key("density").f64(*bom.density);
  // Names what the list leaves out, and appears only when there is something to name.
  if (!bom.excluded.empty()) {
    out.key("excluded");
    texts(out, bom.excluded);
  }
  out.end_object();
  return std::move(out).text();
}

}  // namespace vantorel::shell::commands::records
