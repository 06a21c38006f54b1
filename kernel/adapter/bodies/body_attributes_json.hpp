#pragma once
// JSON form of a solid's attribute tables:
//   {"vertices":T,"edges":T,"faces":T,"trim_curves":T,"iso_parameters":T}
//   T = {"attrs":{name:{"values":{"<id>":{"<Kind>":payload}}}}}
// Names in byte order, identifiers (decimal, in quotes) in numeric order;
// within one `attrs` or `values` object a repeated name or identifier keeps
// the later entry, while a repeated record member is refused. Single-
// precision payloads (F32, Color) are written in their own shortest form, so
// the float nearest to one tenth is 0.1.
#include "base/json/json.hpp"
#include "kernel/topology/solid_attributes.hpp"

namespace vantorel::base::json {

template <>
struct Mapping<kernel::topology::SolidAttributes> {
  static void read(Deserializer& d, kernel::topology::SolidAttributes& out);
  static void write(Writer& w, const kernel::topology::SolidAttributes& a);
};

}  // namespace vantorel::base::json
