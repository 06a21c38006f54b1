#pragma once
// The check an edited part document passes before it is regenerated: what
// edits can leave behind that regeneration cannot make sense of whatever the
// geometry (out-of-range styles, broken or duplicate reference images, and
// feature shapes that contradict themselves). Reads only; the first problem
// found, in document order, is the answer.
#include <optional>
#include <string>

#include "core/part/part_document.hpp"

namespace vantorel::core::part {

struct DocumentProblem {
  std::optional<std::string> feature_id;  // the feature or reference image at fault
  std::string message;
  bool operator==(const DocumentProblem&) const = default;
};

std::optional<DocumentProblem> check_part_document(const PartDocument& document);

}  // namespace vantorel::core::part
