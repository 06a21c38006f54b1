// Where the floating panels over the viewport stand: in the right-hand
// column below the view cube (134 px square at the top right, 8 px in), so
// that none covers the cube, and below the confirmation corner while it
// stands in its place there, so that none covers a form's or a sketch's own
// OK and Cancel; they scroll in themselves rather than run past the
// selection bar at the foot of the viewport. Modal dialogs stand above all
// of them, whichever part of the window opened them.
import { cornerPosition, kCornerSize } from "./confirm_target";

export const kPanelsBelowViewCube = "absolute right-2 z-10 flex flex-col gap-2 overflow-y-auto";

/** The layer of every modal dialog's backdrop: above the panels, the corner and the toolbox. */
export const kModalLayer = "z-50";

const kCubeFoot = 150;
const kGap = 8;
/** What the column leaves free at the viewport's foot for the selection bar. */
const kFootRoom = 56;

/** The column's top and height limit (px) within the viewport. */
export function panelsPlace(cornerInPlace: boolean, touch: boolean): { top: number; maxHeight: string } {
  const corner = cornerPosition(null, touch, { width: 0, height: 0 }, kCornerSize).top + kCornerSize.height + kGap;
  const top = cornerInPlace ? Math.max(kCubeFoot, corner) : kCubeFoot;
  return { top, maxHeight: `calc(100% - ${top + kFootRoom}px)` };
}
