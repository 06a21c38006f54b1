#pragma once
// The whole-document check of a drawing: the first rule a document breaks,
// as the sentence that names the item and says what is needed. The rules run
// in a fixed order (sheets, views, dimensions, annotations, each in list
// order), so fixing faults one by one walks through them in that order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

// The two text checks that belong to the annotation and fit tables: a fit
// class looked up for a nominal size of 10 mm, and one datum reference
// text. Each gives nothing or its own sentence; an unset check accepts
// every text (the layout library supplies both).
struct TextChecks {
  std::function<std::optional<std::string>(std::string_view fit_class)> fit_class;
  std::function<std::optional<std::string>(std::string_view datum)> datum_refs;
};

// "invalid id '<id>': use 1-64 letters, digits, '_' or '-'".
std::optional<std::string> validate_item_id(std::string_view id);

std::optional<std::string> validate_tolerance(const Tolerance& tolerance, const TextChecks& checks);

std::optional<std::string> validate_annotation_kind(const std::vector<Dimension>& dimensions,
                                                    const Annotation& annotation, const TextChecks& checks);

std::optional<std::string> validate_drawing(const DrawingDocument& document, const TextChecks& checks);

// The ISO 286 fit lookup and the datum reference reader, as the drawing
// validation uses them.
TextChecks standard_text_checks();

}  // namespace vantorel::core::drawing
