#pragma once
// FieldVisitor: what a walk over a value's typed fields reports, member by
// member in the order the value's writer writes them (json::visit_fields in
// mapping.hpp drives it from the same record descriptions), without text.
//
// A member and an element each open a step (member() with the key the text
// would hold, element() with the index) that leave() closes; inside it come
// the value's leaves, or further steps. null() stands exactly where the text
// would hold null (a none written, a unit); number() gets every float, the
// non-finite ones included (which the text spells null). A record reports
// its type around its members, so that a caller can tell the fields of one
// record type from another's of the same name; expression() is a text that
// its type marks as an expression to evaluate rather than a plain string.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <typeinfo>

namespace vantorel::base::json {

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  virtual void member(std::string_view /*key*/) {}
  virtual void element(std::size_t /*index*/) {}
  virtual void leave() {}

  virtual void begin_record(const std::type_info& /*type*/) {}
  virtual void end_record() {}

  virtual void null() {}
  virtual void boolean(bool) {}
  virtual void unsigned_integer(std::uint64_t) {}
  virtual void signed_integer(std::int64_t) {}
  virtual void number(double) {}
  virtual void string(std::string_view) {}
  virtual void expression(std::string_view /*text*/) {}
};

// Reports what `text` (a writer's JSON text) holds, in its order: the walk
// of a value whose mapping gives neither a description nor a walk of its own.
void visit_written_text(FieldVisitor& v, std::string_view text);

}  // namespace vantorel::base::json
