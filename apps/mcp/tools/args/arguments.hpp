/*
 * Plain data carriers between the JSON of a tool call and the code that acts on it.
 * `read_arguments` fills one of these structs from a `json::Value` or gives back a text reason,
 * and `argument_readers` offers the same check by type name. The structs test nothing themselves:
 * ranges, finiteness and rules between fields are left to consumers such as `section_to_json`. An
 * empty optional means the field was not given, which stays distinct from a given false, zero or
 * empty list. Members of type `json::Value` hold JSON whose shape still has to be checked.
 */
#pragma once
// The argument types of the tools: one declaration per type, read from the
// `arguments` value of a tools/call. Names and alternate keys are the ones
// the published input schemas (schemas/) describe; keys a type does not
// name are ignored, except inside `SurfaceSpecArgs`, which refuses them.
// A field given under two of its keys is refused as a duplicate field.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

// The type allows both ids, one or neither, so the code that uses it has to settle which counts.
struct OperationStatusArgs {
  std::optional<std::string> operation_id;
  std::optional<std::string> request_id;
  std::optional<double> wait_seconds;
  std::optional<bool> cancel;
};

struct OpenStepFileArgs {
  std::string path;
  std::optional<std::string> request_id;
};

struct ModelIdArgs {
  std::string model_id;
};

// A part whole, or one feature of it with its long lists read from `start` on.
struct GetPartArgs {
  std::string model_id;
  std::optional<std::string> feature;
  // Nothing here ties this to `feature`; a start without a feature can be represented.
  std::optional<json::Usize> start;
};

enum class ViewName { kFront, kBack, kLeft, kRight, kTop, kBottom, kIso };

struct CustomView {
  // Zeroed by the braces. (0, 0, 0) has no direction, so a default-built view is not usable until
  // this is filled.
  std::array<double, 3> from{};
  std::optional<std::string> name;
};

// A standard view name, or a custom direction.
struct ViewSpec {
  // Exactly one alternative is held. A default-built spec holds `ViewName::kFront`, the first
  // enumerator of the first alternative.
  std::variant<ViewName, CustomView> value;
};

enum class ProjectionArg { kOrtho, kPersp };

enum class Background { kGradient, kWhite, kTransparent, kEnvironment };

enum class RenderQuality { kStandard, kRender };

enum class Environment { kStudio, kOutdoor, kWarehouse };

// `kOff` is not an axis: `section_to_json` turns it into the text "off" and ignores the offset and
// flip.
enum class SectionAxis { kX, kY, kZ, kOff };

struct SectionArgs {
  SectionAxis axis = SectionAxis::kX;
  // In millimetres. `section_to_json` refuses a value that is not finite, unless the axis is
  // `kOff`.
  std::optional<double> offset;
  // A given false is still sent as "flip": false; only an absent one leaves the key out.
  std::optional<bool> flip;
};

struct IsolateArgs {
  std::vector<std::string> bodies;
};

struct RenderViewsArgs {
  std::optional<std::vector<ViewSpec>> views;
  std::optional<ProjectionArg> projection;
  // Unsigned, so never negative, but the type sets no upper limit short of 4294967295.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<Background> background;
  std::optional<RenderQuality> quality;
  std::optional<Environment> environment;
  std::optional<SectionArgs> section;
  std::optional<bool> include_references;
  std::optional<std::string> model_id;
  std::optional<bool> scene;
  // Absent and present with an empty `bodies` list are different states; test the optional before
  // the list.
  std::optional<IsolateArgs> isolate;
  std::optional<std::vector<std::string>> hide;
};

// `view` and `from` are separate optionals, so both can be set at once, unlike in `ViewSpec`,
// where the variant holds one or the other.
struct SetViewArgs {
  std::optional<ViewName> view;
  std::optional<std::array<double, 3>> from;
  std::optional<bool> fit;
  std::optional<ProjectionArg> projection;
  std::optional<SectionArgs> section;
  std::optional<std::string> model_id;
};

enum class DisplayMode { kShadedEdges, kShaded, kWireframe, kHiddenLines, kZebra, kCurvature };

