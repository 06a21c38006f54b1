#pragma once
// How a placed view maps its own points (model mm at scale 1) to the sheet:
// position + (q − model_center) × scale; y is not mirrored.
#include "core/drawing/layout/plane_point.hpp"

namespace vantorel::core::drawing {

struct ViewMapping {
  PlanePoint position;      // sheet mm
  PlanePoint model_center;  // view mm drawn at `position`
  double scale = 1.0;

  PlanePoint to_sheet(PlanePoint q) const {
    return {position.x + (q.x - model_center.x) * scale, position.y + (q.y - model_center.y) * scale};
  }
};

// The box of a view's edges on its sheet, sheet mm.
struct ViewBox {
  PlanePoint min;
  PlanePoint max;
};

}  // namespace vantorel::core::drawing
