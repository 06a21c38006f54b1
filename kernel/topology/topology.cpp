/*
 * Instantiates the edge, wire, face and solid templates for the model and the meshed geometry,
 * matching the extern template declarations in the header.
 */
#include "kernel/topology/topology.hpp"

#include "kernel/topology/topology_impl.hpp"

namespace vantorel::kernel::topology {

template class BasicEdge<Curve>;
template class BasicEdge<PolylineCurve>;
template class BasicWire<Curve>;
template class BasicWire<PolylineCurve>;
template class BasicFace<Curve, Surface>;
template class BasicFace<PolylineCurve, FaceMesh>;
template class BasicSolid<Curve, Surface>;
template class BasicSolid<PolylineCurve, FaceMesh>;

}  // namespace vantorel::kernel::topology