enum class CurvatureKind { kGaussian, kMean, kMax, kMin, kMaxAbs };

enum class ZebraDirection { kVertical, kHorizontal };

// One flat struct serves every mode. Options are not tied to `mode`, so a wireframe request
// carrying a curvature kind can be represented.
struct SetDisplayModeArgs {
  DisplayMode mode = DisplayMode::kShadedEdges;
  std::optional<CurvatureKind> kind;
  // No order is enforced between `min` and `max`, and both may be present together with
  // `auto_range`.
  std::optional<double> min;
  std::optional<double> max;
  std::optional<bool> auto_range;
  std::optional<std::uint32_t> stripes;
  std::optional<double> width;
  std::optional<ZebraDirection> direction;
  std::optional<bool> invert;
};

struct FitViewArgs {
  std::optional<std::string> model_id;
};

struct SelectItem {
  std::string model_id;
  // Free text, unlike `EntityArg::kind`, so an unknown kind is not ruled out by the type.
  std::string kind;
  std::string body_id;
  // 64 bits wide, while `EntityArg::id` has 32. Narrowing needs a range check: 4294967296 would
  // become 0.
  std::optional<std::uint64_t> id;
};

struct SetSelectionArgs {
  std::vector<SelectItem> items;
};

struct NewPartArgs {
  std::optional<std::string> name;
};

struct ApplyOperationsArgs {
  std::string model_id;
  // Raw JSON because several shapes are possible: `normalize_operations` takes an array, a single
  // object with an "op" key, or a string holding the JSON text of either.
  json::Value operations;
  std::optional<bool> dry_run;
  std::optional<std::string> request_id;
};

// A plain number, or an expression text over parameter names (tried in that order).
struct Expr {
  // A default-built `Expr` holds the number 0.0, not an empty text.
  std::variant<double, std::string> value;
};

struct SetParametersArgs {
  std::string model_id;
  // Keys are unique and iterate in sorted order, so the order in which the caller wrote them is
  // lost. The map does not check the names; `is_valid_parameter_name` holds that rule.
  std::map<std::string, Expr> values;
  std::optional<bool> dry_run;
  std::optional<std::string> request_id;
};

struct RebuildArgs {
  std::string model_id;
  std::optional<bool> force;
  std::optional<std::string> request_id;
};

struct SavePartArgs {
  std::string model_id;
  std::string path;
};

enum class ExportFormat { kStep, kStl, k3mf, kObj, kDxf };

struct ExportModelArgs {
  std::string model_id;
  std::string path;
  std::optional<ExportFormat> format;
  std::optional<std::string> sketch;
};

struct MassPropertiesArgs {
  std::string model_id;
  std::optional<std::string> body_id;
  std::optional<double> density_g_cm3;
};

struct SolveSketchArgs {
  std::string model_id;
  json::Value sketch;
};

enum class ReferenceTopic { kAll, kFull, kOverview, kOperations, kExpressions, kSketch, kConstraints, kFeatures, kSelectors, kExamples, kDrawings, kAssemblies, kReferences, kDesignCheck, kImported, kHoles, kSketchTools, kMaterials, kSurfaceAnalysis };

struct ModelingReferenceArgs {
  std::optional<ReferenceTopic> topic;
};

enum class EntityKind { kFace, kEdge, kBody, kPoint };

// `id` and `point` are both optional and independent, so an entity with neither, or with both, can
// be represented.
struct EntityArg {
  EntityKind kind = EntityKind::kFace;
  std::optional<std::string> body_id;
  std::optional<std::uint32_t> id;
  std::optional<std::array<double, 3>> point;
  // Set per entity, so the two entities of one `MeasureArgs` can name different models.
  std::optional<std::string> model_id;
};

struct MeasureArgs {
  std::optional<std::string> model_id;
  std::optional<EntityArg> a;
  std::optional<EntityArg> b;
};

// Same enumerators as `ViewName` but a distinct type with no implicit conversion; a view added to
// one does not appear in the other.
enum class DrawingViewName { kFront, kBack, kLeft, kRight, kTop, kBottom, kIso };

