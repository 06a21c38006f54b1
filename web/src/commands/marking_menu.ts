// The mouse-gesture and marking menus: which commands sit in which slot for
// the navigation preset and the gesture preference, and which slot a drag
// points at (0 is up, growing clockwise).
import type { NavPreset } from "../store/defaults";

export interface Slot {
  id: string;
  label: string;
}

const kMarking: Slot[] = [
  { id: "edit.repeat", label: "Repeat" }, { id: "part.feature.extrude", label: "Extrude" }, { id: "edit.redo", label: "Redo" },
  { id: "part.feature.hole", label: "Hole" }, { id: "part.feature.sketch", label: "Sketch" }, { id: "view.normalTo", label: "Look At" },
  { id: "edit.undo", label: "Undo" }, { id: "edit.delete", label: "Delete" },
];
const kGestures8: Slot[] = [
  { id: "view.top", label: "Top" }, { id: "view.iso", label: "Isometric" }, { id: "view.right", label: "Right" }, { id: "view.fit", label: "Zoom to Fit" },
  { id: "view.front", label: "Front" }, { id: "view.previous", label: "Previous View" }, { id: "view.left", label: "Left" }, { id: "view.normalTo", label: "Normal To" },
];
const kGestures4: Slot[] = [{ id: "view.top", label: "Top" }, { id: "view.right", label: "Right" }, { id: "view.front", label: "Front" }, { id: "view.iso", label: "Isometric" }];

/** The menu of a preset and gesture count; any other combination shows the marking menu. */
export function gestureSlots(preset: NavPreset, gestures: number): { slots: Slot[]; gestureMode: boolean } {
  if (preset === "classic" && gestures === 8) return { slots: kGestures8, gestureMode: true };
  if (preset === "classic" && gestures === 4) return { slots: kGestures4, gestureMode: true };
  return { slots: kMarking, gestureMode: false };
}

/** Whether right drags open a menu at all for this preset and preference. */
export const gesturesEnabled = (preset: NavPreset, gestures: number) => preset === "marking-menu" || (preset === "classic" && (gestures === 4 || gestures === 8));

/** The slot a drag of (dx, dy) from the press points at, or null inside 18 px. */
export function dragSector(dx: number, dy: number, n: number): number | null {
  if (!(Math.hypot(dx, dy) >= 18) || n <= 0) return null;
  let angle = Math.atan2(dx, -dy);
  if (angle < 0) angle += 2 * Math.PI;
  return Math.floor((angle + Math.PI / n) / ((2 * Math.PI) / n)) % n;
}

/** Where slot i's pill sits, relative to the centre, at the ring's radius. */
export function slotOffset(i: number, n: number, radius = 86): { x: number; y: number } {
  const a = (2 * Math.PI * i) / n;
  const r = (v: number) => Math.round(v * 1000) / 1000 + 0;
  return { x: r(Math.sin(a) * radius), y: r(-Math.cos(a) * radius) };
}
