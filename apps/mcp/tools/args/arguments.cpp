/*
 * Reads the JSON arguments of a tool call into typed structs, or gives back one text that says why
 * they do not fit. The Mapping specialisations describe the fields, aliases and enum words of each
 * struct; read_arguments runs them and has placed_reason put the place of the fault in front of
 * the reason. A second set of tables lists the same fields as plain data, and kReaders ties both
 * to the type's name for callers that know it only at run time. Names, aliases and required fields
 * stand in both sets, so a change to one must be made in the other.
 */
#include "apps/mcp/tools/args/arguments.hpp"

#include <algorithm>

#include "base/json/json.hpp"
#include "base/json/value_path.hpp"

namespace vantorel::base::json {

using namespace vantorel::apps::mcp::tools;

namespace {

// What was found, spelled as the reader's own refusals spell it.
std::string found_text(const Value& v) {
  // Scalars are spelled with their value, containers by their kind alone, so a refusal of a long
  // list does not repeat the list.
  switch (v.kind()) {
    case Value::Kind::kNull: return "null";
    case Value::Kind::kBool: return Unexpected::boolean(v.as_bool()).text();
    case Value::Kind::kNumber: {
      // The order of the tests picks the wording for a number that fits more than one form:
      // unsigned first, then signed, and floating for what neither holds.
      const Number& n = v.as_number();
      if (n.is_u64()) return Unexpected::unsigned_integer(n.u64()).text();
      if (n.is_i64()) return Unexpected::signed_integer(n.i64()).text();
      return Unexpected::floating(n.f64()).text();
    }
    case Value::Kind::kString: return Unexpected::string(v.as_string()).text();
    case Value::Kind::kArray: return "sequence";
    case Value::Kind::kObject: return "map";
  }
  // Reached by a kind the switch does not list; it keeps the function returning a text on every
  // path.
  return "value";
}

// An element of an untagged form read on its own, so that its refusal can
// name where it stands and what fits there: the untagged form's own
// refusal ("data did not match any variant") names neither.
template <class T>
T read_element(Deserializer& d, const std::string& path, std::string (*misfit)(const Value&)) {
  // The element is first taken out of the reader as a plain Value. Reading T straight from the
  // deserializer would use the input up, and nothing would be left to show to misfit.
  Value element;
  Mapping<Value>::read(d, element);
  auto read = from_value<T>(element);
  // refuse must not return, since the next line takes the value without another check. The caller
  // passes the whole path, such as "values.width", and the reader's own reason is dropped in
  // favour of the one misfit gives.
  if (!read) refuse(path + ": " + misfit(element));
  return std::move(read).value();
}

// A list argument read element by element, so that a refusal names the
// argument ("views: ...") or the element at fault ("views[2]: ...").
template <class T>
void read_named_list(Deserializer& d, std::vector<T>& out, std::string_view name,
                     std::string (*misfit)(const Value&)) {
  // The whole list is buffered before anything is checked, so that one that is no list can be
  // described by found_text and each element can be read, and on failure explained, from its own
  // Value.
  Value list;
  Mapping<Value>::read(d, list);
  if (!list.is_array()) {
    // Here the argument as a whole is at fault, so the text names it without an index.
    refuse(std::string(name) + ": invalid type: " + found_text(list) + ", expected a sequence");
  }
  // Must be emptied first: the size of out serves as the index of the element being read, and
  // entries left from before would shift it.
  out.clear();
  for (const Value& element : list.as_array()) {
    auto read = from_value<T>(element);
    // Elements read so far have all been pushed, so out.size() is the position of this one,
    // counted from 0. With two good views and a bad third the text starts "views[2]: ". The first
    // bad element ends the reading.
    if (!read) refuse(std::string(name) + "[" + std::to_string(out.size()) + "]: " + misfit(element));
    out.push_back(std::move(read).value());
  }
}

std::string expression_misfit(const Value& v) {
  // One text covers both forms of an Expr. It is used when neither the number nor the text form
  // fits, as for true, null or a list, and so names what was found and both forms that would do.
  return "invalid type: " + found_text(v) + ", expected a number or an expression text (e.g. 80 or \"width/2\")";
}

}  // namespace

// Pattern of the records below: each field call ties a JSON name to a struct member, says whether
// it may be left out and lists other accepted spellings. Here everything may be left out, so an
// empty object reads.
template <>
struct Mapping<OperationStatusArgs> : RecordMapping<OperationStatusArgs> {
  // The record is a function-local static: it is built on the first call, once even when threads
  // race for it, and the returned reference stays valid for the rest of the program. Being built
  // on demand, it does not depend on the initialisation order of other source files.
  static const Record<OperationStatusArgs>& record() {
    static const auto r = Record<OperationStatusArgs>("OperationStatusArgs")
        .field("operation_id", &OperationStatusArgs::operation_id, kDefault, {"operationId"})
        .field("request_id", &OperationStatusArgs::request_id, kDefault, {"requestId"})
        .field("wait_seconds", &OperationStatusArgs::wait_seconds, kDefault, {"waitSeconds"})
        .field("cancel", &OperationStatusArgs::cancel, kDefault);
    return r;
  }
};

// A call without path is refused here, before any file is looked for; request_id may be missing.
template <>
struct Mapping<OpenStepFileArgs> : RecordMapping<OpenStepFileArgs> {
  static const Record<OpenStepFileArgs>& record() {
    static const auto r = Record<OpenStepFileArgs>("OpenStepFileArgs")
        .field("path", &OpenStepFileArgs::path, kRequired)
        .field("request_id", &OpenStepFileArgs::request_id, kDefault, {"requestId"});
    return r;
  }
};

// A record of one field, for calls that need nothing but the model. Its name is also the key of
// its row in kReaders, where the refusal code looks it up.
template <>
struct Mapping<ModelIdArgs> : RecordMapping<ModelIdArgs> {
  static const Record<ModelIdArgs>& record() {
    static const auto r = Record<ModelIdArgs>("ModelIdArgs")
        .field("model_id", &ModelIdArgs::model_id, kRequired, {"modelId"});
    return r;
  }
};

// Only the model must be given. feature and start have no second spelling, for a one-word name is
// the same in snake and camel case.
template <>
struct Mapping<GetPartArgs> : RecordMapping<GetPartArgs> {
  static const Record<GetPartArgs>& record() {
    static const auto r = Record<GetPartArgs>("GetPartArgs")
        .field("model_id", &GetPartArgs::model_id, kRequired, {"modelId"})
        .field("feature", &GetPartArgs::feature, kDefault)
        .field("start", &GetPartArgs::start, kDefault);
    return r;
  }
};

// The words are compared as they stand here, so another capitalisation needs a row of its own, as
// CurvatureKind and RequiredContinuity have. Adding an enumerator without a row leaves clients no
// way to send it.
template <>
struct Mapping<ViewName> : UnitEnumMapping<ViewName> {
  static const UnitEnum<ViewName>& description() {
    static const UnitEnum<ViewName> e("ViewName", {{"front", ViewName::kFront},
                                      {"back", ViewName::kBack},
                                      {"left", ViewName::kLeft},
                                      {"right", ViewName::kRight},
                                      {"top", ViewName::kTop},
                                      {"bottom", ViewName::kBottom},
                                      {"iso", ViewName::kIso}});
    return e;
  }
};

// The direction must be given and the name may be missing, so {"from": [0, 0, 1]} is a whole view.
// As a record it can also be read from an array, which view_misfit allows for.
template <>
struct Mapping<CustomView> : RecordMapping<CustomView> {
  static const Record<CustomView>& record() {
    static const auto r = Record<CustomView>("CustomView")
        .field("from", &CustomView::from, kRequired)
        .field("name", &CustomView::name, kDefault);
    return r;
  }
};

// A view is sent bare, as a word or a direction, with no tag to tell which. The fitting form is
// found by trying them in the order of the variant: "iso" fits ViewName, {"from": [1, 1, 1]} does
// not and goes on to CustomView.
template <>
struct Mapping<ViewSpec> {
  using Alternatives = std::variant<ViewName, CustomView>;
  // The variants listed must follow the order of Alternatives, because they are matched to its
  // types by position; swapping one list alone would read a word as a direction.
  static const Enum<Alternatives>& description() {
    static const Enum<Alternatives> e("ViewSpec", untagged(), {newtype_variant("named"), newtype_variant("custom")});
    return e;
  }
  // ViewSpec is a plain holder, so reading and writing go straight to the variant inside it and no
  // "value" member appears in the JSON.
  static void read(Deserializer& d, ViewSpec& out) { description().read(d, out.value); }
  static void write(Writer& w, const ViewSpec& v) { description().write(w, v.value); }
};

// Projection words of the 3D view. The projection of a drawing sheet is another enum with words of
// its own, DrawingProjectionArg, though both arguments are called projection.
template <>
struct Mapping<ProjectionArg> : UnitEnumMapping<ProjectionArg> {
  static const UnitEnum<ProjectionArg>& description() {
    static const UnitEnum<ProjectionArg> e("ProjectionArg", {{"ortho", ProjectionArg::kOrtho},
                                      {"persp", ProjectionArg::kPersp}});
    return e;
  }
};

// "environment" is one of the background words and is not to be confused with the separate
// environment argument, which takes the words of the Environment enum.
template <>
struct Mapping<Background> : UnitEnumMapping<Background> {
  static const UnitEnum<Background>& description() {
    static const UnitEnum<Background> e("Background", {{"gradient", Background::kGradient},
                                      {"white", Background::kWhite},
                                      {"transparent", Background::kTransparent},
                                      {"environment", Background::kEnvironment}});
    return e;
  }
};

// "render" names a quality here; the two words are the whole range, so a number or a word such as
// "high" is refused.
template <>
struct Mapping<RenderQuality> : UnitEnumMapping<RenderQuality> {
  static const UnitEnum<RenderQuality>& description() {
    static const UnitEnum<RenderQuality> e("RenderQuality", {{"standard", RenderQuality::kStandard},
                                      {"render", RenderQuality::kRender}});
    return e;
  }
};

// Names of the surroundings that the environment argument of RenderViewsArgs accepts. A new one
// needs its enumerator and a row here.
template <>
struct Mapping<Environment> : UnitEnumMapping<Environment> {
  static const UnitEnum<Environment>& description() {
    static const UnitEnum<Environment> e("Environment", {{"studio", Environment::kStudio},
                                      {"outdoor", Environment::kOutdoor},
                                      {"warehouse", Environment::kWarehouse}});
    return e;
  }
};

// "off" stands beside the three axes as a value of the same argument, so code that switches on
// SectionAxis has to handle a fourth case that is no direction.
template <>
struct Mapping<SectionAxis> : UnitEnumMapping<SectionAxis> {
  static const UnitEnum<SectionAxis>& description() {
    static const UnitEnum<SectionAxis> e("SectionAxis", {{"x", SectionAxis::kX},
                                      {"y", SectionAxis::kY},
                                      {"z", SectionAxis::kZ},
                                      {"off", SectionAxis::kOff}});
    return e;
  }
};

// For example {"axis": "x"} reads, with offset and flip left as none, while the array ["x"] is
// refused because the array form goes by position and lacks two entries.
template <>
struct Mapping<SectionArgs> : RecordMapping<SectionArgs> {
  static const Record<SectionArgs>& record() {
    static const auto r = Record<SectionArgs>("SectionArgs")
        // Optional members without a default: absent from an object they
        // are none, but the array form must hold all three.
        .field("axis", &SectionArgs::axis, kRequired)
        .field("offset", &SectionArgs::offset, kRequired)
        .field("flip", &SectionArgs::flip, kRequired);
    return r;
  }
};

// bodies must be present once isolate is given as an object; to isolate nothing, a client leaves
// out the isolate argument itself.
template <>
struct Mapping<IsolateArgs> : RecordMapping<IsolateArgs> {
  static const Record<IsolateArgs>& record() {
    static const auto r = Record<IsolateArgs>("IsolateArgs")
        .field("bodies", &IsolateArgs::bodies, kRequired);
    return r;
  }
};

namespace {

// A string is a view name, an object or array a direction; the reason of
// the form it takes is the one told.
std::string view_misfit(const Value& v) {
  // Called when the ViewSpec read has failed already. A string can fit only the ViewName form, so
  // reading it as one fails again, and taking error() without a check is right; the same holds for
  // objects and arrays as CustomView. Called with a fitting value, the function would break that
  // rule.
  if (v.is_string()) return from_value<ViewName>(v).error().message;
  if (v.is_object() || v.is_array()) return from_value<CustomView>(v).error().message;
  // Null, numbers and booleans fit neither form, so the text shows an example of each.
  return "invalid type: " + found_text(v) +
         ", expected a view name (e.g. \"iso\") or a direction {\"from\": [x, y, z], \"name\": \"...\"}";
}

}  // namespace

// Replaces the general reading of a vector for this element type. It has to stand before the first
// use that would instantiate the general one, hence its place above RenderViewsArgs.
template <>
struct Mapping<std::vector<ViewSpec>> {
  // The word "views" is fixed here, for a type mapping does not know which field it is read for. A
  // second argument of this type under another name would still be refused as "views".
  static void read(Deserializer& d, std::vector<ViewSpec>& out) { read_named_list(d, out, "views", &view_misfit); }
  // Writing needs no places or names, so the elements are simply passed one by one to their own
  // mapping, which gives a word or a direction as each holds.
  static void write(Writer& w, const std::vector<ViewSpec>& v) {
    w.begin_array();
    for (const ViewSpec& e : v) Mapping<ViewSpec>::write(w, e);
    w.end_array();
  }
};

// No field is required: an empty object is a full call. The order of the fields counts too, since
// a record can be read from an array by position, so a new field belongs at the end.
template <>
struct Mapping<RenderViewsArgs> : RecordMapping<RenderViewsArgs> {
  static const Record<RenderViewsArgs>& record() {
    static const auto r = Record<RenderViewsArgs>("RenderViewsArgs")
        .field("views", &RenderViewsArgs::views, kDefault)
        .field("projection", &RenderViewsArgs::projection, kDefault)
        .field("width", &RenderViewsArgs::width, kDefault)
        .field("height", &RenderViewsArgs::height, kDefault)
        .field("background", &RenderViewsArgs::background, kDefault)
        .field("quality", &RenderViewsArgs::quality, kDefault)
        .field("environment", &RenderViewsArgs::environment, kDefault)
        .field("section", &RenderViewsArgs::section, kDefault)
        .field("include_references", &RenderViewsArgs::include_references, kDefault, {"includeReferences"})
        .field("model_id", &RenderViewsArgs::model_id, kDefault, {"modelId"})
        .field("scene", &RenderViewsArgs::scene, kDefault)
        .field("isolate", &RenderViewsArgs::isolate, kDefault)
        .field("hide", &RenderViewsArgs::hide, kDefault);
    return r;
  }
};

// view and from are both optional and the record does not weigh them against each other: it
// accepts neither, one or both. Which of them wins is a matter for the code that uses the struct.
template <>
struct Mapping<SetViewArgs> : RecordMapping<SetViewArgs> {
  static const Record<SetViewArgs>& record() {
    static const auto r = Record<SetViewArgs>("SetViewArgs")
        .field("view", &SetViewArgs::view, kDefault)
        .field("from", &SetViewArgs::from, kDefault)
        .field("fit", &SetViewArgs::fit, kDefault)
        .field("projection", &SetViewArgs::projection, kDefault)
        .field("section", &SetViewArgs::section, kDefault)
        .field("model_id", &SetViewArgs::model_id, kDefault, {"modelId"});
    return r;
  }
};

// These words carry hyphens, not underscores: "shaded-edges" reads and "shaded_edges" does not.
template <>
struct Mapping<DisplayMode> : UnitEnumMapping<DisplayMode> {
  static const UnitEnum<DisplayMode>& description() {
    static const UnitEnum<DisplayMode> e("DisplayMode", {{"shaded-edges", DisplayMode::kShadedEdges},
                                      {"shaded", DisplayMode::kShaded},
                                      {"wireframe", DisplayMode::kWireframe},
                                      {"hidden-lines", DisplayMode::kHiddenLines},
                                      {"zebra", DisplayMode::kZebra},
                                      {"curvature", DisplayMode::kCurvature}});
    return e;
  }
};

// Ten words lead to five kinds. Two spellings of a kind give the same enumerator, so after reading
// nothing tells whether the client sent "maxAbs" or "max_abs".
template <>
struct Mapping<CurvatureKind> : UnitEnumMapping<CurvatureKind> {
  static const UnitEnum<CurvatureKind>& description() {
    // Each kind also under the spelling assistants use; refusals list
    // every accepted text, the request carries the kind's own word.
    static const UnitEnum<CurvatureKind> e("CurvatureKind", {{"Gaussian", CurvatureKind::kGaussian},
                                      {"gaussian", CurvatureKind::kGaussian},
                                      {"Mean", CurvatureKind::kMean},
                                      {"mean", CurvatureKind::kMean},
                                      {"Max", CurvatureKind::kMax},
                                      {"max", CurvatureKind::kMax},
                                      {"Min", CurvatureKind::kMin},
                                      {"min", CurvatureKind::kMin},
                                      {"maxAbs", CurvatureKind::kMaxAbs},
                                      {"max_abs", CurvatureKind::kMaxAbs}});
    return e;
  }
};

// Words for the direction argument of SetDisplayModeArgs, which is a word here and not a vector as
// the from of a view is.
template <>
struct Mapping<ZebraDirection> : UnitEnumMapping<ZebraDirection> {
  static const UnitEnum<ZebraDirection>& description() {
    static const UnitEnum<ZebraDirection> e("ZebraDirection", {{"vertical", ZebraDirection::kVertical},
                                      {"horizontal", ZebraDirection::kHorizontal}});
    return e;
  }
};

// mode alone is required. The record does not tie the other fields to it: a call may carry kind
// with mode "zebra" and still read, so the code behind it must not take the presence of a field as
// proof of the mode.
template <>
struct Mapping<SetDisplayModeArgs> : RecordMapping<SetDisplayModeArgs> {
  static const Record<SetDisplayModeArgs>& record() {
    static const auto r = Record<SetDisplayModeArgs>("SetDisplayModeArgs")
        .field("mode", &SetDisplayModeArgs::mode, kRequired)
        .field("kind", &SetDisplayModeArgs::kind, kDefault)
        .field("min", &SetDisplayModeArgs::min, kDefault)
        .field("max", &SetDisplayModeArgs::max, kDefault)
        .field("auto_range", &SetDisplayModeArgs::auto_range, kDefault, {"autoRange"})
        .field("stripes", &SetDisplayModeArgs::stripes, kDefault)
        .field("width", &SetDisplayModeArgs::width, kDefault)
        .field("direction", &SetDisplayModeArgs::direction, kDefault)
        .field("invert", &SetDisplayModeArgs::invert, kDefault);
    return r;
  }
};

// The model may be left out, unlike in the calls that change or save one, where model_id is
// required.
template <>
struct Mapping<FitViewArgs> : RecordMapping<FitViewArgs> {
  static const Record<FitViewArgs>& record() {
    static const auto r = Record<FitViewArgs>("FitViewArgs")
        .field("model_id", &FitViewArgs::model_id, kDefault, {"modelId"});
    return r;
  }
};

// One entry of a selection. Model, kind and body are needed for each entry, so a selection may
// span several models; id may be left out.
template <>
struct Mapping<SelectItem> : RecordMapping<SelectItem> {
  static const Record<SelectItem>& record() {
    static const auto r = Record<SelectItem>("SelectItem")
        .field("model_id", &SelectItem::model_id, kRequired, {"modelId"})
        .field("kind", &SelectItem::kind, kRequired)
        .field("body_id", &SelectItem::body_id, kRequired, {"bodyId"})
        .field("id", &SelectItem::id, kDefault);
    return r;
  }
};

// Faults inside an entry come out with their position, as in "items[0].kind: ...", because the row
// for items in kSetSelectionArgsFields is marked composite.
template <>
struct Mapping<SetSelectionArgs> : RecordMapping<SetSelectionArgs> {
  static const Record<SetSelectionArgs>& record() {
    static const auto r = Record<SetSelectionArgs>("SetSelectionArgs")
        .field("items", &SetSelectionArgs::items, kRequired);
    return r;
  }
};

// With its one field optional, an empty object asks for a part without naming it.
template <>
struct Mapping<NewPartArgs> : RecordMapping<NewPartArgs> {
  static const Record<NewPartArgs>& record() {
    static const auto r = Record<NewPartArgs>("NewPartArgs")
        .field("name", &NewPartArgs::name, kDefault);
    return r;
  }
};

// "ops" is accepted for operations. When the client uses it, a refusal starts with "ops" too, as
// the path keeps the client's spelling and names_field knows the alias.
template <>
struct Mapping<ApplyOperationsArgs> : RecordMapping<ApplyOperationsArgs> {
  static const Record<ApplyOperationsArgs>& record() {
    static const auto r = Record<ApplyOperationsArgs>("ApplyOperationsArgs")
        .field("model_id", &ApplyOperationsArgs::model_id, kRequired, {"modelId"})
        .field("operations", &ApplyOperationsArgs::operations, kRequired, {"ops"})
        .field("dry_run", &ApplyOperationsArgs::dry_run, kDefault, {"dryRun"})
        .field("request_id", &ApplyOperationsArgs::request_id, kDefault, {"requestId"});
    return r;
  }
};

// A parameter value is either a number or a text. The number is tried first, so 80 becomes a
// double, while "width/2" and also a quoted "80" stay strings and reach the model as expressions.
template <>
struct Mapping<Expr> {
  using Alternatives = std::variant<double, std::string>;
  // The first variant belongs to double and the second to std::string, by position in
  // Alternatives. The forms have no common JSON kind, so a value fits one of them at most.
  static const Enum<Alternatives>& description() {
    static const Enum<Alternatives> e("Expr", untagged(), {newtype_variant("number"), newtype_variant("expression")});
    return e;
  }
  static void read(Deserializer& d, Expr& out) { description().read(d, out.value); }
  static void write(Writer& w, const Expr& v) { description().write(w, v.value); }
};

// Stands in for the general map reading so that a bad entry is named by its key. Like the list of
// views it must be declared before SetParametersArgs makes use of the type.
template <>
struct Mapping<std::map<std::string, Expr>> {
  static void read(Deserializer& d, std::map<std::string, Expr>& out) {
    // The visitor is handed the entries one at a time. It fills the caller's map through a
    // reference, so the map must outlive the d.map call below, which it does.
    struct V final : Visitor {
      std::map<std::string, Expr>& out;
      explicit V(std::map<std::string, Expr>& o) : out(o) {}
      std::string expecting() const override { return "a map"; }
      void visit_map(MapAccess& m) override {
        // Entries already in the map would otherwise mix with those of the call.
        out.clear();
        std::string key;
        // The key is copied into a string of its own, because the view is lent to the callback and
        // the key is needed again for the path and the insertion.
        while (m.next_key([&](std::string_view k) { key.assign(k); })) {
          Expr value;
          // For {"width": true} the refusal starts "values.width: ". placed_reason then sees the
          // argument's name at the front and adds no second one. The prefix is fixed, so this
          // mapping suits a field called values.
          m.next_value([&](Deserializer& e) { value = read_element<Expr>(e, "values." + key, &expression_misfit); });
          // When a key arrives twice, the later value replaces the earlier.
          out.insert_or_assign(key, std::move(value));
        }
      }
    } v(out);
    d.map(v);
  }
  static void write(Writer& w, const std::map<std::string, Expr>& v) {
    w.begin_object();
    // std::map iterates in key order, so the written object is sorted by parameter name whatever
    // order the client sent.
    for (const auto& [k, e] : v) {
      w.key(k);
      Mapping<Expr>::write(w, e);
    }
    w.end_object();
  }
};

// values must be present, but this record does not look at what is in it: the map mapping above
// checks each entry, and whether a parameter exists is not known here.
template <>
struct Mapping<SetParametersArgs> : RecordMapping<SetParametersArgs> {
  static const Record<SetParametersArgs>& record() {
    static const auto r = Record<SetParametersArgs>("SetParametersArgs")
        .field("model_id", &SetParametersArgs::model_id, kRequired, {"modelId"})
        .field("values", &SetParametersArgs::values, kRequired)
        .field("dry_run", &SetParametersArgs::dry_run, kDefault, {"dryRun"})
        .field("request_id", &SetParametersArgs::request_id, kDefault, {"requestId"});
    return r;
  }
};

// force and request_id may be missing; a plain rebuild needs the model alone.
template <>
struct Mapping<RebuildArgs> : RecordMapping<RebuildArgs> {
  static const Record<RebuildArgs>& record() {
    static const auto r = Record<RebuildArgs>("RebuildArgs")
        .field("model_id", &RebuildArgs::model_id, kRequired, {"modelId"})
        .field("force", &RebuildArgs::force, kDefault)
        .field("request_id", &RebuildArgs::request_id, kDefault, {"requestId"});
    return r;
  }
};

// Unlike ExportModelArgs this has no format field: where to save is all a client can say besides
// the model.
template <>
struct Mapping<SavePartArgs> : RecordMapping<SavePartArgs> {
  static const Record<SavePartArgs>& record() {
    static const auto r = Record<SavePartArgs>("SavePartArgs")
        .field("model_id", &SavePartArgs::model_id, kRequired, {"modelId"})
        .field("path", &SavePartArgs::path, kRequired);
    return r;
  }
};

// "3mf" maps to k3mf, the k prefix being what makes the name legal in C++, where an identifier
// cannot start with a digit.
template <>
struct Mapping<ExportFormat> : UnitEnumMapping<ExportFormat> {
  static const UnitEnum<ExportFormat>& description() {
    static const UnitEnum<ExportFormat> e("ExportFormat", {{"step", ExportFormat::kStep},
                                      {"stl", ExportFormat::kStl},
                                      {"3mf", ExportFormat::k3mf},
                                      {"obj", ExportFormat::kObj},
                                      {"dxf", ExportFormat::kDxf}});
    return e;
  }
};

// sketch has two further spellings. kExportModelArgsFields holds them as one text, "sketchId,
// sketch_id", which names_field takes apart again.
template <>
struct Mapping<ExportModelArgs> : RecordMapping<ExportModelArgs> {
  static const Record<ExportModelArgs>& record() {
    static const auto r = Record<ExportModelArgs>("ExportModelArgs")
        .field("model_id", &ExportModelArgs::model_id, kRequired, {"modelId"})
        .field("path", &ExportModelArgs::path, kRequired)
        .field("format", &ExportModelArgs::format, kDefault)
        .field("sketch", &ExportModelArgs::sketch, kDefault, {"sketchId", "sketch_id"});
    return r;
  }
};

// The field's name carries its unit, g/cm3. The alias "density" is read with the same unit and no
// conversion, so 7.85 means 7.85 g/cm3 under any of the three spellings.
template <>
struct Mapping<MassPropertiesArgs> : RecordMapping<MassPropertiesArgs> {
  static const Record<MassPropertiesArgs>& record() {
    static const auto r = Record<MassPropertiesArgs>("MassPropertiesArgs")
        .field("model_id", &MassPropertiesArgs::model_id, kRequired, {"modelId"})
        .field("body_id", &MassPropertiesArgs::body_id, kDefault, {"bodyId"})
        .field("density_g_cm3", &MassPropertiesArgs::density_g_cm3, kDefault, {"density", "densityGCm3"});
    return r;
  }
};

// Both fields are required: a sketch is named within a model, and there is no default for either.
template <>
struct Mapping<SolveSketchArgs> : RecordMapping<SolveSketchArgs> {
  static const Record<SolveSketchArgs>& record() {
    static const auto r = Record<SolveSketchArgs>("SolveSketchArgs")
        .field("model_id", &SolveSketchArgs::model_id, kRequired, {"modelId"})
        .field("sketch", &SolveSketchArgs::sketch, kRequired);
    return r;
  }
};

// "all" and "full" are separate topics with enumerators of their own, so code that handles one
// does not cover the other. Words of two parts use an underscore, as in "design_check".
template <>
struct Mapping<ReferenceTopic> : UnitEnumMapping<ReferenceTopic> {
  static const UnitEnum<ReferenceTopic>& description() {
    static const UnitEnum<ReferenceTopic> e("ReferenceTopic", {{"all", ReferenceTopic::kAll},
                                      {"full", ReferenceTopic::kFull},
                                      {"overview", ReferenceTopic::kOverview},
                                      {"operations", ReferenceTopic::kOperations},
                                      {"expressions", ReferenceTopic::kExpressions},
                                      {"sketch", ReferenceTopic::kSketch},
                                      {"constraints", ReferenceTopic::kConstraints},
                                      {"features", ReferenceTopic::kFeatures},
                                      {"selectors", ReferenceTopic::kSelectors},
                                      {"examples", ReferenceTopic::kExamples},
                                      {"drawings", ReferenceTopic::kDrawings},
                                      {"assemblies", ReferenceTopic::kAssemblies},
                                      {"references", ReferenceTopic::kReferences},
                                      {"design_check", ReferenceTopic::kDesignCheck},
                                      {"imported", ReferenceTopic::kImported},
                                      {"holes", ReferenceTopic::kHoles},
                                      {"sketch_tools", ReferenceTopic::kSketchTools},
                                      {"materials", ReferenceTopic::kMaterials},
                                      {"surface_analysis", ReferenceTopic::kSurfaceAnalysis}});
    return e;
  }
};

// Without a topic the call still reads; the choice of what to show then lies with the user of the
// struct.
template <>
struct Mapping<ModelingReferenceArgs> : RecordMapping<ModelingReferenceArgs> {
  static const Record<ModelingReferenceArgs>& record() {
    static const auto r = Record<ModelingReferenceArgs>("ModelingReferenceArgs")
        .field("topic", &ModelingReferenceArgs::topic, kDefault);
    return r;
  }
};

// Kinds an entity of a measurement can have. "point" differs from the rest in that EntityArg has a
// point field for its coordinates.
template <>
struct Mapping<EntityKind> : UnitEnumMapping<EntityKind> {
  static const UnitEnum<EntityKind>& description() {
    static const UnitEnum<EntityKind> e("EntityKind", {{"face", EntityKind::kFace},
                                      {"edge", EntityKind::kEdge},
                                      {"body", EntityKind::kBody},
                                      {"point", EntityKind::kPoint}});
    return e;
  }
};

// The order of these fields is relied on elsewhere: read_arguments for MeasureArgs takes entry 3
// of the array form as the point. Moving point or putting a field before it would make that code
// blame the wrong entry.
template <>
struct Mapping<EntityArg> : RecordMapping<EntityArg> {
  static const Record<EntityArg>& record() {
    // Apart from kind everything may be missing, since a face and a free point need different
    // fields. The record does not check that the fields suit the kind.
    static const auto r = Record<EntityArg>("EntityArg")
        .field("kind", &EntityArg::kind, kRequired)
        .field("body_id", &EntityArg::body_id, kDefault, {"bodyId"})
        .field("id", &EntityArg::id, kDefault)
        .field("point", &EntityArg::point, kDefault)
        .field("model_id", &EntityArg::model_id, kDefault, {"modelId"});
    return r;
  }
};

// a and b may each be missing as far as the record goes. Its refusals take a path of their own,
// through the special read_arguments further down, which names the entity and its point.
template <>
struct Mapping<MeasureArgs> : RecordMapping<MeasureArgs> {
  static const Record<MeasureArgs>& record() {
    static const auto r = Record<MeasureArgs>("MeasureArgs")
        .field("model_id", &MeasureArgs::model_id, kDefault, {"modelId"})
        .field("a", &MeasureArgs::a, kDefault)
        .field("b", &MeasureArgs::b, kDefault);
    return r;
  }
};

// The same words as ViewName, but a type of its own: a drawing takes named views and no free
// directions, so its list needs no untagged form.
template <>
struct Mapping<DrawingViewName> : UnitEnumMapping<DrawingViewName> {
  static const UnitEnum<DrawingViewName>& description() {
    static const UnitEnum<DrawingViewName> e("DrawingViewName", {{"front", DrawingViewName::kFront},
                                      {"back", DrawingViewName::kBack},
                                      {"left", DrawingViewName::kLeft},
                                      {"right", DrawingViewName::kRight},
                                      {"top", DrawingViewName::kTop},
                                      {"bottom", DrawingViewName::kBottom},
                                      {"iso", DrawingViewName::kIso}});
    return e;
  }
};

// Sheet names are written with capitals, so "A4" reads and "a4" does not.
template <>
struct Mapping<SheetSizeArg> : UnitEnumMapping<SheetSizeArg> {
  static const UnitEnum<SheetSizeArg>& description() {
    static const UnitEnum<SheetSizeArg> e("SheetSizeArg", {{"A4", SheetSizeArg::kA4},
                                      {"A3", SheetSizeArg::kA3},
                                      {"A2", SheetSizeArg::kA2},
                                      {"A1", SheetSizeArg::kA1},
                                      {"A0", SheetSizeArg::kA0},
                                      {"Letter", SheetSizeArg::kLetter},
                                      {"Tabloid", SheetSizeArg::kTabloid}});
    return e;
  }
};

// The two words give the sheet's orientation apart from its size; a size name does not carry one.
template <>
struct Mapping<SheetOrientationArg> : UnitEnumMapping<SheetOrientationArg> {
  static const UnitEnum<SheetOrientationArg>& description() {
    static const UnitEnum<SheetOrientationArg> e("SheetOrientationArg", {{"landscape", SheetOrientationArg::kLandscape},
                                      {"portrait", SheetOrientationArg::kPortrait}});
    return e;
  }
};

// Written with a hyphen, "first-angle" and "third-angle"; the short words of the 3D projection are
// refused here.
template <>
struct Mapping<DrawingProjectionArg> : UnitEnumMapping<DrawingProjectionArg> {
  static const UnitEnum<DrawingProjectionArg>& description() {
    static const UnitEnum<DrawingProjectionArg> e("DrawingProjectionArg", {{"first-angle", DrawingProjectionArg::kFirstAngle},
                                      {"third-angle", DrawingProjectionArg::kThirdAngle}});
    return e;
  }
};

namespace {

// Reads the value a second time just to get the reason. error() is taken unchecked, which holds
// because read_named_list calls this for an element that has just failed the same read.
std::string drawing_view_misfit(const Value& v) { return from_value<DrawingViewName>(v).error().message; }

}  // namespace

// Gives the views of a drawing the same "views[2]: ..." refusals as those of a render. As a
// separate element type it needs its own specialisation, and with it the name "views" is fixed for
// this type as well.
template <>
struct Mapping<std::vector<DrawingViewName>> {
  static void read(Deserializer& d, std::vector<DrawingViewName>& out) {
    read_named_list(d, out, "views", &drawing_view_misfit);
  }
  static void write(Writer& w, const std::vector<DrawingViewName>& v) {
    w.begin_array();
    for (DrawingViewName e : v) Mapping<DrawingViewName>::write(w, e);
    w.end_array();
  }
};

// The model a drawing is made from goes by source, with "modelId" as its other spelling. All the
// rest may be left out, so a drawing can be asked for by its source alone.
template <>
struct Mapping<NewDrawingArgs> : RecordMapping<NewDrawingArgs> {
  static const Record<NewDrawingArgs>& record() {
    static const auto r = Record<NewDrawingArgs>("NewDrawingArgs")
        .field("source", &NewDrawingArgs::source, kRequired, {"modelId"})
        .field("views", &NewDrawingArgs::views, kDefault)
        .field("sheet_size", &NewDrawingArgs::sheet_size, kDefault)
        .field("orientation", &NewDrawingArgs::orientation, kDefault)
        .field("scale", &NewDrawingArgs::scale, kDefault)
        .field("projection", &NewDrawingArgs::projection, kDefault)
        .field("title_block", &NewDrawingArgs::title_block, kDefault)
        .field("name", &NewDrawingArgs::name, kDefault)
        .field("auto_dimension", &NewDrawingArgs::auto_dimension, kDefault)
        .field("bom_table", &NewDrawingArgs::bom_table, kDefault)
        .field("balloons", &NewDrawingArgs::balloons, kDefault);
    return r;
  }
};

// all_edges is optional and has this one spelling.
template <>
struct Mapping<GetDrawingArgs> : RecordMapping<GetDrawingArgs> {
  static const Record<GetDrawingArgs>& record() {
    static const auto r = Record<GetDrawingArgs>("GetDrawingArgs")
        .field("model_id", &GetDrawingArgs::model_id, kRequired, {"modelId"})
        .field("all_edges", &GetDrawingArgs::all_edges, kDefault);
    return r;
  }
};

// Field for field the same as ApplyOperationsArgs, but a separate struct, so that the operations
// can have the type that suits drawings and refusals are looked up under its own name.
template <>
struct Mapping<ApplyDrawingOperationsArgs> : RecordMapping<ApplyDrawingOperationsArgs> {
  static const Record<ApplyDrawingOperationsArgs>& record() {
    static const auto r = Record<ApplyDrawingOperationsArgs>("ApplyDrawingOperationsArgs")
        .field("model_id", &ApplyDrawingOperationsArgs::model_id, kRequired, {"modelId"})
        .field("operations", &ApplyDrawingOperationsArgs::operations, kRequired, {"ops"})
        .field("dry_run", &ApplyDrawingOperationsArgs::dry_run, kDefault, {"dryRun"})
        .field("request_id", &ApplyDrawingOperationsArgs::request_id, kDefault, {"requestId"});
    return r;
  }
};

// Separate from ExportFormat although "dxf" is in both: a drawing cannot be asked for as "step",
// nor a model as "pdf".
template <>
struct Mapping<DrawingFormatArg> : UnitEnumMapping<DrawingFormatArg> {
  static const UnitEnum<DrawingFormatArg>& description() {
    static const UnitEnum<DrawingFormatArg> e("DrawingFormatArg", {{"pdf", DrawingFormatArg::kPdf},
                                      {"dxf", DrawingFormatArg::kDxf},
                                      {"svg", DrawingFormatArg::kSvg}});
    return e;
  }
};

// path is required even when a format is given; format and sheet may be missing.
template <>
struct Mapping<ExportDrawingArgs> : RecordMapping<ExportDrawingArgs> {
  static const Record<ExportDrawingArgs>& record() {
    static const auto r = Record<ExportDrawingArgs>("ExportDrawingArgs")
        .field("model_id", &ExportDrawingArgs::model_id, kRequired, {"modelId"})
        .field("path", &ExportDrawingArgs::path, kRequired)
        .field("format", &ExportDrawingArgs::format, kDefault)
        .field("sheet", &ExportDrawingArgs::sheet, kDefault);
    return r;
  }
};

// Like NewPartArgs, one optional name and nothing else.
template <>
struct Mapping<NewAssemblyArgs> : RecordMapping<NewAssemblyArgs> {
  static const Record<NewAssemblyArgs>& record() {
    static const auto r = Record<NewAssemblyArgs>("NewAssemblyArgs")
        .field("name", &NewAssemblyArgs::name, kDefault);
    return r;
  }
};

// The third of the three edit calls with model, operations, dry_run and request_id. A field added
// to one of them is not shared by the others and has to be repeated.
template <>
struct Mapping<ApplyAssemblyArgs> : RecordMapping<ApplyAssemblyArgs> {
  static const Record<ApplyAssemblyArgs>& record() {
    static const auto r = Record<ApplyAssemblyArgs>("ApplyAssemblyArgs")
        .field("model_id", &ApplyAssemblyArgs::model_id, kRequired, {"modelId"})
        .field("operations", &ApplyAssemblyArgs::operations, kRequired, {"ops"})
        .field("dry_run", &ApplyAssemblyArgs::dry_run, kDefault, {"dryRun"})
        .field("request_id", &ApplyAssemblyArgs::request_id, kDefault, {"requestId"});
    return r;
  }
};

// "top" here is a kind of parts list, not the view of the same name; the enums are unrelated.
template <>
struct Mapping<BomStructureArg> : UnitEnumMapping<BomStructureArg> {
  static const UnitEnum<BomStructureArg>& description() {
    static const UnitEnum<BomStructureArg> e("BomStructureArg", {{"top", BomStructureArg::kTop},
                                      {"indented", BomStructureArg::kIndented},
                                      {"flat", BomStructureArg::kFlat}});
    return e;
  }
};

// Takes the density under the same three spellings as MassPropertiesArgs, again in g/cm3.
template <>
struct Mapping<BomArgs> : RecordMapping<BomArgs> {
  static const Record<BomArgs>& record() {
    static const auto r = Record<BomArgs>("BomArgs")
        .field("model_id", &BomArgs::model_id, kRequired, {"modelId"})
        .field("density_g_cm3", &BomArgs::density_g_cm3, kDefault, {"density", "densityGCm3"})
        .field("structure", &BomArgs::structure, kDefault);
    return r;
  }
};

// A drag is whole or not there: once drag is given, the component, the grabbed place and the
// target must all be in it.
template <>
struct Mapping<DragArg> : RecordMapping<DragArg> {
  static const Record<DragArg>& record() {
    static const auto r = Record<DragArg>("DragArg")
        .field("component", &DragArg::component, kRequired)
        .field("grab", &DragArg::grab, kRequired)
        .field("target", &DragArg::target, kRequired);
    return r;
  }
};

// drag is optional, so a call with the model alone reads. A fault inside it is placed, as in
// "drag.grab: ...".
template <>
struct Mapping<SolveAssemblyArgs> : RecordMapping<SolveAssemblyArgs> {
  static const Record<SolveAssemblyArgs>& record() {
    static const auto r = Record<SolveAssemblyArgs>("SolveAssemblyArgs")
        .field("model_id", &SolveAssemblyArgs::model_id, kRequired, {"modelId"})
        .field("drag", &SolveAssemblyArgs::drag, kDefault);
    return r;
  }
};

// Both sides of the mate are required, where MeasureArgs lets a and b be missing. The general
// read_arguments serves this type; the special one is for MeasureArgs alone.
template <>
struct Mapping<MateOptionsArgs> : RecordMapping<MateOptionsArgs> {
  static const Record<MateOptionsArgs>& record() {
    static const auto r = Record<MateOptionsArgs>("MateOptionsArgs")
        .field("model_id", &MateOptionsArgs::model_id, kRequired, {"modelId"})
        .field("a", &MateOptionsArgs::a, kRequired)
        .field("b", &MateOptionsArgs::b, kRequired);
    return r;
  }
};

// components narrows the check when given and may be left out.
template <>
struct Mapping<InterferenceArgs> : RecordMapping<InterferenceArgs> {
  static const Record<InterferenceArgs>& record() {
    static const auto r = Record<InterferenceArgs>("InterferenceArgs")
        .field("model_id", &InterferenceArgs::model_id, kRequired, {"modelId"})
        .field("components", &InterferenceArgs::components, kDefault);
    return r;
  }
};

// Printing is split by method, "print_fdm" and "print_sla", so a bare "print" is refused.
// "general" is a word a client can send; leaving the process out is a different case for the code
// that follows.
template <>
struct Mapping<Process> : UnitEnumMapping<Process> {
  static const UnitEnum<Process>& description() {
    static const UnitEnum<Process> e("Process", {{"cnc", Process::kCnc},
                                      {"print_fdm", Process::kPrintFdm},
                                      {"print_sla", Process::kPrintSla},
                                      {"injection", Process::kInjection},
                                      {"sheet_metal", Process::kSheetMetal},
                                      {"general", Process::kGeneral}});
    return e;
  }
};

// params is the one field marked composite in kCheckDesignArgsFields, so faults inside it are
// reported with their path, such as "params.x: ..." for a member x.
template <>
struct Mapping<CheckDesignArgs> : RecordMapping<CheckDesignArgs> {
  static const Record<CheckDesignArgs>& record() {
    static const auto r = Record<CheckDesignArgs>("CheckDesignArgs")
        .field("model_id", &CheckDesignArgs::model_id, kRequired, {"modelId"})
        .field("process", &CheckDesignArgs::process, kDefault)
        .field("params", &CheckDesignArgs::params, kDefault)
        .field("build_direction", &CheckDesignArgs::build_direction, kDefault, {"buildDirection"})
        .field("body_id", &CheckDesignArgs::body_id, kDefault, {"bodyId"})
        .field("max_issues", &CheckDesignArgs::max_issues, kDefault, {"maxIssues"});
    return r;
  }
};

// Nine words for four grades: the three spellings of none all give kNone, and each G grade has a
// capital and a small form.
template <>
struct Mapping<RequiredContinuity> : UnitEnumMapping<RequiredContinuity> {
  static const UnitEnum<RequiredContinuity>& description() {
    // Every spelling an assistant may send, in the order refusals list
    // them; the tool sends its own upper-case word, never this table's.
    static const UnitEnum<RequiredContinuity> e("RequiredContinuity", {{"NONE", RequiredContinuity::kNone},
                                      {"None", RequiredContinuity::kNone},
                                      {"none", RequiredContinuity::kNone},
                                      {"G0", RequiredContinuity::kG0},
                                      {"g0", RequiredContinuity::kG0},
                                      {"G1", RequiredContinuity::kG1},
                                      {"g1", RequiredContinuity::kG1},
                                      {"G2", RequiredContinuity::kG2},
                                      {"g2", RequiredContinuity::kG2}});
    return e;
  }
};

// deny_unknown makes a misspelt tolerance a refusal, so a client does not get a check that quietly
// ran without the limit it meant to set. {"required": "G1"} alone reads, with the seven others
// none; the array ["G1"] is refused for its length.
template <>
struct Mapping<SurfaceSpecArgs> : RecordMapping<SurfaceSpecArgs> {
  static const Record<SurfaceSpecArgs>& record() {
    static const auto r = Record<SurfaceSpecArgs>("SurfaceSpecArgs")
        // Optional members without a default: absent from an object they
        // are none, but the array form must hold all eight.
        .field("required", &SurfaceSpecArgs::required, kRequired)
        .field("g0_gap_mm", &SurfaceSpecArgs::g0_gap_mm, kRequired, {"g0GapMm"})
        .field("g1_angle_deg", &SurfaceSpecArgs::g1_angle_deg, kRequired, {"g1AngleDeg"})
        .field("g2_curvature_rel", &SurfaceSpecArgs::g2_curvature_rel, kRequired, {"g2CurvatureRel"})
        .field("g2_curvature_abs", &SurfaceSpecArgs::g2_curvature_abs, kRequired, {"g2CurvatureAbs"})
        .field("sliver_min_width_mm", &SurfaceSpecArgs::sliver_min_width_mm, kRequired, {"sliverMinWidthMm"})
        .field("ripple_curvature_tol", &SurfaceSpecArgs::ripple_curvature_tol, kRequired, {"rippleCurvatureTol"})
        .field("near_miss_angle_deg", &SurfaceSpecArgs::near_miss_angle_deg, kRequired, {"nearMissAngleDeg"})
        .deny_unknown();
    return r;
  }
};

// Every field may be left out, the model included. spec is read by the record above, so its
// strictness about unknown members holds inside this call too.
template <>
struct Mapping<AnalyzeSurfacesArgs> : RecordMapping<AnalyzeSurfacesArgs> {
  static const Record<AnalyzeSurfacesArgs>& record() {
    static const auto r = Record<AnalyzeSurfacesArgs>("AnalyzeSurfacesArgs")
        .field("model_id", &AnalyzeSurfacesArgs::model_id, kDefault, {"modelId"})
        .field("face_ids", &AnalyzeSurfacesArgs::face_ids, kDefault, {"faceIds"})
        .field("edge_ids", &AnalyzeSurfacesArgs::edge_ids, kDefault, {"edgeIds"})
        .field("body_id", &AnalyzeSurfacesArgs::body_id, kDefault, {"bodyId"})
        .field("spec", &AnalyzeSurfacesArgs::spec, kDefault)
        .field("samples_per_edge", &AnalyzeSurfacesArgs::samples_per_edge, kDefault, {"samplesPerEdge"})
        .field("include_samples", &AnalyzeSurfacesArgs::include_samples, kDefault, {"includeSamples"})
        .field("include_control_net", &AnalyzeSurfacesArgs::include_control_net, kDefault, {"includeControlNet"})
        .field("report_path", &AnalyzeSurfacesArgs::report_path, kDefault, {"reportPath"})
        .field("max_listed", &AnalyzeSurfacesArgs::max_listed, kDefault, {"maxListed"});
    return r;
  }
};

// Title, what happened and what was expected must all be given. The steps may be missing, but
// their row in kPrepareBugReportArgsFields has flags unlike any other.
template <>
struct Mapping<PrepareBugReportArgs> : RecordMapping<PrepareBugReportArgs> {
  static const Record<PrepareBugReportArgs>& record() {
    static const auto r = Record<PrepareBugReportArgs>("PrepareBugReportArgs")
        .field("title", &PrepareBugReportArgs::title, kRequired)
        .field("what_happened", &PrepareBugReportArgs::what_happened, kRequired, {"whatHappened"})
        .field("expected", &PrepareBugReportArgs::expected, kRequired)
        .field("steps_to_reproduce", &PrepareBugReportArgs::steps_to_reproduce, kDefault, {"stepsToReproduce"})
        .field("tool_calls", &PrepareBugReportArgs::tool_calls, kDefault, {"toolCalls"})
        .field("include_model_info", &PrepareBugReportArgs::include_model_info, kDefault, {"includeModelInfo"})
        .field("open_mail_app", &PrepareBugReportArgs::open_mail_app, kDefault, {"openMailApp"});
    return r;
  }
};

// include_planes and max_items shape the answer and may be missing, as may the body.
template <>
struct Mapping<RecognizeArgs> : RecordMapping<RecognizeArgs> {
  static const Record<RecognizeArgs>& record() {
    static const auto r = Record<RecognizeArgs>("RecognizeArgs")
        .field("model_id", &RecognizeArgs::model_id, kRequired, {"modelId"})
        .field("body_id", &RecognizeArgs::body_id, kDefault, {"bodyId"})
        .field("include_planes", &RecognizeArgs::include_planes, kDefault, {"includePlanes"})
        .field("max_items", &RecognizeArgs::max_items, kDefault, {"maxItems"});
    return r;
  }
};

// A closed set with "other" as its last word, so a material group that is neither metal nor
// plastic is asked for by that word and not by its own name.
template <>
struct Mapping<Category> : UnitEnumMapping<Category> {
  static const UnitEnum<Category>& description() {
    static const UnitEnum<Category> e("Category", {{"metal", Category::kMetal},
                                      {"plastic", Category::kPlastic},
                                      {"other", Category::kOther}});
    return e;
  }
};

// Both filters are optional and the record lets them be combined; an empty object asks without a
// filter.
template <>
struct Mapping<ListMaterialsArgs> : RecordMapping<ListMaterialsArgs> {
  static const Record<ListMaterialsArgs>& record() {
    static const auto r = Record<ListMaterialsArgs>("ListMaterialsArgs")
        .field("query", &ListMaterialsArgs::query, kDefault)
        .field("category", &ListMaterialsArgs::category, kDefault);
    return r;
  }
};

// body_id and component_id may each be missing and the record accepts both at once, so what the
// material is set on has to be settled by the code that receives the struct.
template <>
struct Mapping<SetMaterialArgs> : RecordMapping<SetMaterialArgs> {
  static const Record<SetMaterialArgs>& record() {
    static const auto r = Record<SetMaterialArgs>("SetMaterialArgs")
        .field("model_id", &SetMaterialArgs::model_id, kRequired, {"modelId"})
        .field("material", &SetMaterialArgs::material, kRequired)
        .field("body_id", &SetMaterialArgs::body_id, kDefault, {"bodyId"})
        .field("component_id", &SetMaterialArgs::component_id, kDefault, {"componentId"});
    return r;
  }
};

// Surface finishes by name. The finer numbers, such as roughness and metalness, are separate
// fields of SetAppearanceArgs and can be sent along with a finish.
template <>
struct Mapping<FinishArg> : UnitEnumMapping<FinishArg> {
  static const UnitEnum<FinishArg>& description() {
    static const UnitEnum<FinishArg> e("FinishArg", {{"polished", FinishArg::kPolished},
                                      {"brushed", FinishArg::kBrushed},
                                      {"satin", FinishArg::kSatin},
                                      {"matte", FinishArg::kMatte},
                                      {"glossy", FinishArg::kGlossy},
                                      {"textured", FinishArg::kTextured}});
    return e;
  }
};

// A call with the model alone reads, as does one with reset and a colour together: the record
// checks types, and how the fields combine is left to its user.
template <>
struct Mapping<SetAppearanceArgs> : RecordMapping<SetAppearanceArgs> {
  static const Record<SetAppearanceArgs>& record() {
    static const auto r = Record<SetAppearanceArgs>("SetAppearanceArgs")
        .field("model_id", &SetAppearanceArgs::model_id, kRequired, {"modelId"})
        .field("body_id", &SetAppearanceArgs::body_id, kDefault, {"bodyId"})
        .field("faces", &SetAppearanceArgs::faces, kDefault)
        .field("color", &SetAppearanceArgs::color, kDefault)
        .field("finish", &SetAppearanceArgs::finish, kDefault)
        .field("metalness", &SetAppearanceArgs::metalness, kDefault)
        .field("roughness", &SetAppearanceArgs::roughness, kDefault)
        .field("clearcoat", &SetAppearanceArgs::clearcoat, kDefault)
        .field("opacity", &SetAppearanceArgs::opacity, kDefault)
        .field("name", &SetAppearanceArgs::name, kDefault)
        .field("reset", &SetAppearanceArgs::reset, kDefault)
        .field("replace", &SetAppearanceArgs::replace, kDefault);
    return r;
  }
};

// All three fields are required, so a call that names a sketch without saying what to edit is
// refused at reading.
template <>
struct Mapping<EditSketchArgs> : RecordMapping<EditSketchArgs> {
  static const Record<EditSketchArgs>& record() {
    static const auto r = Record<EditSketchArgs>("EditSketchArgs")
        .field("model_id", &EditSketchArgs::model_id, kRequired, {"modelId"})
        .field("sketch", &EditSketchArgs::sketch, kRequired)
        .field("edits", &EditSketchArgs::edits, kRequired);
    return r;
  }
};

// Needs a file and no model, since looking into a file changes nothing in one.
template <>
struct Mapping<InspectDxfArgs> : RecordMapping<InspectDxfArgs> {
  static const Record<InspectDxfArgs>& record() {
    static const auto r = Record<InspectDxfArgs>("InspectDxfArgs")
        .field("path", &InspectDxfArgs::path, kRequired)
        .field("units", &InspectDxfArgs::units, kDefault);
    return r;
  }
};

// model_id is optional here, while the file is not. units may be given in this call as in
// InspectDxfArgs; the two records share no state, so units sent to one are not remembered for the
// other.
template <>
struct Mapping<ImportDxfArgs> : RecordMapping<ImportDxfArgs> {
  static const Record<ImportDxfArgs>& record() {
    static const auto r = Record<ImportDxfArgs>("ImportDxfArgs")
        .field("path", &ImportDxfArgs::path, kRequired)
        .field("model_id", &ImportDxfArgs::model_id, kDefault, {"modelId"})
        .field("feature_id", &ImportDxfArgs::feature_id, kDefault, {"featureId"})
        .field("plane", &ImportDxfArgs::plane, kDefault)
        .field("layers", &ImportDxfArgs::layers, kDefault)
        .field("units", &ImportDxfArgs::units, kDefault)
        .field("scale", &ImportDxfArgs::scale, kDefault)
        .field("origin", &ImportDxfArgs::origin, kDefault)
        .field("tolerance", &ImportDxfArgs::tolerance, kDefault)
        .field("text", &ImportDxfArgs::text, kDefault);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::apps::mcp::tools {

namespace {

// Tells whether key is the field's name or one of its aliases. The aliases come as one text with
// ", " between them, and the separator must be exactly that, as two characters are skipped after
// each comma.
bool names_field(const ArgumentField& field, std::string_view key) {
  if (field.name == key) return true;
  // For "density, densityGCm3" the comma is at 7: "density" is compared first, then the rest from
  // position 9. An empty alias text skips the loop.
  for (std::string_view rest = field.aliases; !rest.empty();) {
    const std::size_t comma = rest.find(", ");
    // For the last alias comma is npos, and substr(0, npos) is all that remains, so it needs no
    // case of its own.
    if (rest.substr(0, comma) == key) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
  }
  return false;
}

// A refusal of an array or object argument, or of anything inside one,
// starts with where the refused value stands, the argument first as the
// client spelt it ("hide: ...", "drag.grab: ...", "items[0].kind: ..."): a
// client that sent several lists or records learns which one to mend. A
// reader that names the place itself ("views[2]: ...") keeps its words, and
// scalar arguments keep the reader's reason alone.
std::string placed_reason(std::string_view type, json::PlacedRefusal refusal) {
  // A reference into the refusal, which is held by value and so lives until the function returns;
  // path below is a view into the same object. The returns move from reason to hand its text on
  // without a copy.
  std::string& reason = refusal.error.message;
  const std::string_view path = refusal.path;
  // Cuts at the first separator: "drag.grab" gives "drag" and "items[0].kind" gives "items".
  // Without one, find_first_of gives npos and the whole path is the argument.
  const std::string_view argument = path.substr(0, path.find_first_of(".["));
  // type is the name given to the Record, so the same text must head the type's row in kReaders.
  // With a different text the lookup finds nothing and refusals lose their place.
  const ArgumentReader* reader = find_argument_reader(type);
  // An empty path means the fault lies with the arguments as a whole, so there is no place to
  // name.
  if (argument.empty() || reader == nullptr) return std::move(reason);
  // Aliases are searched too, since the path has the client's spelling: "ops[0]" must find the row
  // of operations.
  const auto field = std::find_if(reader->fields.begin(), reader->fields.end(),
                                  [&](const ArgumentField& f) { return names_field(f, argument); });
  if (field == reader->fields.end() || !field->composite) return std::move(reason);
  // The size test comes first so that reason[argument.size()] is inside the text. The character
  // after the name must be ':', '.' or '[': "views[2]: ..." counts as placed already, while a
  // reason that merely starts with a longer word does not.
  const bool named = reason.size() > argument.size() && reason.starts_with(argument) &&
                     std::string_view(":.[").find(reason[argument.size()]) != std::string_view::npos;
  if (named) return std::move(reason);
  // The full path is used, not just the argument, so a client sees "drag.grab: ..." and not only
  // "drag: ...".
  return std::string(path) + ": " + reason;
}

}  // namespace

template <class T>
base::Result<T, std::string> read_arguments(const json::Value& arguments) {
  // The placed form of the read also returns the path of the fault, which the plain from_value
  // does not give and placed_reason needs.
  auto read = json::from_value_placed<T>(arguments);
  if (read) return std::move(read).value();
  // The record's name is what links this type to its field table, so a type read through here
  // needs a row in kReaders if its refusals are to be placed.
  return base::Err(placed_reason(json::Mapping<T>::record().name(), std::move(read).error()));
}

// An entity of `measure` that does not read is named in the refusal, and
// so is its point when that is at fault: "a.point: invalid length 2, ...".
// Members are read in key order, so when `a` or `b` does not read on its
// own with the same reason, that entity is the first fault of the call.
template <>
base::Result<MeasureArgs, std::string> read_arguments<MeasureArgs>(const json::Value& arguments) {
  // Uses the plain read, without a path, and finds the place itself by reading the entities again.
  // That costs time only for a call that is refused anyway.
  auto read = json::from_value<MeasureArgs>(arguments);
  if (read) return std::move(read).value();
  std::string reason = std::move(read.error().message);
  // Arguments sent as an array have no member names to search for, so the reason goes out as it
  // is.
  if (!arguments.is_object()) return base::Err(std::move(reason));
  for (std::string_view name : {"a", "b"}) {
    const json::Value* entity = arguments.find(name);
    // A missing or null entity counts as not given and cannot be the one that failed.
    if (entity == nullptr || entity->is_null()) continue;
    auto alone = json::from_value<EntityArg>(*entity);
    // This entity is sound by itself, so the search goes on to the other one.
    if (alone) continue;
    // A different reason means the call cannot be shown to have failed on this entity. Naming it
    // could mislead, so the plain reason below is used.
    if (alone.error().message != reason) break;
    // Stays null when the entity has no point, and then the entity as a whole is blamed.
    const json::Value* point = nullptr;
    if (entity->is_object()) point = entity->find("point");
    // In the array form point is the fourth field of EntityArg, hence entry 3; the size test keeps
    // a shorter array from being read past its end.
    if (entity->is_array() && entity->as_array().size() > 3) point = &entity->as_array()[3];
    bool point_at_fault = false;
    if (point != nullptr && !point->is_null()) {
      // The point is read alone as three numbers. For [1, 2] that fails for its length, and if the
      // reason equals that of the whole call, the point is the place of the fault; a fault in kind
      // gives another reason and leaves it false.
      auto xyz = json::from_value<std::array<double, 3>>(*point);
      point_at_fault = !xyz && xyz.error().message == reason;
    }
    // Gives "a.point: ..." or "a: ...", with the reader's own words after it.
    return base::Err(std::string(name) + (point_at_fault ? ".point: " : ": ") + reason);
  }
  // Also reached when both entities are sound and something else failed, such as model_id.
  return base::Err(std::move(reason));
}

namespace {

template <class T>
std::optional<std::string> refusal_of(const json::Value& arguments) {
  // Reads the arguments just to see whether they fit and drops the struct. Its signature does not
  // mention T, so one function pointer type in kReaders serves every struct; no value means the
  // arguments are accepted.
  auto read = read_arguments<T>(arguments);
  if (read) return std::nullopt;
  return std::move(read).error();
}


// Each row repeats a field of the record: name, two flags, aliases in one text, and a last true
// for arrays and objects whose refusals shall be placed. The first flag is true for the fields the
// record marks kRequired.
constexpr ArgumentField kOperationStatusArgsFields[] = {
    {"operation_id", false, true, "operationId"},
    {"request_id", false, true, "requestId"},
    {"wait_seconds", false, true, "waitSeconds"},
    {"cancel", false, true, ""},
};
constexpr ArgumentField kOpenStepFileArgsFields[] = {
    {"path", true, false, ""},
    {"request_id", false, true, "requestId"},
};
constexpr ArgumentField kModelIdArgsFields[] = {
    {"model_id", true, false, "modelId"},
};
constexpr ArgumentField kGetPartArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"feature", false, true, ""},
    {"start", false, true, ""},
};
// views, section, isolate and hide are marked composite. The list of views names its own elements,
// so for it placed_reason mostly finds the name there already.
constexpr ArgumentField kRenderViewsArgsFields[] = {
    {"views", false, true, "", true},
    {"projection", false, true, ""},
    {"width", false, true, ""},
    {"height", false, true, ""},
    {"background", false, true, ""},
    {"quality", false, true, ""},
    {"environment", false, true, ""},
    {"section", false, true, "", true},
    {"include_references", false, true, "includeReferences"},
    {"model_id", false, true, "modelId"},
    {"scene", false, true, ""},
    {"isolate", false, true, "", true},
    {"hide", false, true, "", true},
};
constexpr ArgumentField kSetViewArgsFields[] = {
    {"view", false, true, ""},
    {"from", false, true, "", true},
    {"fit", false, true, ""},
    {"projection", false, true, ""},
    {"section", false, true, "", true},
    {"model_id", false, true, "modelId"},
};
constexpr ArgumentField kSetDisplayModeArgsFields[] = {
    {"mode", true, false, ""},
    {"kind", false, true, ""},
    {"min", false, true, ""},
    {"max", false, true, ""},
    {"auto_range", false, true, "autoRange"},
    {"stripes", false, true, ""},
    {"width", false, true, ""},
    {"direction", false, true, ""},
    {"invert", false, true, ""},
};
constexpr ArgumentField kFitViewArgsFields[] = {
    {"model_id", false, true, "modelId"},
};
constexpr ArgumentField kNewPartArgsFields[] = {
    {"name", false, true, ""},
};
// operations is composite, so a fault deep in one operation is reported with its index, under
// "operations" or "ops" as the client wrote it.
constexpr ArgumentField kApplyOperationsArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"operations", true, false, "ops", true},
    {"dry_run", false, true, "dryRun"},
    {"request_id", false, true, "requestId"},
};
// values is composite although its mapping names each entry itself: the mark is what places a
// refusal that does not start with the name.
constexpr ArgumentField kSetParametersArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"values", true, false, "", true},
    {"dry_run", false, true, "dryRun"},
    {"request_id", false, true, "requestId"},
};
constexpr ArgumentField kRebuildArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"force", false, true, ""},
    {"request_id", false, true, "requestId"},
};
constexpr ArgumentField kSavePartArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"path", true, false, ""},
};
// Several aliases go into one text, parted by a comma and one space as names_field expects.
constexpr ArgumentField kExportModelArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"path", true, false, ""},
    {"format", false, true, ""},
    {"sketch", false, true, "sketchId, sketch_id"},
};
constexpr ArgumentField kMassPropertiesArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"body_id", false, true, "bodyId"},
    {"density_g_cm3", false, true, "density, densityGCm3"},
};
constexpr ArgumentField kSolveSketchArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"sketch", true, false, ""},
};
constexpr ArgumentField kModelingReferenceArgsFields[] = {
    {"topic", false, true, ""},
};
// The composite marks on a and b are not used by the special read_arguments for this type, which
// does not go through placed_reason, but they are part of what argument_readers hands out.
constexpr ArgumentField kMeasureArgsFields[] = {
    {"model_id", false, true, "modelId"},
    {"a", false, true, "", true},
    {"b", false, true, "", true},
};
// title_block is composite beside views; the sheet settings are single words or values and keep
// the bare reason.
constexpr ArgumentField kNewDrawingArgsFields[] = {
    {"source", true, false, "modelId"},
    {"views", false, true, "", true},
    {"sheet_size", false, true, ""},
    {"orientation", false, true, ""},
    {"scale", false, true, ""},
    {"projection", false, true, ""},
    {"title_block", false, true, "", true},
    {"name", false, true, ""},
    {"auto_dimension", false, true, ""},
    {"bom_table", false, true, ""},
    {"balloons", false, true, ""},
};
constexpr ArgumentField kGetDrawingArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"all_edges", false, true, ""},
};
constexpr ArgumentField kApplyDrawingOperationsArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"operations", true, false, "ops", true},
    {"dry_run", false, true, "dryRun"},
    {"request_id", false, true, "requestId"},
};
constexpr ArgumentField kExportDrawingArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"path", true, false, ""},
    {"format", false, true, ""},
    {"sheet", false, true, ""},
};
constexpr ArgumentField kNewAssemblyArgsFields[] = {
    {"name", false, true, ""},
};
constexpr ArgumentField kApplyAssemblyArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"operations", true, false, "ops", true},
    {"dry_run", false, true, "dryRun"},
    {"request_id", false, true, "requestId"},
};
constexpr ArgumentField kBomArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"density_g_cm3", false, true, "density, densityGCm3"},
    {"structure", false, true, ""},
};
constexpr ArgumentField kSolveAssemblyArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"drag", false, true, "", true},
};
constexpr ArgumentField kMateOptionsArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"a", true, false, ""},
    {"b", true, false, ""},
};
constexpr ArgumentField kInterferenceArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"components", false, true, "", true},
};
constexpr ArgumentField kCheckDesignArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"process", false, true, ""},
    {"params", false, true, "", true},
    {"build_direction", false, true, "buildDirection"},
    {"body_id", false, true, "bodyId"},
    {"max_issues", false, true, "maxIssues"},
};
// Three composite fields: the two id lists, where the index tells which id is wrong, and spec,
// where the path names the tolerance.
constexpr ArgumentField kAnalyzeSurfacesArgsFields[] = {
    {"model_id", false, true, "modelId"},
    {"face_ids", false, true, "faceIds", true},
    {"edge_ids", false, true, "edgeIds", true},
    {"body_id", false, true, "bodyId"},
    {"spec", false, true, "", true},
    {"samples_per_edge", false, true, "samplesPerEdge"},
    {"include_samples", false, true, "includeSamples"},
    {"include_control_net", false, true, "includeControlNet"},
    {"report_path", false, true, "reportPath"},
    {"max_listed", false, true, "maxListed"},
};
// steps_to_reproduce is the one row in these tables with both flags false; all other rows set
// exactly one of them.
constexpr ArgumentField kPrepareBugReportArgsFields[] = {
    {"title", true, false, ""},
    {"what_happened", true, false, "whatHappened"},
    {"expected", true, false, ""},
    {"steps_to_reproduce", false, false, "stepsToReproduce", true},
    {"tool_calls", false, true, "toolCalls"},
    {"include_model_info", false, true, "includeModelInfo"},
    {"open_mail_app", false, true, "openMailApp"},
};
constexpr ArgumentField kRecognizeArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"body_id", false, true, "bodyId"},
    {"include_planes", false, true, "includePlanes"},
    {"max_items", false, true, "maxItems"},
};
constexpr ArgumentField kListMaterialsArgsFields[] = {
    {"query", false, true, ""},
    {"category", false, true, ""},
};
constexpr ArgumentField kSetMaterialArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"material", true, false, "", true},
    {"body_id", false, true, "bodyId"},
    {"component_id", false, true, "componentId"},
};
constexpr ArgumentField kSetAppearanceArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"body_id", false, true, "bodyId"},
    {"faces", false, true, ""},
    {"color", false, true, ""},
    {"finish", false, true, ""},
    {"metalness", false, true, ""},
    {"roughness", false, true, ""},
    {"clearcoat", false, true, ""},
    {"opacity", false, true, ""},
    {"name", false, true, ""},
    {"reset", false, true, ""},
    {"replace", false, true, ""},
};
constexpr ArgumentField kEditSketchArgsFields[] = {
    {"model_id", true, false, "modelId"},
    {"sketch", true, false, ""},
    {"edits", true, false, ""},
};
constexpr ArgumentField kInspectDxfArgsFields[] = {
    {"path", true, false, ""},
    {"units", false, true, ""},
};
// layers is the composite field here, so a bad entry is reported with its index in the list.
constexpr ArgumentField kImportDxfArgsFields[] = {
    {"path", true, false, ""},
    {"model_id", false, true, "modelId"},
    {"feature_id", false, true, "featureId"},
    {"plane", false, true, ""},
    {"layers", false, true, "", true},
    {"units", false, true, ""},
    {"scale", false, true, ""},
    {"origin", false, true, ""},
    {"tolerance", false, true, ""},
    {"text", false, true, ""},
};
constexpr ArgumentField kSetSelectionArgsFields[] = {
    {"items", true, false, "", true},
};