enum class SheetSizeArg { kA4, kA3, kA2, kA1, kA0, kLetter, kTabloid };

enum class SheetOrientationArg { kLandscape, kPortrait };

enum class DrawingProjectionArg { kFirstAngle, kThirdAngle };

struct NewDrawingArgs {
  std::string source;
  std::optional<std::vector<DrawingViewName>> views;
  std::optional<SheetSizeArg> sheet_size;
  std::optional<SheetOrientationArg> orientation;
  // Raw JSON, unlike the double in `ImportDxfArgs::scale`; check its kind before reading it as a
  // number.
  std::optional<json::Value> scale;
  std::optional<DrawingProjectionArg> projection;
  std::optional<std::map<std::string, json::Value>> title_block;
  std::optional<std::string> name;
  std::optional<bool> auto_dimension;
  std::optional<bool> bom_table;
  std::optional<bool> balloons;
};

struct GetDrawingArgs {
  std::string model_id;
  std::optional<bool> all_edges;
};

struct ApplyDrawingOperationsArgs {
  std::string model_id;
  json::Value operations;
  std::optional<bool> dry_run;
  std::optional<std::string> request_id;
};

enum class DrawingFormatArg { kPdf, kDxf, kSvg };

struct ExportDrawingArgs {
  std::string model_id;
  std::string path;
  std::optional<DrawingFormatArg> format;
  std::optional<std::string> sheet;
};

struct NewAssemblyArgs {
  std::optional<std::string> name;
};

struct ApplyAssemblyArgs {
  std::string model_id;
  json::Value operations;
  std::optional<bool> dry_run;
  std::optional<std::string> request_id;
};

enum class BomStructureArg { kTop, kIndented, kFlat };

struct BomArgs {
  std::string model_id;
  std::optional<double> density_g_cm3;
  std::optional<BomStructureArg> structure;
};

// Both points start at the origin, which is also a valid point, so a missing point cannot be told
// from (0, 0, 0) afterwards.
struct DragArg {
  std::string component;
  std::array<double, 3> grab{};
  std::array<double, 3> target{};
};

struct SolveAssemblyArgs {
  std::string model_id;
  std::optional<DragArg> drag;
};

struct MateOptionsArgs {
  std::string model_id;
  json::Value a;
  json::Value b;
};

struct InterferenceArgs {
  std::string model_id;
  // An empty list is not the same as no list; code that treats them alike has to say so.
  std::optional<std::vector<std::string>> components;
};

enum class Process { kCnc, kPrintFdm, kPrintSla, kInjection, kSheetMetal, kGeneral };

struct CheckDesignArgs {
  std::string model_id;
  std::optional<Process> process;
  std::optional<std::map<std::string, json::Value>> params;
  // A present optional may still hold any kind of JSON value, so its presence alone does not prove
  // a usable direction.
  std::optional<json::Value> build_direction;
  std::optional<std::string> body_id;
  std::optional<json::Usize> max_issues;
};

// `kNone` is an explicit choice, distinct from leaving `SurfaceSpecArgs::required` absent.
enum class RequiredContinuity { kNone, kG0, kG1, kG2 };

// Because unknown keys are refused here, a misspelt threshold produces an error instead of
// silently having no effect.
struct SurfaceSpecArgs {
  std::optional<RequiredContinuity> required;
  std::optional<double> g0_gap_mm;
  std::optional<double> g1_angle_deg;
  std::optional<double> g2_curvature_rel;
  std::optional<double> g2_curvature_abs;
  std::optional<double> sliver_min_width_mm;
  std::optional<double> ripple_curvature_tol;
  std::optional<double> near_miss_angle_deg;
};

struct AnalyzeSurfacesArgs {
  std::optional<std::string> model_id;
  std::optional<std::vector<std::uint32_t>> face_ids;
  std::optional<std::vector<std::uint32_t>> edge_ids;
  std::optional<std::string> body_id;
  std::optional<SurfaceSpecArgs> spec;
  std::optional<json::Usize> samples_per_edge;
  std::optional<bool> include_samples;
  std::optional<bool> include_control_net;
  std::optional<std::string> report_path;
  std::optional<json::Usize> max_listed;
};

