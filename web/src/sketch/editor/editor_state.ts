// What the sketch editor shows at one moment: the working copy, its solve,
// the tool in hand and the pointer's findings. The controller keeps it and
// the overlay and panels draw from it, so it lives apart from both.
import type { P2, PlaneFrame, TextOutlines } from "../geometry";
import type { Content } from "./content";
import type { Report } from "./services";
import type { Hit, Snapped } from "./snapping";
import type { TextOptions, ToolState } from "./tools";

export type HintTone = "info" | "warn" | "error";
export interface Hint {
  text: string;
  tone: HintTone;
}

export interface ToolOptions {
  text: TextOptions;
  filletRadius: number;
  chamferDistance: number;
  offsetDistance: number;
  offsetBoth: boolean;
  conicRho: number;
}

export const defaultToolOptions = (): ToolOptions => ({
  text: { text: "Text", height: 5, font: "sans", bold: false, italic: false },
  filletRadius: 2,
  chamferDistance: 1,
  offsetDistance: 2,
  offsetBoth: false,
  conicRho: 0.5,
});

export interface SelectionToolValues {
  linearCount: number;
  spacing: number;
  direction: number;
  circularCount: number;
  dx: number;
  dy: number;
  rotate: number;
  scale: number;
  copy: boolean;
}

export const defaultSelectionToolValues = (): SelectionToolValues => ({
  linearCount: 3,
  spacing: 10,
  direction: 0,
  circularCount: 6,
  dx: 10,
  dy: 0,
  rotate: 90,
  scale: 2,
  copy: false,
});

export interface EditorState {
  plane: unknown;
  frame: PlaneFrame | null;
  profiles: unknown[];
  content: Content;
  report: Report | null;
  regions: number;
  openSegments: string[];
  innerSegments: string[];
  profileError: string | null;
  outlines: TextOutlines;
  past: Content[];
  future: Content[];
  dirty: boolean;
  tool: ToolState;
  construction: boolean;
  gridSnap: boolean;
  opts: ToolOptions;
  selectionValues: SelectionToolValues;
  selection: string[];
  hover: Hit;
  cursor: P2 | null;
  snapped: Snapped | null;
  dragging: boolean;
  editingDim: string | null;
  trimPath: P2[] | null;
  hint: Hint | null;
  canEdit: boolean;
  notice: string | null;
  commitError: string | null;
  committing: boolean;
  /** Leaving without saving was asked for while the sketch held changes: the panel asks first. */
  leaving: boolean;
}