// Finds a reader by the struct's name at run time. A new argument struct needs its Mapping, a
// field table, a row here and an instantiation line below. The field tables have static storage,
// so what a row refers to lives as long as the row. Structs that occur only inside others, such as
// SelectItem or DragArg, have no row.
constexpr ArgumentReader kReaders[] = {
    {"OperationStatusArgs", &refusal_of<OperationStatusArgs>, kOperationStatusArgsFields},
    {"OpenStepFileArgs", &refusal_of<OpenStepFileArgs>, kOpenStepFileArgsFields},
    {"ModelIdArgs", &refusal_of<ModelIdArgs>, kModelIdArgsFields},
    {"GetPartArgs", &refusal_of<GetPartArgs>, kGetPartArgsFields},
    {"RenderViewsArgs", &refusal_of<RenderViewsArgs>, kRenderViewsArgsFields},
    {"SetViewArgs", &refusal_of<SetViewArgs>, kSetViewArgsFields},
    {"SetDisplayModeArgs", &refusal_of<SetDisplayModeArgs>, kSetDisplayModeArgsFields},
    {"FitViewArgs", &refusal_of<FitViewArgs>, kFitViewArgsFields},
    {"NewPartArgs", &refusal_of<NewPartArgs>, kNewPartArgsFields},
    {"ApplyOperationsArgs", &refusal_of<ApplyOperationsArgs>, kApplyOperationsArgsFields},
    {"SetParametersArgs", &refusal_of<SetParametersArgs>, kSetParametersArgsFields},
    {"RebuildArgs", &refusal_of<RebuildArgs>, kRebuildArgsFields},
    {"SavePartArgs", &refusal_of<SavePartArgs>, kSavePartArgsFields},
    {"ExportModelArgs", &refusal_of<ExportModelArgs>, kExportModelArgsFields},
    {"MassPropertiesArgs", &refusal_of<MassPropertiesArgs>, kMassPropertiesArgsFields},
    {"SolveSketchArgs", &refusal_of<SolveSketchArgs>, kSolveSketchArgsFields},
    {"ModelingReferenceArgs", &refusal_of<ModelingReferenceArgs>, kModelingReferenceArgsFields},
    {"MeasureArgs", &refusal_of<MeasureArgs>, kMeasureArgsFields},
    {"NewDrawingArgs", &refusal_of<NewDrawingArgs>, kNewDrawingArgsFields},
    {"GetDrawingArgs", &refusal_of<GetDrawingArgs>, kGetDrawingArgsFields},
    {"ApplyDrawingOperationsArgs", &refusal_of<ApplyDrawingOperationsArgs>, kApplyDrawingOperationsArgsFields},
    {"ExportDrawingArgs", &refusal_of<ExportDrawingArgs>, kExportDrawingArgsFields},
    {"NewAssemblyArgs", &refusal_of<NewAssemblyArgs>, kNewAssemblyArgsFields},
    {"ApplyAssemblyArgs", &refusal_of<ApplyAssemblyArgs>, kApplyAssemblyArgsFields},
    {"BomArgs", &refusal_of<BomArgs>, kBomArgsFields},
    {"SolveAssemblyArgs", &refusal_of<SolveAssemblyArgs>, kSolveAssemblyArgsFields},
    {"MateOptionsArgs", &refusal_of<MateOptionsArgs>, kMateOptionsArgsFields},
    {"InterferenceArgs", &refusal_of<InterferenceArgs>, kInterferenceArgsFields},
    {"CheckDesignArgs", &refusal_of<CheckDesignArgs>, kCheckDesignArgsFields},
    {"AnalyzeSurfacesArgs", &refusal_of<AnalyzeSurfacesArgs>, kAnalyzeSurfacesArgsFields},
    {"PrepareBugReportArgs", &refusal_of<PrepareBugReportArgs>, kPrepareBugReportArgsFields},
    {"RecognizeArgs", &refusal_of<RecognizeArgs>, kRecognizeArgsFields},
    {"ListMaterialsArgs", &refusal_of<ListMaterialsArgs>, kListMaterialsArgsFields},
    {"SetMaterialArgs", &refusal_of<SetMaterialArgs>, kSetMaterialArgsFields},
    {"SetAppearanceArgs", &refusal_of<SetAppearanceArgs>, kSetAppearanceArgsFields},
    {"EditSketchArgs", &refusal_of<EditSketchArgs>, kEditSketchArgsFields},
    {"InspectDxfArgs", &refusal_of<InspectDxfArgs>, kInspectDxfArgsFields},
    {"ImportDxfArgs", &refusal_of<ImportDxfArgs>, kImportDxfArgsFields},
    {"SetSelectionArgs", &refusal_of<SetSelectionArgs>, kSetSelectionArgsFields},
};

}  // namespace

