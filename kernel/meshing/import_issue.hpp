#pragma once
#include <optional>
#include <string>

namespace vantorel::kernel::meshing {

// One thing of an imported file that did not come through as it was: the
// issue's code, its complete sentence, the body, shell or entity it concerns
// (none for the whole file), and whether the sentence belongs to the
// import's warnings. The import report folds these by code.
struct ImportIssue {
  std::string code;
  std::string message;
  std::optional<std::string> subject;
  bool warning = false;

  friend bool operator==(const ImportIssue&, const ImportIssue&) = default;
};

}  // namespace vantorel::kernel::meshing
