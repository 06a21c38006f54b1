// The sheet canvas without the page: camera, path data, distances, picking,
// what a pick highlights and what a gesture reports on release. The
// component only wires pointer, wheel and key events to these.
import type { DrawingState, Pt, RenderedSheet, SheetItem, SheetLayer, SheetViewFrame } from "./state";
import { sheetToView, type DrawingSelection, type DrawingTool } from "./tools";
import type { CanvasReport } from "./controller";

export const kLayerStyles: Record<SheetLayer, { width: number; dash: string | null }> = {
  border: { width: 0.7, dash: null },
  title: { width: 0.35, dash: null },
  visible: { width: 0.5, dash: null },
  hidden: { width: 0.25, dash: "3 1.5" },
  tangent: { width: 0.18, dash: null },
  center: { width: 0.18, dash: "8 1.5 1.5 1.5" },
  dim: { width: 0.18, dash: null },
  text: { width: 0.25, dash: null },
  hatch: { width: 0.13, dash: null },
};

export const kColours = {
  ink: "#16181d",
  selection: "#2563eb",
  hover: "#3b82f6",
  picked: "#f97316",
  paper: "#ffffff",
  desk: "#dfe3e8",
  deskDark: "#24282f",
} as const;

export const kPickPixels = 6;
export const kMinZoom = 0.05;
export const kMaxZoom = 80;

export type Pick = DrawingSelection;

export interface Camera {
  z: number;
  x: number;
  y: number;
}

export const screenToSheet = (c: Camera, sx: number, sy: number): Pt => [(sx - c.x) / c.z, (c.y - sy) / c.z];

export function fitCamera(w: number, h: number, sheetW: number, sheetH: number): Camera {
  const z = Math.max(kMinZoom, Math.min((w - 56) / sheetW, (h - 56) / sheetH));
  return { z, x: (w - sheetW * z) / 2, y: (h + sheetH * z) / 2 };
}

export const initialCamera = (h: number): Camera => ({ z: 1, x: 0, y: h });

/** The text whose change makes the canvas fit again. */
export const fitKey = (modelId: string, sheet: RenderedSheet) => `${modelId}:${sheet.id}:${sheet.width}x${sheet.height}`;

export interface WheelInput {
  dx: number;
  dy: number;
  ctrl: boolean;
  /** The deltas are pixels (not lines or pages). */
  pixels: boolean;
  sx: number;
  sy: number;
}

/** The camera after a wheel turn: a trackpad swipe pans, everything else zooms about the pointer. */
export function wheelCamera(c: Camera, e: WheelInput): Camera {
  if (!e.ctrl && Math.abs(e.dx) > 0.5 * Math.abs(e.dy) && e.pixels && Math.abs(e.dy) < 40) {
    return { z: c.z, x: c.x - e.dx, y: c.y - e.dy };
  }
  const k = e.ctrl ? 0.01 : 0.0015;
  const z = Math.min(kMaxZoom, Math.max(kMinZoom, c.z * Math.exp(-e.dy * k)));
  const [px, py] = screenToSheet(c, e.sx, e.sy);
  return { z, x: e.sx - px * z, y: e.sy + py * z };
}

// ---- path data

/** A number of path data: rounded to 3 decimals, shortest form, 0 for a non-finite number. */
export function pathNumber(v: number): string {
  if (!Number.isFinite(v)) return "0";
  const r = Math.round(v * 1000) / 1000;
  return String(Object.is(r, -0) ? 0 : r);
}
const pp = (p: Pt) => `${pathNumber(p[0])} ${pathNumber(p[1])}`;

const polar = (c: Pt, r: number, degrees: number): Pt => {
  const a = (degrees * Math.PI) / 180;
  return [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a)];
};

export function itemPath(item: SheetItem): string | null {
  switch (item.k) {
    case "line":
      return `M${pp(item.a)}L${pp(item.b)}`;
    case "polyline":
    case "fill": {
      if (item.pts.length === 0) return "";
      const [first, ...rest] = item.pts as [Pt, ...Pt[]];
      const closed = item.k === "fill" || item.closed === true;
      return `M${pp(first)}${rest.map((p) => `L${pp(p)}`).join("")}${closed ? "Z" : ""}`;
    }
    case "arc": {
      const large = item.sweep > 180 ? 1 : 0;
      return `M${pp(polar(item.c, item.r, item.start))}A${pathNumber(item.r)} ${pathNumber(item.r)} 0 ${large} 1 ${pp(polar(item.c, item.r, item.start + item.sweep))}`;
    }
    default:
      return null;
  }
}

