// Selection rules of the viewport that need no scene: filters, pick
// tolerances, how clicks and boxes change the selection, the "select other"
// cycling and the screen-space tests of rectangle selection.
import type { EntityRef } from "../store/ui_store";

export type SelectionFilter = "any" | "face" | "edge" | "vertex" | "body";
export type RectStyle = "window" | "crossing";
export type RectMode = "replace" | "add" | "toggle";

export const kSelectionFilters: ReadonlyArray<{ id: SelectionFilter; label: string; hint: string }> = [
  { id: "any", label: "All", hint: "Select faces, edges and vertices" },
  { id: "face", label: "Faces", hint: "Select faces only" },
  { id: "edge", label: "Edges", hint: "Select edges only" },
  { id: "vertex", label: "Vertices", hint: "Select vertices only" },
  { id: "body", label: "Bodies", hint: "Clicks select whole bodies" },
];

export const isSelectionFilter = (v: unknown): v is SelectionFilter => kSelectionFilters.some((f) => f.id === v);

/** Screen distance in pixels within which an edge or vertex counts as under a mouse. */
export const kEdgePickTolerance = 6;
export const kTouchPickTolerance = 16;
/** A press becomes a box once the pointer has moved further than this. */
export const kBoxStartDistance = 4;

/** The pick tolerance of a pointer kind; the magnifier shrinks it by its factor. */
export function pickTolerance(pointerType: string, touchMode: boolean, magnification = 1): number {
  let t = kEdgePickTolerance;
  if (pointerType === "touch" || touchMode) t = Math.max(kEdgePickTolerance, kTouchPickTolerance);
  else if (pointerType === "pen") t = Math.max(kEdgePickTolerance, (kEdgePickTolerance + kTouchPickTolerance) / 2);
  const m = Number.isFinite(magnification) && magnification > 0 ? magnification : 1;
  return t / m;
}

/** One key per entity: two references with the same key name the same thing. */
export function refKey(r: EntityRef): string {
  return r.kind === "body" ? `${r.bodyId}#body` : `${r.bodyId}#${r.kind}:${r.id}`;
}

export const asBody = (r: EntityRef): EntityRef => ({ bodyId: r.bodyId, kind: "body" });

/** Keeps the first of each key, in order. */
export function uniqueRefs(list: readonly EntityRef[]): EntityRef[] {
  const seen = new Set<string>();
  const out: EntityRef[] = [];
  for (const r of list) {
    const k = refKey(r);
    if (seen.has(k)) continue;
    seen.add(k);
    out.push(r);
  }
  return out;
}

/** The selection after a rectangle found `found`. */
export function combineSelection(current: readonly EntityRef[], found: readonly EntityRef[], mode: RectMode): EntityRef[] {
  const fresh = uniqueRefs(found);
  if (mode === "replace") return fresh;
  if (mode === "add") return uniqueRefs([...current, ...fresh]);
  const out = uniqueRefs(current);
  for (const r of fresh) {
    const at = out.findIndex((c) => refKey(c) === refKey(r));
    if (at >= 0) out.splice(at, 1);
    else out.push(r);
  }
  return out;
}

/** The selection after a click that picked `picked` (null: nothing). */
export function clickSelection(current: readonly EntityRef[], picked: EntityRef | null, additive: boolean, filter: SelectionFilter): EntityRef[] {
  if (!picked) return additive ? [...current] : [];
  const ref = filter === "body" ? asBody(picked) : picked;
  return additive ? combineSelection(current, [ref], "toggle") : [ref];
}

/** Window style ("entirely inside") when dragged rightwards from the start, else crossing ("touching"). */
export const rectStyle = (startX: number, x: number): RectStyle => (x >= startX ? "window" : "crossing");

export const rectMode = (m: { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean }): RectMode =>
  m.ctrlKey || m.metaKey ? "toggle" : m.shiftKey ? "add" : "replace";

export const movedBeyondClick = (dx: number, dy: number) => Math.hypot(dx, dy) > kBoxStartDistance;

/** The look of the rubber band in each style. */
export function rubberBandStyle(style: RectStyle): Record<string, string> {
  return {
    position: "absolute",
    pointerEvents: "none",
    zIndex: "5",
    border: `1.5px ${style === "window" ? "solid" : "dashed"} #2f7bf5`,
    background: style === "window" ? "rgb(47 123 245 / 0.10)" : "rgb(47 123 245 / 0.06)",
  };
}

/** The next "select other" candidate index, or null with no candidates. */
export function cycleIndex(current: number | null, step: 1 | -1, n: number): number | null {
  if (n <= 0) return null;
  if (current === null || current < 0 || current >= n) return step > 0 ? 0 : n - 1;
  return (((current + step) % n) + n) % n;
}

