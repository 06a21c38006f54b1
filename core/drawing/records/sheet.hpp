#pragma once
// The page records of a drawing: the drawing-wide settings (SheetDef), one
// record per sheet that overrides them (Sheet), and the title block. A
// drawing without sheet records has one implicit sheet, "s1", with the
// drawing-wide settings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/records/reading.hpp"
#include "core/drawing/records/scale.hpp"
#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

// The id of the implicit sheet of a drawing without sheet records.
inline constexpr std::string_view kImplicitSheetId = "s1";

// Drawing-wide page settings; keys outside these are skipped on reading.
struct SheetDef {
  SheetSize size = SheetSize::kA3;
  SheetOrientation orientation = SheetOrientation::kLandscape;
  std::optional<Scale> scale;
  // Projection method of the whole drawing; no sheet overrides it.
  ProjectionAngle projection = ProjectionAngle::kFirstAngle;

  friend bool operator==(const SheetDef&, const SheetDef&) = default;

  static base::Result<SheetDef, std::string> from_json_value(const json::Value& value);
  static base::Result<SheetDef, json::Error> deserialize(std::string_view text);
  static json::Value to_json_value(const SheetDef& sheet);
};

// One sheet; every setting it leaves out comes from the SheetDef. Keys
// outside these five are refused.
struct Sheet {
  std::string id;
  std::optional<std::string> name;
  std::optional<SheetSize> size;
  std::optional<SheetOrientation> orientation;
  std::optional<Scale> scale;

  friend bool operator==(const Sheet&, const Sheet&) = default;

  static base::Result<Sheet, std::string> from_json_value(const json::Value& value);
  static base::Result<Sheet, json::Error> deserialize(std::string_view text);
  static json::Value to_json_value(const Sheet& sheet);
};

// Free texts of the title block; keys outside these are skipped on reading.
struct TitleBlock {
  std::string title;
  std::string part_number;
  std::string material;
  std::string author;
  std::string date;
  std::string revision;
  std::optional<std::string> company;
  std::optional<std::string> checked;
  std::optional<std::string> tolerance;

  friend bool operator==(const TitleBlock&, const TitleBlock&) = default;

  static base::Result<TitleBlock, std::string> from_json_value(const json::Value& value);
  static base::Result<TitleBlock, json::Error> deserialize(std::string_view text);
  static json::Value to_json_value(const TitleBlock& block);
};

struct PaperSize {
  double width = 0.0;   // mm
  double height = 0.0;  // mm
  friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

// A size as the JSON string of its name ("A4"), as drawing results show it.
json::Value to_json_value(SheetSize size);

// Page width and height: landscape puts the long side across.
PaperSize sheet_paper_size(SheetSize size, SheetOrientation orientation);

// The ids of the sheet records in order, or "s1" alone when there are none.
std::vector<std::string> sheet_ids(const std::vector<Sheet>& sheets);

// "no sheet '<id>' (sheets: <ids>)", the ids joined by ", ".
std::string no_sheet_error(const std::vector<Sheet>& sheets, std::string_view id);

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <>
struct Mapping<core::drawing::SheetDef> : RecordMapping<core::drawing::SheetDef> {
  static const Record<core::drawing::SheetDef>& record();
};
template <>
struct Mapping<core::drawing::Sheet> : RecordMapping<core::drawing::Sheet> {
  static const Record<core::drawing::Sheet>& record();
};
template <>
struct Mapping<core::drawing::TitleBlock> : RecordMapping<core::drawing::TitleBlock> {
  static const Record<core::drawing::TitleBlock>& record();
};

}  // namespace vantorel::base::json
