// The topology templates over the boolean's edge curves.
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/topology/topology_impl.hpp"

namespace vantorel::kernel::topology {

template class BasicEdge<solid::BooleanCurve>;
template class BasicWire<solid::BooleanCurve>;
template class BasicFace<solid::BooleanCurve, geometry::Surface>;

}  // namespace vantorel::kernel::topology