/** The stroke width of an item at zoom z′: never thinner than 0.6 screen pixels. */
export const strokeWidth = (layer: SheetLayer, zoom: number) => Math.max(kLayerStyles[layer].width, 0.6 / zoom);

// ---- distances

function segmentDistance(p: Pt, a: Pt, b: Pt): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return Math.hypot(p[0] - a[0], p[1] - a[1]);
  const t = Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2));
  return Math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

function chainDistance(p: Pt, pts: Pt[], closed: boolean): number {
  if (pts.length === 0) return Infinity;
  if (pts.length === 1) return Math.hypot(p[0] - pts[0]![0], p[1] - pts[0]![1]);
  let best = Infinity;
  for (let i = 0; i + 1 < pts.length; i++) best = Math.min(best, segmentDistance(p, pts[i]!, pts[i + 1]!));
  if (closed) best = Math.min(best, segmentDistance(p, pts[pts.length - 1]!, pts[0]!));
  return best;
}

/** The estimated width of a text of n characters at height h. */
export const textWidth = (n: number, h: number) => n * (h / 0.718) * 0.56;

export function itemDistance(item: SheetItem, p: Pt): number {
  switch (item.k) {
    case "line":
      return segmentDistance(p, item.a, item.b);
    case "polyline":
      return chainDistance(p, item.pts, item.closed === true);
    case "fill":
      return chainDistance(p, item.pts, true);
    case "circle":
      return Math.abs(Math.hypot(p[0] - item.c[0], p[1] - item.c[1]) - item.r);
    case "arc": {
      const angle = (Math.atan2(p[1] - item.c[1], p[0] - item.c[0]) * 180) / Math.PI;
      const rel = (((angle - item.start) % 360) + 360) % 360;
      if (rel <= item.sweep + 1e-9) return Math.abs(Math.hypot(p[0] - item.c[0], p[1] - item.c[1]) - item.r);
      const s = polar(item.c, item.r, item.start);
      const e = polar(item.c, item.r, item.start + item.sweep);
      return Math.min(Math.hypot(p[0] - s[0], p[1] - s[1]), Math.hypot(p[0] - e[0], p[1] - e[1]));
    }
    case "text": {
      const rot = ((item.rot ?? 0) * Math.PI) / 180;
      const dx = p[0] - item.p[0];
      const dy = p[1] - item.p[1];
      const u = dx * Math.cos(-rot) - dy * Math.sin(-rot);
      const v = dx * Math.sin(-rot) + dy * Math.cos(-rot);
      const w = textWidth([...item.text].length, item.h);
      const x0 = item.anchor === "start" ? 0 : item.anchor === "middle" ? -w / 2 : -w;
      const ox = Math.max(x0 - u, 0, u - (x0 + w));
      const oy = Math.max(-0.4 * item.h - v, 0, v - 1.2 * item.h);
      return Math.hypot(ox, oy);
    }
  }
}

// ---- picking

function grownContains(frame: SheetViewFrame, p: Pt, grow: number): boolean {
  return p[0] >= frame.min[0] - grow && p[0] <= frame.max[0] + grow && p[1] >= frame.min[1] - grow && p[1] <= frame.max[1] + grow;
}

