/*
 * Holds the tables that translate between the drawing enums and their JSON spellings. An enum's
 * numeric value is the index into its list, so each list must keep the order of the enumerators in
 * the header. The constructor derives a second list of accepted names, aliases included, which
 * serves lookup, reading and the wording of refusals. Each table is built on the first call for
 * its enum and shared from then on.
 */
#include "core/drawing/records/vocabularies.hpp"

#include <algorithm>
#include <array>

namespace vantorel::core::drawing {

namespace json = base::json;

// The names are kept as views, not copies, so their characters must outlive the table; string
// literals do. An alias is paired with the index of the value it names, and one whose index is
// past the last spelling is never added.
Vocabulary::Vocabulary(std::string_view type_name, std::vector<std::string_view> spellings,
                       std::vector<std::pair<std::string_view, std::size_t>> aliases)
    : type_name_(type_name), spellings_(std::move(spellings)) {
  // Accepted names value by value, each value's names in byte order, as
  // the record mappings list a field's name with its aliases.
  for (std::size_t v = 0; v < spellings_.size(); ++v) {
    // Marks where this value's names begin, so that the sort below touches only them.
    const auto first = static_cast<std::ptrdiff_t>(names_.size());
    names_.push_back(spellings_[v]);
    for (const auto& [alias, value] : aliases) {
      if (value == v) names_.push_back(alias);
    }
    // Sorting the whole list would mix the values and break its pairing with value_of_name_.
    std::sort(names_.begin() + first, names_.end());
    // Only the newly added slots get `v`. For annotation kinds, value 5 has three names: the list
    // grows from 5 to 8 and slots 5 to 7 all hold 5.
    value_of_name_.resize(names_.size(), v);
  }
}

// Returns the value and not the position of the name: "geometric_tolerance" is name 7 but gives 5.
// Case counts.
std::optional<std::size_t> Vocabulary::lookup(std::string_view text) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == text) return value_of_name_[i];
  }
  return std::nullopt;
}

std::size_t Vocabulary::read(json::Deserializer& d) const {
  // Being local to a member function, this visitor may use the private lists of the vocabulary.
  class V final : public json::Visitor {
   public:
    V(const Vocabulary& vocabulary, std::size_t& out) : vocabulary_(vocabulary), out_(out) {}
    std::string expecting() const override { return "enum " + std::string(vocabulary_.type_name_); }
    void visit_enum(json::EnumAccess& a) override {
      a.variant([&](json::Deserializer& d) {
        // Takes the count of values, not of names: annotation kinds have 9 values but 11 names.
        json::mapping_detail::VariantIdVisitor id(vocabulary_.names_, vocabulary_.value_of_name_,
                                                  vocabulary_.spellings_.size(), out_);
        d.identifier(id);
      });
      // Comes after the name and accepts no content beyond null, so {"detail":null} reads and
      // {"detail":1} is refused.
      a.unit_variant();
    }

   private:
    const Vocabulary& vocabulary_;
    std::size_t& out_;
  };
  std::size_t value = 0;
  V v(*this, value);
  d.enumeration(v);
  return value;
}

template <>
const Vocabulary& vocabulary<SourceKind>() {
  static const Vocabulary v("SourceKind", {"part", "assembly", "step"});
  return v;
}
template <>
const Vocabulary& vocabulary<ProjectionAngle>() {
  static const Vocabulary v("ProjectionAngle", {"first-angle", "third-angle"});
  return v;
}
template <>
const Vocabulary& vocabulary<SheetSize>() {
  static const Vocabulary v("SheetSize", {"A4", "A3", "A2", "A1", "A0", "Letter", "Tabloid"});
  return v;
}
template <>
const Vocabulary& vocabulary<SheetOrientation>() {
  static const Vocabulary v("SheetOrientation", {"landscape", "portrait"});
  return v;
}
template <>
const Vocabulary& vocabulary<ViewKind>() {
  static const Vocabulary v("ViewKind", {"standard", "detail", "section"});
  return v;
}
// There is no alias here, so "isometric" is refused and only "iso" is read.
template <>
const Vocabulary& vocabulary<ViewOrientation>() {
  static const Vocabulary v("ViewOrientation", {"front", "back", "left", "right", "top", "bottom", "iso"});
  return v;
}
template <>
const Vocabulary& vocabulary<SectionDirection>() {
  static const Vocabulary v("SectionDirection", {"vertical", "horizontal"});
  return v;
}
template <>
const Vocabulary& vocabulary<DrawingDimensionKind>() {
  static const Vocabulary v("DrawingDimensionKind",
                            {"linear", "horizontal", "vertical", "radius", "diameter", "angle", "ordinate"});
  return v;
}
template <>
const Vocabulary& vocabulary<DimensionAxis>() {
  static const Vocabulary v("DimensionAxis", {"x", "y"});
  return v;
}
template <>
const Vocabulary& vocabulary<ToleranceKind>() {
  static const Vocabulary v("ToleranceKind", {"symmetric", "deviation", "limits", "fit", "basic", "reference"});
  return v;
}
template <>
const Vocabulary& vocabulary<FitDisplay>() {
  static const Vocabulary v("FitDisplay", {"class", "deviations", "limits"});
  return v;
}
template <>
const Vocabulary& vocabulary<AnnotationKind>() {
  // Both aliases point at index 5, feature_control_frame, and are written back under that
  // spelling. A kind inserted before it shifts the index, and the two numbers must follow.
  static const Vocabulary v("AnnotationKind",
                            {"note", "hole_callout", "centerline", "center_mark", "datum", "feature_control_frame",
                             "surface_finish", "bom_table", "balloon"},
                            {{"fcf", 5}, {"geometric_tolerance", 5}});
  return v;
}
template <>
const Vocabulary& vocabulary<GdtCharacteristic>() {
  static const Vocabulary v("GdtCharacteristic",
                            {"straightness", "flatness", "circularity", "cylindricity", "profile_line",
                             "profile_surface", "perpendicularity", "parallelism", "angularity", "position",
                             "concentricity", "symmetry", "runout", "total_runout"});
  return v;
}
// The spellings are the single letters: kMaximum is written "M" and kLeast "L".
template <>
const Vocabulary& vocabulary<MaterialCondition>() {
  static const Vocabulary v("MaterialCondition", {"M", "L"});
  return v;
}
template <>
const Vocabulary& vocabulary<FinishProcess>() {
  static const Vocabulary v("FinishProcess", {"any", "removal", "no_removal"});
  return v;
}
template <>
const Vocabulary& vocabulary<BomStructure>() {
  static const Vocabulary v("BomStructure", {"top", "indented", "flat"});
  return v;
}
template <>
const Vocabulary& vocabulary<BomColumn>() {
  static const Vocabulary v("BomColumn", {"item", "name", "quantity", "file", "volume", "mass", "material"});
  return v;
}

// These are the printed headings, separate from the JSON spellings: kQuantity is "quantity" in a
// file but "QTY" in the table. The array is indexed by the enum value without a check, so it must
// grow and be reordered together with BomColumn.
std::string_view bom_column_heading(BomColumn column) {
  static constexpr std::array<std::string_view, 7> kHeadings = {"ITEM",       "NAME",   "QTY",     "FILE",
                                                                "VOLUME mm³", "MASS g", "MATERIAL"};
  return kHeadings[static_cast<std::size_t>(column)];
}

}  // namespace vantorel::core::drawing
