// Rules of the controls laid over the viewport: the view cube's cells and
// drag, the context menu's entries, the selection-filter bar's keys, and the
// texts of the start screen and the progress overlay.
import type { EntityRef } from "../store/ui_store";
import { kSelectionFilters, type SelectionFilter } from "./selection";
import type { Vec3 } from "./scene_math";

export type CubeFace = "front" | "back" | "right" | "left" | "top" | "bottom";

/** Each face's normal n, right u and up v. */
export const kCubeFrames: Record<CubeFace, { n: Vec3; u: Vec3; v: Vec3; label: string }> = {
  front: { n: [0, -1, 0], u: [1, 0, 0], v: [0, 0, 1], label: "Front" },
  back: { n: [0, 1, 0], u: [-1, 0, 0], v: [0, 0, 1], label: "Back" },
  right: { n: [1, 0, 0], u: [0, 1, 0], v: [0, 0, 1], label: "Right" },
  left: { n: [-1, 0, 0], u: [0, -1, 0], v: [0, 0, 1], label: "Left" },
  top: { n: [0, 0, 1], u: [1, 0, 0], v: [0, 1, 0], label: "Top" },
  bottom: { n: [0, 0, -1], u: [1, 0, 0], v: [0, -1, 0], label: "Bottom" },
};

/** The view a cell sets: the centre cell the face's standard view, others an edge or corner direction. */
export function cubeCell(face: CubeFace, column: number, row: number): { view: CubeFace } | { direction: Vec3 } {
  if (column === 1 && row === 1) return { view: face };
  const { n, u, v } = kCubeFrames[face];
  const a = column - 1;
  const b = 1 - row;
  return { direction: [n[0] + a * u[0] + b * v[0], n[1] + a * u[1] + b * v[1], n[2] + a * u[2] + b * v[2]] };
}

export const cubeCellLabel = (face: CubeFace, column: number, row: number) =>
  column === 1 && row === 1 ? `${kCubeFrames[face].label} view` : `${kCubeFrames[face].label} view (${row}${column})`;

/** A cube drag starts beyond 3 pixels for a mouse, 8 for touch and pen; it then orbits 0.8° per pixel. */
export const cubeDragThreshold = (pointerType: string) => (pointerType === "mouse" ? 3 : 8);
export const kCubeOrbitDegPerPixel = 0.8;

export const kCubeTurns: ReadonlyArray<{ label: string; yaw: number; pitch: number }> = [
  { label: "Rotate up 90°", yaw: 0, pitch: -90 },
  { label: "Rotate down 90°", yaw: 0, pitch: 90 },
  { label: "Rotate left 90°", yaw: -90, pitch: 0 },
  { label: "Rotate right 90°", yaw: 90, pitch: 0 },
];

/** The filter after an arrow key: right or down the next, left or up the previous, wrapping. */
export function filterAfterKey(current: SelectionFilter, key: string): SelectionFilter | null {
  const step = key === "ArrowRight" || key === "ArrowDown" ? 1 : key === "ArrowLeft" || key === "ArrowUp" ? -1 : 0;
  if (step === 0) return null;
  const ids = kSelectionFilters.map((f) => f.id);
  const at = Math.max(0, ids.indexOf(current));
  return ids[(at + step + ids.length) % ids.length]!;
}

// ---- context menu

export type MenuEntry =
  | { type: "heading"; label: string }
  | { type: "separator" }
  | { type: "item"; id: string; label: string; checked?: boolean; disabled?: boolean };

export interface MenuContext {
  ref: EntityRef | null;
  filter: SelectionFilter;
  selection: readonly EntityRef[];
  bodyName: (key: string) => string;
  /** The model of a body is a part and no sketch session is open. */
  canSketchOn: (key: string) => boolean;
  planarFace: (ref: EntityRef) => boolean;
  bodyHidden: (key: string) => boolean;
  anyHidden: boolean;
  candidates: number;
  displayModes: ReadonlyArray<{ id: string; label: string; checked: boolean; disabled: boolean }>;
}

const sameRef = (a: EntityRef, b: EntityRef) => a.bodyId === b.bodyId && a.kind === b.kind && (a.kind === "body" || a.id === b.id);

