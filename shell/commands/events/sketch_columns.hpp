#pragma once
// The entities of a part's sketches as the page takes them in with a change:
// in columns beside the document instead of one object each inside it. An
// imported drawing's 20,000 circles were 62 bytes of text each, and reading
// that text made the page build, besides the objects it keeps, a parse of
// the same size again before its first collection.
//
// The document goes without the entities of the sketches whose entities are
// mostly of the lettered kinds below; "sketchEntities" holds one element for
// each such sketch:
//   feature  its position in the document's feature list
//   kinds    one letter per entity, in the sketch's order: p point, l line,
//            a arc, c circle, upper case for construction geometry; o an
//            entity of another kind, or one that follows a model edge, taken
//            whole from "others"
//   ids      the ids of the lettered entities, in order
//   numbers  their coordinates, in order: a point's at; a line's start and
//            end; an arc's center, start and end; a circle's center and
//            radius
//   others   the "o" entities, each as the document writes it
// Numbers are spelled as the document's own text spells them, so the page
// reads the very values it would have read there.
#include <string>

#include "core/part/part_document.hpp"

namespace vantorel::shell::commands {

inline constexpr const char* kSketchEntitiesMember = "sketchEntities";

// Whether any sketch of the document goes in columns.
bool has_entity_columns(const core::part::PartDocument& document);

// The document without the entities of the sketches that go in columns;
// everything else copied.
core::part::PartDocument without_sketch_entities(const core::part::PartDocument& document);

// The columns of every sketch that goes in them, as the compact text of a
// JSON array ("[]" when there is none).
std::string sketch_entity_columns(const core::part::PartDocument& document);

}  // namespace vantorel::shell::commands