// The body of read_arguments is in this source file, so other files can link only to the types
// instantiated here; a type left out shows up as an unresolved symbol. MeasureArgs has no line,
// because its full specialisation above is already an ordinary definition.
template base::Result<OperationStatusArgs, std::string> read_arguments<OperationStatusArgs>(const json::Value&);
template base::Result<OpenStepFileArgs, std::string> read_arguments<OpenStepFileArgs>(const json::Value&);
template base::Result<ModelIdArgs, std::string> read_arguments<ModelIdArgs>(const json::Value&);
template base::Result<GetPartArgs, std::string> read_arguments<GetPartArgs>(const json::Value&);
template base::Result<RenderViewsArgs, std::string> read_arguments<RenderViewsArgs>(const json::Value&);
template base::Result<SetViewArgs, std::string> read_arguments<SetViewArgs>(const json::Value&);
template base::Result<SetDisplayModeArgs, std::string> read_arguments<SetDisplayModeArgs>(const json::Value&);
template base::Result<FitViewArgs, std::string> read_arguments<FitViewArgs>(const json::Value&);
template base::Result<NewPartArgs, std::string> read_arguments<NewPartArgs>(const json::Value&);
template base::Result<ApplyOperationsArgs, std::string> read_arguments<ApplyOperationsArgs>(const json::Value&);
template base::Result<SetParametersArgs, std::string> read_arguments<SetParametersArgs>(const json::Value&);
template base::Result<RebuildArgs, std::string> read_arguments<RebuildArgs>(const json::Value&);
template base::Result<SavePartArgs, std::string> read_arguments<SavePartArgs>(const json::Value&);
template base::Result<ExportModelArgs, std::string> read_arguments<ExportModelArgs>(const json::Value&);
template base::Result<MassPropertiesArgs, std::string> read_arguments<MassPropertiesArgs>(const json::Value&);
template base::Result<SolveSketchArgs, std::string> read_arguments<SolveSketchArgs>(const json::Value&);
template base::Result<ModelingReferenceArgs, std::string> read_arguments<ModelingReferenceArgs>(const json::Value&);
template base::Result<NewDrawingArgs, std::string> read_arguments<NewDrawingArgs>(const json::Value&);
template base::Result<GetDrawingArgs, std::string> read_arguments<GetDrawingArgs>(const json::Value&);
template base::Result<ApplyDrawingOperationsArgs, std::string> read_arguments<ApplyDrawingOperationsArgs>(const json::Value&);
template base::Result<ExportDrawingArgs, std::string> read_arguments<ExportDrawingArgs>(const json::Value&);
template base::Result<NewAssemblyArgs, std::string> read_arguments<NewAssemblyArgs>(const json::Value&);
template base::Result<ApplyAssemblyArgs, std::string> read_arguments<ApplyAssemblyArgs>(const json::Value&);
template base::Result<BomArgs, std::string> read_arguments<BomArgs>(const json::Value&);
template base::Result<SolveAssemblyArgs, std::string> read_arguments<SolveAssemblyArgs>(const json::Value&);
template base::Result<MateOptionsArgs, std::string> read_arguments<MateOptionsArgs>(const json::Value&);
template base::Result<InterferenceArgs, std::string> read_arguments<InterferenceArgs>(const json::Value&);
template base::Result<CheckDesignArgs, std::string> read_arguments<CheckDesignArgs>(const json::Value&);
template base::Result<AnalyzeSurfacesArgs, std::string> read_arguments<AnalyzeSurfacesArgs>(const json::Value&);
template base::Result<PrepareBugReportArgs, std::string> read_arguments<PrepareBugReportArgs>(const json::Value&);
template base::Result<RecognizeArgs, std::string> read_arguments<RecognizeArgs>(const json::Value&);
template base::Result<ListMaterialsArgs, std::string> read_arguments<ListMaterialsArgs>(const json::Value&);
template base::Result<SetMaterialArgs, std::string> read_arguments<SetMaterialArgs>(const json::Value&);
template base::Result<SetAppearanceArgs, std::string> read_arguments<SetAppearanceArgs>(const json::Value&);
template base::Result<EditSketchArgs, std::string> read_arguments<EditSketchArgs>(const json::Value&);
template base::Result<InspectDxfArgs, std::string> read_arguments<InspectDxfArgs>(const json::Value&);
template base::Result<ImportDxfArgs, std::string> read_arguments<ImportDxfArgs>(const json::Value&);
template base::Result<SetSelectionArgs, std::string> read_arguments<SetSelectionArgs>(const json::Value&);

// The span looks at the static table, so it stays valid for the whole run and callers need not
// copy it.
std::span<const ArgumentReader> argument_readers() { return kReaders; }

// Compares the exact name, row by row, which is cheap enough for a table this short. The result
// points into the static table and is not to be freed; an unknown name gives null, which callers
// must check as placed_reason does.
const ArgumentReader* find_argument_reader(std::string_view type) {
  for (const ArgumentReader& r : kReaders) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

}  // namespace vantorel::apps::mcp::tools