/** The pick at a sheet point: annotations and dimensions in reach beat nearer edges; then view frames, last first. */
export function pickAt(sheet: RenderedSheet, p: Pt, zoom: number): Pick | null {
  const t = kPickPixels / zoom;
  let best: { rank: number; d: number; pick: Pick } | null = null;
  for (const item of sheet.items) {
    let rank: number;
    let pick: Pick;
    if (item.dim !== undefined) {
      rank = 0;
      pick = { kind: "dimension", id: item.dim, ...(item.view !== undefined ? { view: item.view } : {}) };
    } else if (item.ann !== undefined) {
      rank = 0;
      pick = { kind: "annotation", id: item.ann, ...(item.view !== undefined ? { view: item.view } : {}) };
    } else if (item.ref !== undefined && item.view !== undefined) {
      rank = 1;
      pick = { kind: "edge", ref: item.ref, view: item.view };
    } else continue;
    const d = itemDistance(item, p);
    if (!(d <= t)) continue;
    if (!best || rank < best.rank || (rank === best.rank && d < best.d)) best = { rank, d, pick };
  }
  if (best) return best.pick;
  for (let i = sheet.views.length - 1; i >= 0; i--) {
    const v = sheet.views[i]!;
    if (grownContains(v, p, t)) return { kind: "view", id: v.id };
  }
  return null;
}

export function samePick(a: Pick | null | undefined, b: Pick | null | undefined): boolean {
  if (!a || !b) return !a && !b;
  if (a.kind !== b.kind) return false;
  if (a.kind === "edge" && b.kind === "edge") return a.ref === b.ref && a.view === b.view;
  return (a as { id: string }).id === (b as { id: string }).id;
}

/** The items a pick highlights; a view shows by its frame only. */
export function pickItems(items: SheetItem[], pick: Pick | null | undefined): SheetItem[] {
  if (!pick) return [];
  switch (pick.kind) {
    case "dimension":
      return items.filter((i) => i.dim === pick.id);
    case "annotation":
      return items.filter((i) => i.ann === pick.id);
    case "edge":
      return items.filter((i) => i.ref === pick.ref && i.view === pick.view && i.dim === undefined);
    case "view":
      return [];
  }
}

/** The items a drag moves: those of the pick, and for a view everything drawn for it. */
export function movedItems(items: SheetItem[], pick: Pick): SheetItem[] {
  return pick.kind === "view" ? items.filter((i) => i.view === pick.id) : pickItems(items, pick);
}

/** Items of the dimension and ordinate tools' picked references. */
export function pickedRefItems(items: SheetItem[], tool: DrawingTool): SheetItem[] {
  if ((tool.kind !== "dimension" && tool.kind !== "ordinate") || !tool.view || tool.refs.length === 0) return [];
  const ids = new Set(tool.refs.map((r) => r.replace(/\.(start|end|mid|center)$/, "")));
  return items.filter((i) => i.view === tool.view && i.ref !== undefined && ids.has(i.ref) && i.dim === undefined);
}

// ---- gestures

export type Gesture =
  | { kind: "none" }
  | { kind: "pan"; press: Pt; camera: Camera; active: boolean; button: number }
  | { kind: "drag"; target: Pick; press: Pt; pressSheet: Pt; delta: Pt; active: boolean; last: Pt; button: number };

const round2 = (v: number) => Math.round(v * 100) / 100;
const round2Pt = (p: Pt): Pt => [round2(p[0]), round2(p[1])];

/** The gesture a press starts (null: the press does nothing). */
export function pressGesture(button: number, screen: Pt, camera: Camera, tool: DrawingTool, pick: Pick | null): Gesture | null {
  if (button === 2) return null;
  const sheetPoint = screenToSheet(camera, screen[0], screen[1]);
  if (button === 0 && tool.kind === "select" && pick) {
    const target: Pick = pick.kind === "edge" ? { kind: "view", id: pick.view } : pick;
    return { kind: "drag", target, press: screen, pressSheet: sheetPoint, delta: [0, 0], active: false, last: sheetPoint, button };
  }
  return { kind: "pan", press: screen, camera, active: false, button };
}

/** A gesture after the pointer moved to `screen`; a pan also gives the camera. */
export function moveGesture(g: Gesture, screen: Pt, camera: Camera): { gesture: Gesture; camera: Camera } {
  if (g.kind === "pan") {
    const dx = screen[0] - g.press[0];
    const dy = screen[1] - g.press[1];
    const active = g.active || Math.abs(dx) + Math.abs(dy) > 3;
    return { gesture: { ...g, active }, camera: active ? { z: g.camera.z, x: g.camera.x + dx, y: g.camera.y + dy } : camera };
  }
  if (g.kind === "drag") {
    const active = g.active || Math.hypot(screen[0] - g.press[0], screen[1] - g.press[1]) > 4;
    const last = screenToSheet(camera, screen[0], screen[1]);
    return { gesture: { ...g, active, last, delta: [last[0] - g.pressSheet[0], last[1] - g.pressSheet[1]] }, camera };
  }
  return { gesture: g, camera };
}