struct PrepareBugReportArgs {
  std::string title;
  std::string what_happened;
  std::string expected;
  // May be empty as far as the type goes, as may the three texts above.
  std::vector<std::string> steps_to_reproduce;
  std::optional<std::string> tool_calls;
  std::optional<bool> include_model_info;
  std::optional<bool> open_mail_app;
};

struct RecognizeArgs {
  std::string model_id;
  std::optional<std::string> body_id;
  std::optional<bool> include_planes;
  std::optional<json::Usize> max_items;
};

enum class Category { kMetal, kPlastic, kOther };

struct ListMaterialsArgs {
  std::optional<std::string> query;
  std::optional<Category> category;
};

struct SetMaterialArgs {
  std::string model_id;
  json::Value material;
  // Independent of `component_id`; the struct does not stop both from being given.
  std::optional<std::string> body_id;
  std::optional<std::string> component_id;
};

enum class FinishArg { kPolished, kBrushed, kSatin, kMatte, kGlossy, kTextured };

struct SetAppearanceArgs {
  std::string model_id;
  std::optional<std::string> body_id;
  std::optional<json::Value> faces;
  std::optional<std::string> color;
  std::optional<FinishArg> finish;
  // This and the next three are plain doubles with no range enforced by the type.
  std::optional<double> metalness;
  std::optional<double> roughness;
  std::optional<double> clearcoat;
  std::optional<double> opacity;
  std::optional<std::string> name;
  // Separate from `replace`, and both can be true, so their precedence is up to the consumer.
  std::optional<bool> reset;
  std::optional<bool> replace;
};

struct EditSketchArgs {
  std::string model_id;
  json::Value sketch;
  json::Value edits;
};

struct InspectDxfArgs {
  std::string path;
  std::optional<std::string> units;
};

struct ImportDxfArgs {
  std::string path;
  std::optional<std::string> model_id;
  std::optional<std::string> feature_id;
  std::optional<json::Value> plane;
  std::optional<std::vector<std::string>> layers;
  std::optional<std::string> units;
  std::optional<double> scale;
  // Text, not an [x, y, z] array such as `CustomView::from`.
  std::optional<std::string> origin;
  std::optional<double> tolerance;
  std::optional<bool> text;
};

// Reads a call's arguments into T, or the reader's reason for refusing
// them (what follows "failed to deserialize parameters: ").
template <class T>
base::Result<T, std::string> read_arguments(const json::Value& arguments);
// Names the entity (and its point) that a refusal is about.
template <>
base::Result<MeasureArgs, std::string> read_arguments<MeasureArgs>(const json::Value& arguments);

// Every argument type by name with a reader that keeps only the verdict:
// none when the arguments fit, else the reason.
struct ArgumentField {
  // A view, not a copy: the characters must outlive the table, as string literals do.
  std::string_view name;
  bool required;
  bool nullable;                  // null reads as absent
  // One joined text, so a lookup has to split it and not compare a key with the whole.
  std::string_view aliases;       // the alternate keys, ", "-separated
  // An array or an object: a refusal of it or of anything inside it starts
  // with where it stands ("hide: ...", "drag.grab: ...", "items[0]: ...").
  bool composite = false;
};
struct ArgumentReader {
  std::string_view type;
  // The sense is inverted from a success flag: a result that tests true means refused. Being a
  // plain function pointer, it carries no captured state.
  std::optional<std::string> (*refusal)(const json::Value& arguments);
  // Does not own the fields; the array behind it must live as long as the reader entry.
  std::span<const ArgumentField> fields;  // in declaration order
};
// The span is a view of the table, so callers neither own nor free the entries.
std::span<const ArgumentReader> argument_readers();
// The reader of one type; nullptr for a name that is none.
const ArgumentReader* find_argument_reader(std::string_view type);

}  // namespace vantorel::apps::mcp::tools