export function contextMenu(c: MenuContext): MenuEntry[] {
  const sep: MenuEntry = { type: "separator" };
  if (!c.ref) {
    const out: MenuEntry[] = [
      { type: "heading", label: "View" },
      { type: "item", id: "view.fit", label: "Zoom to fit" },
      { type: "item", id: "view.previous", label: "Previous view" },
      { type: "item", id: "view.normal", label: "Normal to (nearest view)" },
      { type: "item", id: "view.front", label: "Front" },
      { type: "item", id: "view.right", label: "Right" },
      { type: "item", id: "view.top", label: "Top" },
      { type: "item", id: "view.iso", label: "Isometric" },
      sep,
      { type: "heading", label: "Display" },
      ...c.displayModes.map((m): MenuEntry => ({ type: "item", id: `display.${m.id}`, label: m.label, checked: m.checked, disabled: m.disabled })),
    ];
    if (c.selection.length > 0) out.push({ type: "item", id: "selection.clear", label: "Clear selection" });
    if (c.anyHidden) out.push({ type: "item", id: "bodies.showAll", label: "Show all bodies" });
    return out;
  }
  const ref: EntityRef = c.filter === "body" ? { bodyId: c.ref.bodyId, kind: "body" } : c.ref;
  const body = c.bodyName(ref.bodyId);
  const kindLabel = { face: "Face", edge: "Edge", vertex: "Vertex", body: "" }[ref.kind];
  const out: MenuEntry[] = [{ type: "heading", label: ref.kind === "body" ? body : `${kindLabel} ${ref.id} · ${body}` }];
  const planar = ref.kind === "face" && c.planarFace(ref);
  if (planar && c.canSketchOn(ref.bodyId)) out.push({ type: "item", id: "sketch.onFace", label: "Sketch on face" }, sep);
  if (c.candidates > 1) out.push({ type: "item", id: "selection.other", label: `Select other… (${c.candidates})` });
  const selected = c.selection.some((s) => sameRef(s, ref));
  out.push(selected ? { type: "item", id: "selection.remove", label: "Remove from selection" } : { type: "item", id: "selection.select", label: "Select" });
  if (!selected && c.selection.length > 0) out.push({ type: "item", id: "selection.add", label: "Add to selection" });
  if (ref.kind !== "body") out.push({ type: "item", id: "selection.body", label: "Select body" });
  out.push(sep);
  if (planar) out.push({ type: "item", id: "view.normalToFace", label: "Normal to" });
  out.push({ type: "item", id: "body.zoom", label: "Zoom to body" });
  out.push(c.bodyHidden(ref.bodyId) ? { type: "item", id: "body.show", label: "Show body" } : { type: "item", id: "body.hide", label: "Hide body" });
  out.push({ type: "item", id: "body.isolate", label: "Isolate body" });
  if (c.anyHidden) out.push({ type: "item", id: "bodies.showAll", label: "Show all bodies" });
  out.push(sep, { type: "item", id: "view.fitAll", label: "Zoom to fit all" });
  return out;
}

// ---- start screen and progress

export interface RecentFile {
  path: string;
  name: string;
  openedAt: number;
}

/** The six most recently opened files, newest first. */
export const recentShown = (files: readonly RecentFile[]) => [...files].sort((a, b) => b.openedAt - a.openedAt).slice(0, 6);

/** The folder of a path, or the whole path when it has none. */
export function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return at > 0 ? path.slice(0, at) : path;
}

export const startSubline = (canMakeParts: boolean) =>
  canMakeParts ? "Design a parametric part, or open a STEP model to inspect and measure it." : "Open a STEP model to inspect, measure and review it.";

export interface Progress {
  title?: string;
  name?: string;
  stage?: string;
  elapsedS?: number;
  cancelling?: boolean;
}

export function elapsedText(seconds: number | undefined): string | null {
  if (seconds === undefined || !Number.isFinite(seconds) || seconds < 5) return null;
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  return `${Math.floor(s / 60)} min ${String(s % 60).padStart(2, "0")} s`;
}

export function progressLines(p: Progress): { title: string; name: string; stage: string | null } {
  const elapsed = elapsedText(p.elapsedS);
  return {
    title: p.title ?? (p.name ? "Opening model…" : "Waiting for a file…"),
    name: p.name ?? "Choose a STEP file in the dialog",
    stage: p.stage ? `${p.stage}${elapsed ? ` · ${elapsed}` : ""}` : null,
  };
}

// ---- view toolbar

/** A command as the toolbar reads it from the catalogue. */
export interface ToolbarCommand {
  id: string;
  title: string;
  hint?: string;
  shortcut?: string;
  checked?: boolean;
  disabled?: boolean;
  run: () => void;
}

export type ToolbarItem =
  | { type: "button"; command: ToolbarCommand }
  | { type: "menu"; label: string; heading?: string; items: ToolbarCommand[]; highlighted?: boolean };

/** The title a toolbar button shows: its title, " — " and its hint when it has one. */
export const toolbarTitle = (c: ToolbarCommand) => (c.hint ? `${c.title} — ${c.hint}` : c.title);

const kDisplayOrder = ["display.shaded-edges", "display.shaded", "display.hidden-lines", "display.wireframe", "display.zebra", "display.curvature"];

/** The view toolbar in order, each command looked up by id; missing ones are left out. */
export function viewToolbar(lookup: (id: string) => ToolbarCommand | undefined, o: { navToolActive: string | null; displayLabel: string; perspective: boolean }): ToolbarItem[] {
  const have = (ids: string[]) => ids.map(lookup).filter((c): c is ToolbarCommand => !!c);
  const buttons = (ids: string[]): ToolbarItem[] => have(ids).map((command) => ({ type: "button", command }));
  const out: ToolbarItem[] = [...buttons(["view.fit", "view.tool.zoomArea", "view.previous", "view.tool.pan", "view.tool.rotate"])];
  const nav = have(["view.tool.zoom", "view.tool.roll", "view.zoomIn", "view.zoomOut", "view.zoomToSelection", "view.rollLeft", "view.rollRight"]);
  if (nav.length) out.push({ type: "menu", label: "More navigation: zoom, roll, zoom to selection", heading: "Navigate", items: nav, highlighted: o.navToolActive === "zoom" || o.navToolActive === "roll" });
  const views = have(["view.front", "view.back", "view.left", "view.right", "view.top", "view.bottom", "view.iso", "view.normalTo", "view.orientation"]);
  if (views.length) out.push({ type: "menu", label: "Standard views", items: views });
  const display = have(kDisplayOrder);
  if (display.length) out.push({ type: "menu", label: `Display style: ${o.displayLabel}`, items: display });
  const projection = lookup("view.toggleProjection");
  if (projection) out.push({ type: "button", command: { ...projection, title: o.perspective ? "Perspective (click for orthographic)" : "Orthographic (click for perspective)" } });
  out.push(...buttons(["view.section", "view.silhouettes"]));
  return out;
}
