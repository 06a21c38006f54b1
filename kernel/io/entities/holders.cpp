/*
 * Reads the leading four attributes of a surface curve record in order and stops at the first one
 * that is absent or refused.
 */
#include "kernel/io/entities/holders.hpp"

namespace vantorel::kernel::io::entities {

ReadResult<SurfaceCurveParams> read_surface_curve_params(const StepParameter& p) {
  if (p.kind != ParameterKind::List) {
    return base::Err(ReadError{messages::wrong_kind(p, "tuple struct SurfaceCurveParams")});
  }
  const auto items = p.list();
  // `read` is the number of attributes already taken, which equals the length of the short list.
  auto short_list = [](std::size_t read) {
    return base::Err(
        ReadError{messages::wrong_count(read, "tuple struct SurfaceCurveParams with 4 elements")});
  };
  SurfaceCurveParams out;
  std::optional<ReadError> error;
  // Each length test stands just before its read, so a bad second attribute is reported ahead of a
  // missing fourth.
  if (items.size() < 1) return short_list(0);
  if (!reading_detail::read_into(out.name, items[0], error)) return base::Err(std::move(*error));
  if (items.size() < 2) return short_list(1);
  if (!reading_detail::read_into(out.curve_3d, items[1], error)) return base::Err(std::move(*error));
  if (items.size() < 3) return short_list(2);
  if (!reading_detail::read_into(out.associated_geometry, items[2], error)) {
    return base::Err(std::move(*error));
  }
  if (items.size() < 4) return short_list(3);
  if (!reading_detail::read_into(out.master_representation, items[3], error)) {
    return base::Err(std::move(*error));
  }
  return out;
}

}  // namespace vantorel::kernel::io::entities