export interface ReleaseContext {
  state: DrawingState;
  sheet: RenderedSheet;
  tool: DrawingTool;
  /** The pick at the release point. */
  pick: Pick | null;
  point: Pt;
}

/** What a release reports: a move, a click's report, or nothing. */
export function releaseReport(g: Gesture, ctx: ReleaseContext): CanvasReport | null {
  if (g.kind === "none") return null;
  if (g.active) return g.kind === "drag" ? dragReport(g, ctx) : null;
  const { tool, pick, point } = ctx;
  if (tool.kind === "dimension" || tool.kind === "ordinate" || tool.kind === "symbol") {
    return pick?.kind === "edge" ? { kind: "pickEdge", view: pick.view, ref: pick.ref, point } : null;
  }
  if (tool.kind === "note") return { kind: "placeNote", point: round2Pt(point) };
  return { kind: "select", pick };
}

function dragReport(g: Gesture & { kind: "drag" }, ctx: ReleaseContext): CanvasReport | null {
  const frameOf = (view: string | undefined): SheetViewFrame | undefined =>
    view === undefined ? undefined : ctx.sheet.views.find((v) => v.id === view);
  const t = g.target;
  if (t.kind === "view") {
    const frame = frameOf(t.id);
    if (!frame) return null;
    return { kind: "moveView", id: t.id, position: round2Pt([frame.position[0] + g.delta[0], frame.position[1] + g.delta[1]]) };
  }
  if (t.kind === "dimension") {
    const dim = ctx.state.document.dimensions.find((d) => d.id === t.id);
    const frame = frameOf(dim?.view ?? t.view);
    return frame ? { kind: "moveDimension", id: t.id, point: round2Pt(sheetToView(frame, g.last)) } : null;
  }
  if (t.kind === "annotation") {
    const ann = ctx.state.document.annotations.find((a) => a.id === t.id);
    if (ann?.type === "note") {
      const at = ann.position ?? [20, 20];
      return { kind: "moveAnnotation", id: t.id, point: round2Pt([at[0] + g.delta[0], at[1] + g.delta[1]]) };
    }
    const frame = frameOf(ann?.view ?? t.view);
    return frame ? { kind: "moveAnnotation", id: t.id, point: round2Pt(sheetToView(frame, g.last)) } : null;
  }
  return null;
}

export function cursorFor(g: Gesture, tool: DrawingTool, hover: Pick | null): string {
  if (g.kind === "pan" && g.active) return "grabbing";
  if (tool.kind !== "select") return "crosshair";
  return hover ? "pointer" : "default";
}

export interface KeyInput {
  key: string;
  meta: boolean;
  ctrl: boolean;
  alt: boolean;
  /** The focus is in an input field, text area, select box or editable element. */
  editing: boolean;
}

export type KeyOutcome = { kind: "fit" } | { kind: "report"; report: CanvasReport; preventDefault: boolean } | null;

export function keyOutcome(e: KeyInput, tool: DrawingTool, selection: DrawingSelection | null): KeyOutcome {
  if (e.editing || e.meta || e.ctrl || e.alt) return null;
  if (e.key === "f" || e.key === "F") return { kind: "fit" };
  if ((e.key === "Delete" || e.key === "Backspace") && selection && selection.kind !== "edge") {
    return { kind: "report", report: { kind: "delete", selection }, preventDefault: true };
  }
  if (e.key === "Escape") {
    return { kind: "report", report: tool.kind === "select" ? { kind: "select", pick: null } : { kind: "cancelTool" }, preventDefault: false };
  }
  if (e.key === "Enter" && (tool.kind === "dimension" || tool.kind === "ordinate")) {
    return { kind: "report", report: { kind: "commitTool" }, preventDefault: false };
  }
  return null;
}