/** What a single pick looks for under the filter and display mode. */
export function pickChannels(filter: SelectionFilter, mode: string) {
  return {
    faces: mode !== "wireframe" && filter !== "edge" && filter !== "vertex",
    edges: mode !== "shaded" && filter !== "face" && filter !== "vertex",
    vertices: filter === "vertex" || (filter === "any" && mode !== "shaded"),
  };
}

export interface DepthCandidate {
  ref: EntityRef;
  depth: number;
}

/**
 * The "select other" order: vertices first by depth, then faces and edges
 * merged by depth with edges counted `edgeBias` nearer (an edge wins a tie),
 * duplicates keeping their first place; bodies only under the body filter.
 */
export function orderCandidates(vertices: DepthCandidate[], faces: DepthCandidate[], edges: DepthCandidate[], edgeBias: number, filter: SelectionFilter): EntityRef[] {
  const byDepth = (a: DepthCandidate, b: DepthCandidate) => a.depth - b.depth;
  const merged = [
    ...faces.map((c) => ({ ...c, rank: c.depth, edge: 0 })),
    ...edges.map((c) => ({ ...c, rank: c.depth - edgeBias, edge: 1 })),
  ].sort((a, b) => a.rank - b.rank || b.edge - a.edge);
  const list = uniqueRefs([...[...vertices].sort(byDepth).map((c) => c.ref), ...merged.map((c) => c.ref)]);
  return filter === "body" ? uniqueRefs(list.map(asBody)) : list;
}

// ---- screen-space tests

export interface Rect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export type Point2 = [number, number];

/** The rectangle with its corners ordered. */
export const normRect = (r: Rect): Rect => ({ x0: Math.min(r.x0, r.x1), y0: Math.min(r.y0, r.y1), x1: Math.max(r.x0, r.x1), y1: Math.max(r.y0, r.y1) });

export const inRect = (r: Rect, p: Point2) => p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1;

/** Whether the segment a–b meets the (ordered) rectangle: clipped against its four sides. */
export function segmentMeetsRect(r: Rect, a: Point2, b: Point2): boolean {
  let t0 = 0;
  let t1 = 1;
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const sides: Array<[number, number]> = [
    [-dx, a[0] - r.x0],
    [dx, r.x1 - a[0]],
    [-dy, a[1] - r.y0],
    [dy, r.y1 - a[1]],
  ];
  for (const [p, q] of sides) {
    if (p === 0) {
      if (q < 0) return false;
      continue;
    }
    const t = q / p;
    if (p < 0) t0 = Math.max(t0, t);
    else t1 = Math.min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

function pointInTriangle(p: Point2, a: Point2, b: Point2, c: Point2): boolean {
  const s = (u: Point2, v: Point2, w: Point2) => (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0]);
  const d1 = s(a, b, p);
  const d2 = s(b, c, p);
  const d3 = s(c, a, p);
  const neg = d1 < 0 || d2 < 0 || d3 < 0;
  const pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

/** Crossing test of one projected triangle against the (ordered) rectangle. */
export function triangleTouchesRect(r: Rect, a: Point2, b: Point2, c: Point2): boolean {
  const lo = [Math.min(a[0], b[0], c[0]), Math.min(a[1], b[1], c[1])];
  const hi = [Math.max(a[0], b[0], c[0]), Math.max(a[1], b[1], c[1])];
  if (hi[0]! < r.x0 || lo[0]! > r.x1 || hi[1]! < r.y0 || lo[1]! > r.y1) return false;
  if (inRect(r, a) || inRect(r, b) || inRect(r, c)) return true;
  if (pointInTriangle([r.x0, r.y0], a, b, c)) return true;
  return segmentMeetsRect(r, a, b) || segmentMeetsRect(r, b, c) || segmentMeetsRect(r, c, a);
}

/** Smallest distance from p to the segment a–b and the parameter of the closest point. */
export function segmentDistance(p: Point2, a: Point2, b: Point2): { distance: number; t: number } {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2)) : 0;
  return { distance: Math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy)), t };
}

/** Directions of the touch rescue ring: 0°, 45°, … 315°, at t/2 and then t. */
export function rescueOffsets(t: number): Point2[] {
  const out: Point2[] = [];
  for (const r of [t / 2, t]) {
    for (let k = 0; k < 8; k++) {
      const a = (k * Math.PI) / 4;
      out.push([r * Math.cos(a), r * Math.sin(a)]);
    }
  }
  return out;
}
