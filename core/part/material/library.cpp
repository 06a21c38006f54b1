#include "core/part/material/library.hpp"

#include <mutex>

#include "base/json/json.hpp"
#include "base/panic.hpp"
#include "core/part/material/library_text.hpp"

namespace vantorel::core::part {

namespace {

// The loader reads "materials" only; "schema", "units" and "notes" are there
// for people reading the text.
struct LibraryText {
  std::vector<Material> materials;
};

}  // namespace

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::LibraryText> : RecordMapping<core::part::LibraryText> {
  static const Record<core::part::LibraryText>& record() {
    static const auto r = Record<core::part::LibraryText>("MaterialLibrary")
                              .field("materials", &core::part::LibraryText::materials);
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::part {

const std::vector<Material>& material_library() {
  static std::once_flag once;
  static std::vector<Material> library;
  std::call_once(once, [] {
    auto text = base::json::from_text<LibraryText>(material_library_text());
    // The text is part of the program; a build whose text does not read is
    // defective and must not hand out part of a library.
    if (!text) base::panic("protocol/materials.json is valid: " + text.error().text());
    library = std::move(text.value().materials);
  });
  return library;
}

}  // namespace vantorel::core::part
