/*
 * Files parsed STEP instances into a LoadedStepModel, one instance at a time. Side tables for
 * units, representations and mapped items are gathered first; then a simple record goes to a
 * handler picked by its keyword, and a complex instance is compared with fixed lists of parts.
 * What neither route recognises is kept as rendered text. A read error is returned by the
 * single-instance entry point, while the batch one tallies it by type name and carries on. Some
 * handlers check the record's shape themselves, tally a mismatch on the spot and return success,
 * so it is not counted twice.
 */
#include "kernel/io/load/table_builder.hpp"

#include <array>
#include <unordered_map>

#include "base/number_text.hpp"

namespace vantorel::kernel::io::load {

namespace e = entities;
using e::ReadError;
using Status = base::Result<void, ReadError>;

// Keeps one entry per type name: the id and message come from the first failure, and later ones
// only raise the count. Three bad records with ids 7, 9 and 12 leave first_id 7 and count 3.
void tally_entity_failure(EntityTables& tables, std::string_view type_name, std::uint64_t id,
                          std::string message) {
  auto it = tables.entity_failures.find(type_name);
  if (it == tables.entity_failures.end()) {
    it = tables.entity_failures.emplace(std::string(type_name), EntityFailure{}).first;
  }
  EntityFailure& f = it->second;
  if (f.count == 0) {
    f.first_id = id;
    f.message = std::move(message);
    f.count = 1;
  } else {
    ++f.count;
  }
}

// Builds the message from what was wanted and what was found, for example "expected a list of 5,
// got a list of 4", and tallies it under the keyword. Callers return success afterwards; returning
// an error as well would make add_entity_instances tally the same record again.
void record_skipped_entity(EntityTables& tables, std::string_view keyword, std::uint64_t id,
                           std::string_view expectation, const StepParameter& parameter) {
  std::string message = "expected ";
  message += expectation;
  message += ", got ";
  if (parameter.kind == ParameterKind::List) {
    message += "a list of " + std::to_string(parameter.count);
  } else {
    message += "a non-list parameter";
  }
  tally_entity_failure(tables, keyword, id, std::move(message));
}

namespace {

// ---- diagnostic text ------------------------------------------------------

void render_into(const StepParameter& p, std::string& out) {
  // The limit is tested before text is added, so one long string or the closing brackets can still
  // run past it. Callers pass the result through clipped() for the exact bound; this test just
  // stops long lists and deep nesting from being rendered in full.
  if (out.size() >= kMaxDiagnosticText) return;
  switch (p.kind) {
    case ParameterKind::Typed:
      out += p.keyword();
      out += '(';
      render_into(p.inner(), out);
      out += ')';
      break;
    case ParameterKind::Integer: out += std::to_string(p.value.integer); break;
    case ParameterKind::Real: out += base::debug_number(p.value.real); break;
    case ParameterKind::String:
      out += '\'';
      // An apostrophe inside the text is doubled, as STEP writes it: it's is rendered as 'it''s'.
      for (char c : p.text()) {
        out += c;
        if (c == '\'') out += '\'';
      }
      out += '\'';
      break;
    case ParameterKind::Enumeration:
      out += '.';
      out += p.text();
      out += '.';
      break;
    case ParameterKind::List: {
      out += '(';
      bool first = true;
      for (const StepParameter& item : p.list()) {
        if (out.size() >= kMaxDiagnosticText) break;
        if (!first) out += ',';
        first = false;
        render_into(item, out);
      }
      out += ')';
      break;
    }
    case ParameterKind::Reference:
      out += (p.ref_kind == InstanceRefKind::EntityInstance ||
              p.ref_kind == InstanceRefKind::ConstantEntity)
                 ? '#'
                 : '@';
      // The two tests split the four reference kinds differently: '#' or '@' tells entity from
      // value, while a number or a name tells instance from constant. An entity instance 12
      // becomes #12.
      if (p.ref_kind == InstanceRefKind::EntityInstance ||
          p.ref_kind == InstanceRefKind::ValueInstance) {
        out += std::to_string(p.value.number);
      } else {
        out += p.text();
      }
      break;
    case ParameterKind::NotProvided: out += '$'; break;
    case ParameterKind::Omitted: out += '*'; break;
  }
}

// At most kMaxDiagnosticText bytes, never ending inside a character.
std::string clipped(std::string s) {
  if (s.size() <= kMaxDiagnosticText) return s;
  // UTF-8 continuation bytes have 10 as their top two bits. While the first byte to be cut is one
  // of these, the cut moves back, so a character straddling the limit is dropped whole. Reading
  // s[end] is in range because the size is above the limit here.
  std::size_t end = kMaxDiagnosticText;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

// ---- filing ---------------------------------------------------------------

template <class H>
using ReadResult = e::ReadResult<H>;

template <class H>
void insert(EntityTables& tables, std::uint64_t id, H holder) {
  // The holder type selects the table. A later instance with the same id replaces the earlier
  // entry in that table and leaves the other tables as they were.
  tables.table<H>().insert_or_assign(id, std::move(holder));
}

template <class H>
Status file(EntityTables& tables, std::uint64_t id, ReadResult<H> read) {
  // On a failed read the table is not touched, so an earlier entry under this id stays.
  if (!read) return base::Err(std::move(read).error());
  insert(tables, id, std::move(read).value());
  return {};
}

// Borrowed view of one simple record, built for the length of a handler call. The keyword and
// parameter belong to the StepInstance, so a handler must not keep a Record after it returns.
struct Record {
  std::uint64_t id;
  std::string_view keyword;
  const StepParameter& parameter;
};

using Handler = Status (*)(LoadedStepModel&, const Record&);

// The record entry: the keyword must be the holder's entity name.
template <class H>
Status by_record(LoadedStepModel& m, const Record& r) {
  return file(m, r.id, e::read_record<H>(r.keyword, r.parameter));
}
// The parameter entry: the keyword was matched here.
template <class H>
Status by_parameter(LoadedStepModel& m, const Record& r) {
  // Skipping the keyword check lets one holder serve several entity names: FACE_OUTER_BOUND is
  // filed as a FaceBoundHolder and ADVANCED_FACE as a FaceSurfaceHolder. With by_record such a
  // keyword would not match the holder's own name.
  return file(m, r.id, e::read_parameter<H>(r.parameter));
}

// The three surface-curve keywords have the same parameters and share one holder, so the kind
// cannot be read from the record. It comes from the template argument that simple_handlers() pairs
// with the keyword.
template <e::SurfaceCurveEntityKind K>
Status surface_curve(LoadedStepModel& m, const Record& r) {
  auto params = e::read_surface_curve_params(r.parameter);
  if (!params) return base::Err(std::move(params).error());
  e::SurfaceCurveParams p = std::move(params).value();
  e::SurfaceCurveHolder h;
  h.name = std::move(p.name);
  h.curve_3d = std::move(p.curve_3d);
  h.associated_geometry = std::move(p.associated_geometry);
  h.master_representation = p.master_representation;
  h.kind = K;
  insert(m, r.id, std::move(h));
  return {};
}

Status open_shell(LoadedStepModel& m, const Record& r) {
  // Open and closed shells share ShellHolder and its table, so this set is what tells them apart.
  // The id goes in before the read and stays there when the read fails.
  m.open_shell_ids.insert(r.id);
  return by_parameter<e::ShellHolder>(m, r);
}

// Reads field `index` of a hand-read record into `out`.
template <class F>
Status field(const StepParameter& list, std::size_t index, F& out) {
  // The index is not checked here: callers must have established that the parameter is a list with
  // more than `index` items. `error` is dereferenced only when read_into returns false.
  std::optional<ReadError> error;
  if (!e::reading_detail::read_into(out, list.list()[index], error)) {
    return base::Err(std::move(*error));
  }
  return {};
}

// Returns the error from the enclosing function, which must itself return Status. The loop wrapper
// makes the macro a single statement, so it can stand under an if without braces. Since handlers
// insert their holder last, an early return files nothing.
#define VANTOREL_TRY_STATUS(expr)          \
  do {                                     \
    if (auto s_ = (expr); !s_) return s_;  \
  } while (false)

// ORIENTED_EDGE (5), ORIENTED_FACE and the oriented shells (4): label first,
// the element second to last, the orientation last; derived ones unread.
template <class H, std::size_t kCount, auto kElement>
Status oriented(LoadedStepModel& m, const Record& r) {
  // The exact count is what makes the index arithmetic below valid. With 5 items the element is at
  // index 3 and the orientation at 4; with 4 items they are at 2 and 3.
  if (r.parameter.kind != ParameterKind::List || r.parameter.count != kCount) {
    record_skipped_entity(m, r.keyword, r.id, kCount == 5 ? "a list of 5" : "a list of 4",
                          r.parameter);
    return {};
  }
  H h;
  VANTOREL_TRY_STATUS(field(r.parameter, 0, h.name));
  VANTOREL_TRY_STATUS(field(r.parameter, kCount - 2, h.*kElement));
  VANTOREL_TRY_STATUS(field(r.parameter, kCount - 1, h.orientation));
  insert(m, r.id, std::move(h));
  return {};
}

Status manifold_solid_brep(LoadedStepModel& m, const Record& r) {
  // The shape is checked before any field is read because field() indexes the list directly. A
  // mismatch is tallied here and counts as handled.
  if (r.parameter.kind != ParameterKind::List || r.parameter.count != 2) {
    record_skipped_entity(m, r.keyword, r.id, "a list of 2", r.parameter);
    return {};
  }
  e::ManifoldSolidBrepHolder h;
  VANTOREL_TRY_STATUS(field(r.parameter, 0, h.name));
  VANTOREL_TRY_STATUS(field(r.parameter, 1, h.outer));
  insert(m, r.id, std::move(h));
  return {};
}

// The context is kept as a reference when one is written; any other
// parameter there is kept in place as a DUMMY that renders it.
Status definitional_representation(LoadedStepModel& m, const Record& r) {
  if (r.parameter.kind != ParameterKind::List || r.parameter.count != 3) {
    record_skipped_entity(m, r.keyword, r.id, "a list of 3", r.parameter);
    return {};
  }
  e::DefinitionalRepresentationHolder h;
  VANTOREL_TRY_STATUS(field(r.parameter, 0, h.name));
  VANTOREL_TRY_STATUS(field(r.parameter, 1, h.items));
  const StepParameter& context = r.parameter.list()[2];
  if (context.kind == ParameterKind::Reference) {
    h.context_of_items = e::RefOr<e::DummyHolder>::ref(context.instance_ref());
  } else {
    // Rendering may clip a long parameter, so the text kept here serves as a description and
    // cannot be relied on to rebuild the original value.
    h.context_of_items =
        e::RefOr<e::DummyHolder>::inline_value(e::DummyHolder{render_parameter(context), true});
  }
  insert(m, r.id, std::move(h));
  return {};
}

Status formation_with_source(LoadedStepModel& m, const Record& r) {
  // Items after the third are accepted and not read, so the specified source does not reach the
  // holder. The result goes into the same table as a plain PRODUCT_DEFINITION_FORMATION.
  if (r.parameter.kind != ParameterKind::List || r.parameter.count < 3) {
    record_skipped_entity(m, r.keyword, r.id, "a list of 3 or more", r.parameter);
    return {};
  }
  e::ProductDefinitionFormationHolder h;
  VANTOREL_TRY_STATUS(field(r.parameter, 0, h.id));
  VANTOREL_TRY_STATUS(field(r.parameter, 1, h.description));
  VANTOREL_TRY_STATUS(field(r.parameter, 2, h.of_product));
  insert(m, r.id, std::move(h));
  return {};
}

Status faceted(LoadedStepModel& m, const Record& r) {
  // read_label_and_references does the filing itself and reports refusal with a bare false, so the
  // reason is put into words here. The message covers all three keywords: FACE and POLY_LOOP need
  // a list of references, FACETED_BREP a single shell.
  if (!read_label_and_references(m, r.id, r.keyword, r.parameter)) {
    record_skipped_entity(m, r.keyword, r.id, "a label and one reference or list of references",
                          r.parameter);
  }
  return {};
}

// Every entity reference in a parameter, nested lists and typed values searched.
void collect_references(const StepParameter& p, std::vector<std::uint64_t>& out) {
  // Walks depth first, so ids come out in written order and repeats are kept: (#3,(#5,#3)) gives
  // 3, 5, 3. Constants and value instances are passed over.
  if (p.kind == ParameterKind::Reference && p.ref_kind == InstanceRefKind::EntityInstance) {
    out.push_back(p.value.number);
  } else if (p.kind == ParameterKind::List) {
    for (const StepParameter& item : p.list()) collect_references(item, out);
  } else if (p.kind == ParameterKind::Typed) {
    collect_references(p.inner(), out);
  }
}

Status invisibility(LoadedStepModel& m, const Record& r) {
  std::vector<std::uint64_t> ids;
  collect_references(r.parameter, ids);
  // One list is appended for each instance, even an empty one, and the instance's own id is not
  // kept.
  m.invisibility_lists.push_back(std::move(ids));
  return {};
}

Status layer_assignment(LoadedStepModel& m, const Record& r) {
  // A record of any other shape leaves no entry, and no failure is tallied. The assigned items are
  // the third parameter; the first two are not read.
  if (r.parameter.kind == ParameterKind::List && r.parameter.count == 3) {
    std::vector<std::uint64_t> ids;
    collect_references(r.parameter.list()[2], ids);
    m.layer_assignments.insert_or_assign(r.id, std::move(ids));
  }
  return {};
}

Status styled_item(LoadedStepModel& m, const Record& r) {
  // Accepting more than three items lets OVER_RIDING_STYLED_ITEM, which adds a parameter at the
  // end, share this handler.
  if (r.parameter.kind == ParameterKind::List && r.parameter.count >= 3) {
    std::vector<std::uint64_t> ids;
    collect_references(r.parameter.list()[2], ids);
    // One styled item maps to one target, so the first reference found is taken. Without a
    // reference there is no entry, and the emptiness test is also what makes front() valid.
    if (!ids.empty()) m.styled_items.insert_or_assign(r.id, ids.front());
  }
  return {};
}

// ---- pass A: side tables --------------------------------------------------

bool is_entity_reference(const StepParameter& p) {
  return p.kind == ParameterKind::Reference && p.ref_kind == InstanceRefKind::EntityInstance;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds just the ASCII letters, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Base units per unit of an SI prefix written in upper case.
std::optional<double> si_prefix_factor(std::string_view prefix) {
  static constexpr std::pair<std::string_view, double> kPrefixes[] = {
      {"EXA", 1e18},  {"PETA", 1e15},  {"TERA", 1e12},  {"GIGA", 1e9},
      {"MEGA", 1e6},  {"KILO", 1e3},   {"HECTO", 100},  {"DECA", 10},
      {"DECI", 0.1},  {"CENTI", 0.01}, {"MILLI", 0.001}, {"MICRO", 1e-6},
      {"NANO", 1e-9}, {"PICO", 1e-12}, {"FEMTO", 1e-15}, {"ATTO", 1e-18},
  };
  for (const auto& [name, factor] : kPrefixes) {
    // The match is exact, which is why gather_si_unit converts the prefix to upper case before
    // calling.
    if (name == prefix) return factor;
  }
  return std::nullopt;
}

// A number, typed values unwrapped at any depth, an integer read as a real.
std::optional<double> measure_value(const StepParameter& p) {
  // A typed value such as LENGTH_MEASURE(25.4) is followed inward to 25.4. The type name is not
  // looked at, and an innermost value that is not a number gives nullopt.
  const StepParameter* q = &p;
  while (q->kind == ParameterKind::Typed) q = &q->inner();
  if (q->kind == ParameterKind::Real) return q->value.real;
  if (q->kind == ParameterKind::Integer) return static_cast<double>(q->value.integer);
  return std::nullopt;
}

bool has_part(std::span<const PartialRecord> parts, std::string_view keyword) {
  for (const PartialRecord& p : parts) {
    if (p.keyword == keyword) return true;
  }
  return false;
}

// The loop does not return as soon as it sees a shape part, because a later part can still veto
// the instance. ADVANCED_BREP_SHAPE_REPRESENTATION alone counts; joined with DRAUGHTING_MODEL in
// either order it does not.
bool counts_as_shape_representation(std::span<const PartialRecord> parts) {
  bool shape = false;
  for (const PartialRecord& p : parts) {
    const std::string_view k = p.keyword;
    if (k == "DRAUGHTING_MODEL" || k.starts_with("PRESENTATION_") ||
        k.find("_PRESENTATION_") != std::string_view::npos) {
      return false;
    }
    shape = shape || k.ends_with("SHAPE_REPRESENTATION");
  }
  return shape;
}

void gather_representation(LoadedStepModel& m, std::uint64_t id,
                           std::span<const PartialRecord> parts, const StepParameter& p) {
  // Expects name, items and context. Shorter records whose keyword also ends in REPRESENTATION,
  // such as SHAPE_DEFINITION_REPRESENTATION with its two attributes, are turned away here.
  if (p.kind != ParameterKind::List || p.count != 3) return;
  const auto items = p.list();
  if (items[1].kind != ParameterKind::List || !is_entity_reference(items[2])) return;
  RepresentationEntry entry;
  entry.items.reserve(items[1].count);
  for (const StepParameter& item : items[1].list()) {
    // Items that are not entity references are dropped one by one, so the stored list can be
    // shorter than the written one, while the representation itself is kept.
    if (is_entity_reference(item)) entry.items.push_back(item.value.number);
  }
  entry.context = items[2].value.number;
  m.representations.insert_or_assign(id, std::move(entry));
  // Reached only after the entry is stored, so an id added to this set here also has an entry in
  // `representations`.
  if (counts_as_shape_representation(parts)) m.shape_representation_ids.insert(id);
}

// SI_UNIT(prefix, name): METRE gives a length unit, RADIAN a plane-angle
// unit; any other name, or a prefix that is not one, gives nothing.
void gather_si_unit(LoadedStepModel& m, std::uint64_t id, StepParameterList items) {
  // The caller guarantees two items, the prefix first and the name second.
  if (items[1].kind != ParameterKind::Enumeration) return;
  const std::string_view name = trim_enumeration_dots(items[1].text());
  // The name decides the table, not the LENGTH_UNIT or PLANE_ANGLE_UNIT part beside it. A
  // steradian therefore ends up in neither table.
  auto* table = equals_ignoring_case(name, "metre")    ? &m.units
                : equals_ignoring_case(name, "radian") ? &m.plane_angle_units
                                                       : nullptr;
  if (table == nullptr) return;
  double factor = 1.0;
  const StepParameter& prefix = items[0];
  if (prefix.kind == ParameterKind::Enumeration) {
    // .MILLI. and milli both become MILLI and give 0.001. An unwritten prefix, $ or *, leaves the
    // factor at 1. An unknown prefix drops the unit, so that a wrong scale is not mistaken for the
    // base unit.
    std::string upper(trim_enumeration_dots(prefix.text()));
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto f = si_prefix_factor(upper);
    if (!f) return;
    factor = *f;
  } else if (prefix.kind != ParameterKind::NotProvided && prefix.kind != ParameterKind::Omitted) {
    return;
  }
  table->insert_or_assign(id, UnitDefinition{UnitDefinition::Si{factor}});
}

// Runs over each part of an instance, simple or complex, and stores ids without looking them up.
// Entries may therefore refer to instances that come later in the file; the links are followed
// when a scale is asked for.
void gather_side_tables(LoadedStepModel& m, const StepInstance& instance) {
  const std::span<const PartialRecord> parts = instance.records;
  const std::uint64_t id = instance.id;
  for (const PartialRecord& record : parts) {
    const std::string_view k = record.keyword;
    const StepParameter& p = *record.parameter;
    // The suffix test catches the whole family of representation keywords at once.
    // DEFINITIONAL_REPRESENTATION is excluded and goes through its own handler instead.
    if (k.ends_with("REPRESENTATION") && k != "DEFINITIONAL_REPRESENTATION") {
      gather_representation(m, id, parts, p);
      continue;
    }
    if (p.kind != ParameterKind::List) continue;
    const auto items = p.list();
    if (k == "SI_UNIT" && items.size() == 2) {
      gather_si_unit(m, id, items);
    } else if (k == "CONVERSION_BASED_UNIT" && items.size() == 2) {
      // Items are the unit's name and its measure; without an entity reference to a measure the
      // unit could not be sized, so it is left out.
      if (!is_entity_reference(items[1])) continue;
      const UnitDefinition unit{UnitDefinition::ConversionBased{items[1].value.number}};
      // The conversion part does not say what it measures; a sibling part does. With neither
      // sibling present, nothing is stored. LENGTH_UNIT is tested first and wins if both are
      // there.
      if (has_part(parts, "LENGTH_UNIT")) {
        m.units.insert_or_assign(id, unit);
      } else if (has_part(parts, "PLANE_ANGLE_UNIT")) {
        m.plane_angle_units.insert_or_assign(id, unit);
      }
    } else if ((k == "MEASURE_WITH_UNIT" || k == "LENGTH_MEASURE_WITH_UNIT" ||
                k == "PLANE_ANGLE_MEASURE_WITH_UNIT") &&
               items.size() == 2) {
      const auto value = measure_value(items[0]);
      // Both halves are required: the number and the unit it counts. For LENGTH_MEASURE(25.4) with
      // #1 the entry holds 25.4 and 1. The sign and size are not judged here but when the scale is
      // computed.
      if (value && is_entity_reference(items[1])) {
        m.measures.insert_or_assign(id, MeasureEntry{*value, items[1].value.number});
      }
    } else if (k == "GLOBAL_UNIT_ASSIGNED_CONTEXT" && items.size() == 1) {
      std::vector<std::uint64_t> ids;
      // The ids keep their written order, which context_length_scale and context_plane_angle_scale
      // depend on to pick the first unit that resolves.
      collect_references(items[0], ids);
      m.context_units.insert_or_assign(id, std::move(ids));
    } else if (k == "MAPPED_ITEM" && items.size() == 3) {
      // The first item, the label, is not used. Both references must be present, since half a
      // mapping is not stored.
      if (is_entity_reference(items[1]) && is_entity_reference(items[2])) {
        m.mapped_items.insert_or_assign(
            id, MappedItemEntry{items[1].value.number, items[2].value.number});
      }
    } else if (k == "REPRESENTATION_MAP" && items.size() == 2) {
      if (is_entity_reference(items[0]) && is_entity_reference(items[1])) {
        m.representation_maps.insert_or_assign(
            id, RepresentationMapEntry{items[0].value.number, items[1].value.number});
      }
    }
  }
}

const std::unordered_map<std::string_view, Handler>& simple_handlers() {
  using K = e::SurfaceCurveEntityKind;
  // Built once, on the first call, and shared afterwards. The keys are views of string literals,
  // so they stay valid for the whole run. An entry belongs under by_record only if its keyword is
  // the holder's own entity name; an alias needs by_parameter or a handler of its own.
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"CARTESIAN_POINT", by_record<e::CartesianPointHolder>},
      {"DIRECTION", by_record<e::DirectionHolder>},
      {"VECTOR", by_record<e::VectorHolder>},
      {"PLACEMENT", by_record<e::PlacementHolder>},
      {"AXIS1_PLACEMENT", by_parameter<e::Axis1PlacementHolder>},
      {"AXIS2_PLACEMENT_2D", by_parameter<e::Axis2Placement2dHolder>},
      {"AXIS2_PLACEMENT_3D", by_parameter<e::Axis2Placement3dHolder>},
      {"LINE", by_parameter<e::LineHolder>},
      {"POLYLINE", by_record<e::PolylineHolder>},
      {"B_SPLINE_CURVE_WITH_KNOTS", by_parameter<e::BsplineCurveWithKnotsHolder>},
      {"BEZIER_CURVE", by_record<e::BezierCurveHolder>},
      {"QUASI_UNIFORM_CURVE", by_record<e::QuasiUniformCurveHolder>},
      {"UNIFORM_CURVE", by_record<e::UniformCurveHolder>},
      {"CIRCLE", by_record<e::CircleHolder>},
      {"ELLIPSE", by_record<e::EllipseHolder>},
      {"HYPERBOLA", by_record<e::HyperbolaHolder>},
      {"PARABOLA", by_record<e::ParabolaHolder>},
      {"PCURVE", by_record<e::PcurveHolder>},
      {"SURFACE_CURVE", surface_curve<K::Surface>},
      {"SEAM_CURVE", surface_curve<K::Seam>},
      {"INTERSECTION_CURVE", surface_curve<K::Intersection>},
      {"GEOMETRIC_CURVE_SET", by_parameter<e::GeometricCurveSetHolder>},
      {"DEFINITIONAL_REPRESENTATION", definitional_representation},
      {"PLANE", by_record<e::PlaneHolder>},
      {"SPHERICAL_SURFACE", by_record<e::SphericalSurfaceHolder>},
      {"CYLINDRICAL_SURFACE", by_record<e::CylindricalSurfaceHolder>},
      {"TOROIDAL_SURFACE", by_record<e::ToroidalSurfaceHolder>},
      {"DEGENERATE_TOROIDAL_SURFACE", by_record<e::DegenerateToroidalSurfaceHolder>},
      {"CONICAL_SURFACE", by_record<e::ConicalSurfaceHolder>},
      {"B_SPLINE_SURFACE_WITH_KNOTS", by_parameter<e::BsplineSurfaceWithKnotsHolder>},
      {"UNIFORM_SURFACE", by_record<e::UniformSurfaceHolder>},
      {"QUASI_UNIFORM_SURFACE", by_record<e::QuasiUniformSurfaceHolder>},
      {"BEZIER_SURFACE", by_record<e::BezierSurfaceHolder>},
      {"SURFACE_OF_LINEAR_EXTRUSION", by_record<e::SurfaceOfLinearExtrusionHolder>},
      {"SURFACE_OF_REVOLUTION", by_record<e::SurfaceOfRevolutionHolder>},
      {"OFFSET_SURFACE", by_record<e::OffsetSurfaceHolder>},
      {"VERTEX_POINT", by_record<e::VertexPointHolder>},
      {"EDGE_CURVE", by_record<e::EdgeCurveHolder>},
      {"EDGE_LOOP", by_record<e::EdgeLoopHolder>},
      {"VERTEX_LOOP", by_record<e::VertexLoopHolder>},
      {"FACE_BOUND", by_record<e::FaceBoundHolder>},
      {"FACE_OUTER_BOUND", by_parameter<e::FaceBoundHolder>},
      {"FACE_SURFACE", by_record<e::FaceSurfaceHolder>},
      {"ADVANCED_FACE", by_parameter<e::FaceSurfaceHolder>},
      {"OPEN_SHELL", open_shell},
      {"CLOSED_SHELL", by_parameter<e::ShellHolder>},
      {"ORIENTED_EDGE", oriented<e::OrientedEdgeHolder, 5, &e::OrientedEdgeHolder::edge_element>},
      {"ORIENTED_FACE", oriented<e::OrientedFaceHolder, 4, &e::OrientedFaceHolder::face_element>},
      {"ORIENTED_OPEN_SHELL",
       oriented<e::OrientedShellHolder, 4, &e::OrientedShellHolder::shell_element>},
      {"ORIENTED_CLOSED_SHELL",
       oriented<e::OrientedShellHolder, 4, &e::OrientedShellHolder::shell_element>},
      {"SHELL_BASED_SURFACE_MODEL", by_parameter<e::ShellBasedSurfaceModelHolder>},
      {"BREP_WITH_VOIDS", by_parameter<e::ManifoldSolidBrepHolder>},
      {"MANIFOLD_SOLID_BREP", manifold_solid_brep},
      {"FACETED_BREP", faceted},
      {"FACE", faceted},
      {"POLY_LOOP", faceted},
      {"APPLICATION_CONTEXT", by_parameter<e::ApplicationContextHolder>},
      {"PRODUCT_CONTEXT", by_parameter<e::ProductContextHolder>},
      {"PRODUCT", by_parameter<e::ProductHolder>},
      {"PRODUCT_DEFINITION_FORMATION", by_parameter<e::ProductDefinitionFormationHolder>},
      {"PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE", formation_with_source},
      {"PRODUCT_DEFINITION_CONTEXT", by_parameter<e::ProductDefinitionContextHolder>},
      {"PRODUCT_DEFINITION", by_parameter<e::ProductDefinitionHolder>},
      {"PRODUCT_DEFINITION_SHAPE", by_parameter<e::ProductDefinitionShapeHolder>},
      {"SHAPE_DEFINITION_REPRESENTATION", by_parameter<e::ShapeDefinitionRepresentationHolder>},
      {"SHAPE_REPRESENTATION", by_parameter<e::ShapeRepresentationHolder>},
      {"ADVANCED_BREP_SHAPE_REPRESENTATION", by_parameter<e::ShapeRepresentationHolder>},
      {"SHAPE_REPRESENTATION_RELATIONSHIP",
       by_parameter<e::ShapeRepresentationRelationshipHolder>},
      {"CONTEXT_DEPENDENT_SHAPE_REPRESENTATION",
       by_parameter<e::ContextDependentShapeRepresentationHolder>},
      {"NEXT_ASSEMBLY_USAGE_OCCURRENCE", by_parameter<e::NextAssemblyUsageOccurrenceHolder>},
      {"ITEM_DEFINED_TRANSFORMATION", by_parameter<e::ItemDefinedTransformationHolder>},
      {"INVISIBILITY", invisibility},
      {"PRESENTATION_LAYER_ASSIGNMENT", layer_assignment},
      {"STYLED_ITEM", styled_item},
      {"OVER_RIDING_STYLED_ITEM", styled_item},
  };
  return handlers;
}

// ---- complex instances ----------------------------------------------------

using Parts = std::span<const PartialRecord>;

// Order counts as well as content: the same parts written in another order do not match, and the
// instance ends up among the unsupported ones.
bool keywords_are(Parts parts, std::span<const std::string_view> names) {
  if (parts.size() != names.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (parts[i].keyword != names[i]) return false;
  }
  return true;
}

// Returns the first part with that keyword, pointing into the instance's own records, or null if
// there is none. file_rational can dereference the result because the form has already matched.
const PartialRecord* part(Parts parts, std::string_view keyword) {
  for (const PartialRecord& p : parts) {
    if (p.keyword == keyword) return &p;
  }
  return nullptr;
}

// The seven-part rational B-spline forms, parts in the order required.
struct RationalForm {
  std::array<std::string_view, 7> parts;
  bool surface;
  std::size_t kind;          // alternative of the non-rational select
  std::string_view knotted;  // the part that adds the knot attributes, or empty
  bool label_first_only;     // only the label part's first parameter is used
};

// The eight part lists all differ, so at most one form fits an instance and the row order does not
// matter. `kind` must follow the order of alternatives in the matching select, and that order
// differs: uniform is 3 for curves but 1 for surfaces. A wrong number would read the attributes as
// another B-spline type.
constexpr std::array<RationalForm, 8> kRationalForms = {{
    {{"BEZIER_CURVE", "BOUNDED_CURVE", "B_SPLINE_CURVE", "CURVE", "GEOMETRIC_REPRESENTATION_ITEM",
      "RATIONAL_B_SPLINE_CURVE", "REPRESENTATION_ITEM"},
     false, 1, "", false},
    {{"BOUNDED_CURVE", "B_SPLINE_CURVE", "B_SPLINE_CURVE_WITH_KNOTS", "CURVE",
      "GEOMETRIC_REPRESENTATION_ITEM", "RATIONAL_B_SPLINE_CURVE", "REPRESENTATION_ITEM"},
     false, 0, "B_SPLINE_CURVE_WITH_KNOTS", false},
    {{"BOUNDED_CURVE", "B_SPLINE_CURVE", "CURVE", "GEOMETRIC_REPRESENTATION_ITEM",
      "QUASI_UNIFORM_CURVE", "RATIONAL_B_SPLINE_CURVE", "REPRESENTATION_ITEM"},
     false, 2, "", true},
    {{"BOUNDED_CURVE", "B_SPLINE_CURVE", "CURVE", "GEOMETRIC_REPRESENTATION_ITEM",
      "RATIONAL_B_SPLINE_CURVE", "REPRESENTATION_ITEM", "UNIFORM_CURVE"},
     false, 3, "", true},
    {{"BEZIER_SURFACE", "BOUNDED_SURFACE", "B_SPLINE_SURFACE", "GEOMETRIC_REPRESENTATION_ITEM",
      "RATIONAL_B_SPLINE_SURFACE", "REPRESENTATION_ITEM", "SURFACE"},
     true, 3, "", false},
    {{"BOUNDED_SURFACE", "B_SPLINE_SURFACE", "B_SPLINE_SURFACE_WITH_KNOTS",
      "GEOMETRIC_REPRESENTATION_ITEM", "RATIONAL_B_SPLINE_SURFACE", "REPRESENTATION_ITEM",
      "SURFACE"},
     true, 0, "B_SPLINE_SURFACE_WITH_KNOTS", false},
    {{"BOUNDED_SURFACE", "B_SPLINE_SURFACE", "GEOMETRIC_REPRESENTATION_ITEM",
      "QUASI_UNIFORM_SURFACE", "RATIONAL_B_SPLINE_SURFACE", "REPRESENTATION_ITEM", "SURFACE"},
     true, 2, "", false},
    {{"BOUNDED_SURFACE", "B_SPLINE_SURFACE", "GEOMETRIC_REPRESENTATION_ITEM",
      "RATIONAL_B_SPLINE_SURFACE", "REPRESENTATION_ITEM", "SURFACE", "UNIFORM_SURFACE"},
     true, 1, "", false},
}};

// Turns the run-time `kind` into a compile-time index by trying I = 0, 1, 2 and so on. For kind 2
// the first two instantiations pass the call on and the third reads the attributes.
template <class Select, std::size_t I = 0>
ReadResult<Select> read_select_kind(std::size_t kind, StepParameterList items) {
  // Ends the recursion: past the last keyword there is no alternative to name. A `kind` outside
  // the select arrives here as an error.
  if constexpr (I == Select::kKeywords.size()) {
    return base::Err(ReadError{"unreachable B-spline kind"});
  } else {
    if (kind != I) return read_select_kind<Select, I + 1>(kind, items);
    using Alt = std::variant_alternative_t<I, decltype(Select::value)>;
    using V = std::remove_cvref_t<decltype(*std::declval<Alt&>())>;
    // V is the plain holder behind the alternative's wrapper. Its attributes are read from the
    // list without a keyword check, as the joined list has no keyword of its own.
    auto v = e::read_attributes<V>(items);
    if (!v) return base::Err(std::move(v).error());
    Select s;
    s.value.template emplace<I>(Alt::of(std::move(v).value()));
    return s;
  }
}

template <class RationalHolder, class Select, class Weights>
Status file_rational(LoadedStepModel& m, std::uint64_t id, const RationalForm& form, Parts parts) {
  const std::string_view base_part = form.surface ? "B_SPLINE_SURFACE" : "B_SPLINE_CURVE";
  const std::string_view rational_part =
      form.surface ? "RATIONAL_B_SPLINE_SURFACE" : "RATIONAL_B_SPLINE_CURVE";
  // These pointers are not tested for null, nor the parameters for being lists: add_complex has
  // already matched the form's part names and called all_lists().
  const PartialRecord* label = part(parts, "REPRESENTATION_ITEM");
  const PartialRecord* base = part(parts, base_part);
  const PartialRecord* rational = part(parts, rational_part);
  const PartialRecord* knots = form.knotted.empty() ? nullptr : part(parts, form.knotted);
  // A complex instance spreads its attributes over its parts, while the reader expects one list as
  // a simple record would have. They are joined in the order label, base, knots. For a curve with
  // knots that is 1 + 5 + 3 = 9 items.
  std::vector<StepParameter> joined;
  const auto label_items = label->parameter->list();
  // These forms use the label alone and ignore anything after it, so an empty part must be caught
  // before index 0 is read. The other forms join the whole part and leave a wrong count to the
  // attribute reader.
  if (form.label_first_only) {
    if (label_items.empty()) {
      return base::Err(ReadError{e::messages::wrong_count(0, "REPRESENTATION_ITEM")});
    }
    joined.push_back(label_items[0]);
  } else {
    joined.insert(joined.end(), label_items.begin(), label_items.end());
  }
  const auto base_items = base->parameter->list();
  joined.insert(joined.end(), base_items.begin(), base_items.end());
  if (knots) {
    const auto knot_items = knots->parameter->list();
    joined.insert(joined.end(), knot_items.begin(), knot_items.end());
  }
  if (joined.size() > UINT32_MAX) {
    return base::Err(ReadError{e::messages::wrong_count(joined.size(), RationalHolder::kEntity)});
  }
  // The list passed on is a view of `joined`, so that vector has to stay alive and unchanged until
  // the read is done.
  auto curve = read_select_kind<Select>(
      form.kind, StepParameterList(joined.data(), joined.size(), ListPacking::Nodes));
  if (!curve) return base::Err(std::move(curve).error());
  const auto rational_items = rational->parameter->list();
  // The weights are the first item of the rational part; further items are not read.
  if (rational_items.empty()) {
    return base::Err(ReadError{e::messages::wrong_count(0, RationalHolder::kEntity)});
  }
  auto weights = e::reading_detail::read_field<Weights>(rational_items[0]);
  if (!weights) return base::Err(std::move(weights).error());
  RationalHolder h;
  // The non-rational B-spline is stored inside the rational holder as an inline value, since no
  // instance id of its own exists to refer to. Filing comes after both reads, so a failure in
  // either leaves no partial entry.
  std::get<0>(h.fields()) = e::RefOr<Select>::inline_value(std::move(curve).value());
  h.weights_data = std::move(weights).value();
  insert(m, id, std::move(h));
  return {};
}

constexpr std::array<std::string_view, 3> kRelationshipParts = {
    "REPRESENTATION_RELATIONSHIP", "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION",
    "SHAPE_REPRESENTATION_RELATIONSHIP"};

Status relationship_with_transformation(LoadedStepModel& m, std::uint64_t id, Parts parts) {
  using H = e::ShapeRepresentationRelationshipWithTransformationHolder;
  // Fixed indices work because keywords_are has matched kRelationshipParts in order. The third
  // part contributes nothing and is not read, which is why the caller requires lists only for the
  // first two.
  const StepParameter& relation = *parts[0].parameter;
  const StepParameter& transformation = *parts[1].parameter;
  // These counts guard the direct indexing in field(). Extra items are tolerated, and too few is
  // returned as an error rather than tallied here.
  if (relation.count < 4) return base::Err(ReadError{e::messages::wrong_count(relation.count, H::kEntity)});
  if (transformation.count < 1) {
    return base::Err(ReadError{e::messages::wrong_count(transformation.count, H::kEntity)});
  }
  H h;
  VANTOREL_TRY_STATUS(field(relation, 0, h.name));
  VANTOREL_TRY_STATUS(field(relation, 1, h.description));
  VANTOREL_TRY_STATUS(field(relation, 2, h.rep_1));
  VANTOREL_TRY_STATUS(field(relation, 3, h.rep_2));
  VANTOREL_TRY_STATUS(field(transformation, 0, h.transformation_operator));
  insert(m, id, std::move(h));
  return {};
}

// Keeps an instance without a matching handler or form as text, so its id can still be found. The
// text may be clipped; the flag is true for a simple instance and false for a complex one.
void keep_unsupported(LoadedStepModel& m, const StepInstance& instance) {
  m.unsupported_instances().insert_or_assign(
      instance.id, e::DummyHolder{render_instance(instance), !instance.complex});
}

bool all_lists(Parts parts) {
  for (const PartialRecord& p : parts) {
    if (p.parameter->kind != ParameterKind::List) return false;
  }
  return true;
}

Status add_complex(LoadedStepModel& m, const StepInstance& instance) {
  const Parts parts = instance.records;
  // The name check must come first: it proves there are three parts, and first(2) is undefined on
  // a shorter span.
  if (keywords_are(parts, kRelationshipParts) && all_lists(parts.first(2))) {
    return relationship_with_transformation(m, instance.id, parts);
  }
  // Checked once for all forms, because file_rational calls list() on the parts without looking at
  // their kind.
  if (all_lists(parts)) {
    for (const RationalForm& form : kRationalForms) {
      if (!keywords_are(parts, form.parts)) continue;
      if (form.surface) {
        // Once a form matches, its result is final: a read error goes back to the caller, and the
        // instance is not kept as unsupported.
        return file_rational<e::RationalBsplineSurfaceHolder, e::NonRationalBsplineSurfaceHolder,
                             std::vector<std::vector<double>>>(m, instance.id, form, parts);
      }
      return file_rational<e::RationalBsplineCurveHolder, e::NonRationalBsplineCurveHolder,
                           std::vector<double>>(m, instance.id, form, parts);
    }
  }
  // Also reached by instances with the right part names when a required parameter is not a list.
  keep_unsupported(m, instance);
  return {};
}

}  // namespace

bool read_label_and_references(EntityTables& tables, std::uint64_t id, std::string_view keyword,
                               const StepParameter& parameter) {
  // False means that nothing was filed, in this and each later refusal, because the tables are
  // written only after both items have been accepted.
  if (parameter.kind != ParameterKind::List || parameter.count != 2) return false;
  const auto items = parameter.list();
  // One item that is not an entity reference refuses the whole list; an empty list is accepted.
  // Ids gathered before a refusal sit in the caller's local record and vanish with it.
  auto entity_references = [](const StepParameter& p, std::vector<std::uint64_t>& out) {
    if (p.kind != ParameterKind::List) return false;
    out.reserve(p.count);
    for (const StepParameter& item : p.list()) {
      if (item.kind != ParameterKind::Reference ||
          item.ref_kind != InstanceRefKind::EntityInstance) {
        return false;
      }
      out.push_back(item.value.number);
    }
    return true;
  };
  if (keyword == "FACE") {
    e::FaceRecord face;
    if (!entity_references(items[1], face.bounds)) return false;
    // A label that is not a string does not refuse the face; the name just keeps its default.
    if (items[0].kind == ParameterKind::String) face.name = items[0].text();
    tables.table<e::FaceRecord>().insert_or_assign(id, std::move(face));
    return true;
  }
  if (keyword == "POLY_LOOP") {
    // Unlike the face, a loop does not keep its label, and the label's kind is not checked.
    e::PolyLoopRecord loop;
    if (!entity_references(items[1], loop.polygon)) return false;
    tables.table<e::PolyLoopRecord>().insert_or_assign(id, std::move(loop));
    return true;
  }
  if (keyword == "FACETED_BREP") {
    auto name = e::read_record_label(items[0]);
    if (!name) return false;
    // The shell may be a reference or written inline. The solid goes into the table that
    // MANIFOLD_SOLID_BREP and BREP_WITH_VOIDS fill, so the three are found in one place by id.
    auto outer = e::read_ref_or_inline<e::ShellAnyHolder>(items[1]);
    if (!outer) return false;
    e::ManifoldSolidBrepHolder solid;
    solid.name = std::move(name).value();
    solid.outer = std::move(outer).value();
    tables.table<e::ManifoldSolidBrepHolder>().insert_or_assign(id, std::move(solid));
    return true;
  }
  return false;
}

base::Result<void, ReadError> add_entity_instance(LoadedStepModel& model,
                                                  const StepInstance& instance) {
  // An instance without records is accepted and leaves no trace; the test also makes front() valid
  // further down.
  if (instance.records.empty()) return {};
  // Runs before the split into simple and complex because both can carry side-table data. What it
  // stores remains even when the main read fails afterwards, and unit instances with no handler
  // still get their scale.
  gather_side_tables(model, instance);
  if (instance.complex) return add_complex(model, instance);
  const PartialRecord& record = instance.records.front();
  const auto& handlers = simple_handlers();
  const auto it = handlers.find(record.keyword);
  // A keyword without a handler is not a failure: the instance is kept as text and success is
  // returned.
  if (it == handlers.end()) {
    keep_unsupported(model, instance);
    return {};
  }
  return it->second(model, Record{instance.id, record.keyword, *record.parameter});
}

void add_entity_instances(LoadedStepModel& model, std::span<const StepInstance> instances) {
  for (const StepInstance& instance : instances) {
    auto status = add_entity_instance(model, instance);
    // One bad instance does not stop the rest. The error's message moves into the tally, where it
    // is kept only if it is the first for this type name.
    if (!status) {
      tally_entity_failure(model, instance_type_name(instance), instance.id,
                           std::move(status).error().message);
    }
  }
}

// Turns .MILLI. into MILLI, leaves text without outer dots alone and makes text of nothing but
// dots empty. The result is a view of the same characters, so it must not outlive them.
std::string_view trim_enumeration_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

// Gives the key under which failures are tallied. A simple instance gives its keyword; a complex
// one gives its parts in written order, such as BOUNDED_CURVE+B_SPLINE_CURVE, so another order is
// counted separately.
std::string instance_type_name(const StepInstance& instance) {
  std::string name;
  for (std::size_t i = 0; i < instance.records.size(); ++i) {
    if (i > 0) name += '+';
    name += instance.records[i].keyword;
  }
  return name;
}

// render_into bounds the work and clipped() the length, so a huge list costs little to describe.
std::string render_parameter(const StepParameter& parameter) {
  std::string out;
  render_into(parameter, out);
  return clipped(std::move(out));
}

// A simple instance reads like its record, VERTEX_POINT('',#5); a complex one is set in square
// brackets with commas between the parts. When the text is cut at the limit, the closing bracket
// can be lost.
std::string render_instance(const StepInstance& instance) {
  std::string out;
  if (instance.complex) out += '[';
  for (std::size_t i = 0; i < instance.records.size(); ++i) {
    if (out.size() >= kMaxDiagnosticText) break;
    if (i > 0) out += ", ";
    out += instance.records[i].keyword;
    render_into(*instance.records[i].parameter, out);
  }
  if (instance.complex) out += ']';
  return clipped(std::move(out));
}

}  // namespace vantorel::kernel::io::load
