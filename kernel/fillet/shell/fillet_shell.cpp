/*
 * Instantiates the topology templates for the engine's curve and surface types, as the header's
 * extern declarations require, and makes the oriented geometry copies. Dropping an instantiation
 * can leave other users of that template without a definition at link time.
 */
#include "kernel/fillet/shell/fillet_shell.hpp"

#include <cstdio>

#include "kernel/topology/topology_impl.hpp"

namespace vantorel::kernel::topology {
template class BasicEdge<fillet::FilletCurve>;
template class BasicWire<fillet::FilletCurve>;
template class BasicFace<fillet::FilletCurve, fillet::NurbsSurface>;
}  // namespace vantorel::kernel::topology

namespace vantorel::kernel::fillet {

std::string edge_id_text(EdgeId id) {
  // Two characters for the prefix, two hex digits per byte and the terminator: with 8-byte
  // pointers, 2 + 16 + 1 = 19.
  char text[2 + 2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(text, sizeof text, "0x%jx", static_cast<std::uintmax_t>(id.value()));
  return text;
}

FilletCurve oriented_curve(const SharedCurve& curve, bool orientation) {
  return curve.read([orientation](const FilletCurve& c) { return orientation ? c : c.inverse(); });
}

FilletCurve oriented_curve(const Edge& edge) {
  return oriented_curve(edge.curve_handle(), edge.orientation());
}

NurbsSurface oriented_surface(const Face& face) {
  NurbsSurface surface = face.surface();
  if (!face.orientation()) surface.swap_axes();
  return surface;
}

}  // namespace vantorel::kernel::fillet
