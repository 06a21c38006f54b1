#include "core/sketch/edit/edit_kinds_impl.hpp"

// Edit kinds whose geometry is not built yet refuse with a sentence, so a
// batch that names one fails whole instead of half-applying.
namespace vantorel::core::sketch::edit {

namespace {
EditResult unavailable(const char* kind) {
  return base::Err(std::string("the ") + kind + " edit is not available in this version");
}
}  // namespace

EditResult apply_offset(SketchEditor&, const SketchEdit::Offset&) { return unavailable("offset"); }

}  // namespace vantorel::core::sketch::edit
