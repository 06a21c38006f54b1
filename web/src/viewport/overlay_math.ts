// The rules of the viewport's extra layers that need no GPU: section planes
// and their handle, zebra settings, which vertex colours a body shows, and
// the placement of reference images.
import type { Box, Vec3 } from "./scene_math";
import { isValidBox } from "./scene_math";
import { cross, dot, normalize, scale, sub, addv, length } from "./view_math";

export interface Section {
  normal: Vec3;
  offset: number;
  flip: boolean;
}

/** A copy with a finite normal and offset and a boolean flip, or null when it cannot cut. */
export function cleanSection(s: unknown): Section | null {
  const v = s as Partial<Section> | null;
  if (!v || typeof v !== "object" || !Array.isArray(v.normal) || v.normal.length !== 3) return null;
  const normal = v.normal.map(Number) as Vec3;
  if (!normal.every(Number.isFinite) || length(normal) === 0) return null;
  const offset = Number(v.offset);
  if (!Number.isFinite(offset)) return null;
  return { normal: [...normal] as Vec3, offset, flip: v.flip === true };
}

/** The direction of the removed half: the unit normal, reversed when flipped. */
export function removedSide(s: Section): Vec3 {
  const n = normalize(s.normal);
  return s.flip ? scale(n, -1) : n;
}

/** Signed distance beyond the cut: positive on the removed side. */
export function beyondCut(s: Section, p: Vec3): number {
  const n = normalize(s.normal);
  const d = dot(n, p) - s.offset;
  return s.flip ? -d : d;
}

/** Whether a point is kept by the section (within `slack` beyond the plane). */
export const keptBySection = (s: Section | null, p: Vec3, slack = 1e-6) => !s || beyondCut(s, p) <= slack;

/** The range of offsets along a normal that sweeps the box, or [−50, 50] without one. */
export function sectionRange(normal: Vec3, box: Box | null): [number, number] {
  if (!box || !isValidBox(box)) return [-50, 50];
  const n = normalize(normal);
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < 8; i++) {
    const c: Vec3 = [i & 1 ? box.max[0] : box.min[0], i & 2 ? box.max[1] : box.min[1], i & 4 ? box.max[2] : box.min[2]];
    const d = dot(n, c);
    lo = Math.min(lo, d);
    hi = Math.max(hi, d);
  }
  return [lo, hi];
}

export function sectionForAxis(axis: "x" | "y" | "z", box: Box | null, offset?: number, flip = false): Section {
  const normal: Vec3 = axis === "x" ? [1, 0, 0] : axis === "y" ? [0, 1, 0] : [0, 0, 1];
  const k = axis === "x" ? 0 : axis === "y" ? 1 : 2;
  const middle = box && isValidBox(box) ? (box.min[k]! + box.max[k]!) / 2 : 0;
  return { normal, offset: typeof offset === "number" && Number.isFinite(offset) ? offset : middle, flip };
}

/**
 * A section just inside a planar face: its summed vertex normals give the
 * plane's normal, and every vertex must lie on it with a matching normal.
 */
export function facePlaneSection(points: Vec3[], normals: Vec3[], sceneRadius: number): Section | null {
  if (points.length === 0 || normals.length !== points.length) return null;
  const n = normalize(normals.reduce((s, v) => addv(s, v), [0, 0, 0] as Vec3));
  if (length(n) === 0) return null;
  const scaleR = Math.max(sceneRadius, 1);
  const p0 = points[0]!;
  const d0 = dot(n, p0);
  for (let i = 0; i < points.length; i++) {
    if (Math.abs(dot(n, points[i]!) - d0) > 1e-4 * scaleR) return null;
    if (dot(n, normalize(normals[i]!)) < 0.999) return null;
  }
  return { normal: n, offset: d0 - 0.001 * scaleR, flip: false };
}

/** The in-plane axes of the section handle's square. */
export function handleAxes(normal: Vec3): { o: Vec3; s: Vec3 } {
  const n = normalize(normal);
  const o = normalize(cross(n, Math.abs(n[2]) < 0.9 ? [0, 0, 1] : [1, 0, 0]));
  return { o, s: cross(n, o) };
}

/** The foot of the perpendicular from c onto the plane. */
export function footOnPlane(s: Section, c: Vec3): Vec3 {
  const n = normalize(s.normal);
  return sub(c, scale(n, dot(n, c) - s.offset));
}

/** Corners of the handle square around the foot of the scene centre, half-size 1.05 × radius. */
export function handleSquare(s: Section, center: Vec3, radius: number): Vec3[] {
  const foot = footOnPlane(s, center);
  const { o, s: side } = handleAxes(s.normal);
  const h = 1.05 * radius;
  return [
    [1, 1],
    [-1, 1],
    [-1, -1],
    [1, -1],
  ].map(([a, b]) => addv(foot, addv(scale(o, a! * h), scale(side, b! * h))));
}

export const kHandleHitPixels = 16;

/** Whether a press at p hits the handle: close to the screen segment from the arrow's base along the removed side. */
export function handleHit(p: [number, number], base: [number, number], tip: [number, number], touchMode: boolean): boolean {
  const limit = touchMode ? kHandleHitPixels * 1.6 : kHandleHitPixels;
  const dx = tip[0] - base[0];
  const dy = tip[1] - base[1];
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((p[0] - base[0]) * dx + (p[1] - base[1]) * dy) / l2)) : 0;
  return Math.hypot(p[0] - (base[0] + t * dx), p[1] - (base[1] + t * dy)) <= limit;
}

/** The offset while dragging: d is the screen displacement of one world unit along the normal. */
export function dragOffset(startOffset: number, press: [number, number], pointer: [number, number], d: [number, number]): number {
  const l2 = d[0] * d[0] + d[1] * d[1];
  if (!(l2 > 1e-12)) return startOffset;
  return startOffset + ((pointer[0] - press[0]) * d[0] + (pointer[1] - press[1]) * d[1]) / l2;
}

// ---- zebra

export interface ZebraSettings {
  count: number;
  width: number;
  direction: "vertical" | "horizontal";
  invert: boolean;
}

export const kZebraDefaults: ZebraSettings = { count: 20, width: 0.5, direction: "vertical", invert: false };

export function normalizeZebra(raw: unknown): ZebraSettings {
  const v = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const num = (x: unknown): number | null => (typeof x === "number" && Number.isFinite(x) ? x : null);
  const count = num(v.count);
  const width = num(v.width);
  return {
    count: count === null ? kZebraDefaults.count : Math.min(96, Math.max(4, Math.round(count))),
    width: width === null ? kZebraDefaults.width : Math.min(0.9, Math.max(0.1, width)),
    direction: v.direction === "horizontal" ? "horizontal" : "vertical",
    invert: v.invert === true,
  };
}

/** The grey of one stripe sample: dark for t below the width, light after, both transitions smoothed. */
export function zebraShade(angle: number, z: ZebraSettings, fwidth = 0): number {
  const smooth = (e0: number, e1: number, x: number) => {
    const t = Math.min(1, Math.max(0, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
  };
  const c = (angle / (2 * Math.PI)) * z.count;
  const t = c - Math.floor(c);
  const aa = Math.min(0.25, Math.max(0.002, fwidth * 0.75));
  let light = smooth(z.width - aa, z.width + aa, t) * (1 - smooth(1 - aa, 1, t));
  if (z.invert) light = 1 - light;
  return 0.04 + (0.97 - 0.04) * light;
}

// ---- vertex colours

/**
 * The two per-body colour sources. Each setting takes a new stamp; the heat
 * map counts always, the curvature colours only in "curvature" mode, and
 * between two that count the later one wins (curvature on a tie).
 */
export class VertexColourSources {
  private counter = 0;
  heat: { map: Map<string, ArrayLike<number>>; stamp: number } | null = null;
  curvature: { map: Map<string, ArrayLike<number>>; stamp: number; tag: string | null } | null = null;

  setHeatmap(map: Map<string, ArrayLike<number>> | null): void {
    this.heat = map ? { map: new Map(map), stamp: ++this.counter } : null;
  }

  setCurvature(map: Map<string, ArrayLike<number>> | null, tag: string | null = null): void {
    this.curvature = map ? { map: new Map(map), stamp: ++this.counter, tag } : null;
  }

  /** Entering curvature mode puts the curvature map over an older heat map. */
  touchCurvature(): void {
    if (this.curvature) this.curvature.stamp = ++this.counter;
  }

  hasCurvatureFor(keys: string[], tag?: string | null): boolean {
    const c = this.curvature;
    if (!c) return false;
    if (tag !== undefined && tag !== null && c.tag !== tag) return false;
    return keys.every((k) => c.map.has(k));
  }

  /** The colours body `key` shows, or null for its material's own colour. */
  coloursFor(key: string, vertexCount: number, mode: string): ArrayLike<number> | null {
    const fits = (a: ArrayLike<number> | undefined) => (a && a.length === 3 * vertexCount ? a : null);
    const heat = this.heat ? fits(this.heat.map.get(key)) : null;
    const curv = mode === "curvature" && this.curvature ? fits(this.curvature.map.get(key)) : null;
    if (heat && curv) return this.curvature!.stamp >= this.heat!.stamp ? curv : heat;
    return curv ?? heat;
  }
}

// ---- reference images

export interface ReferenceFrame {
  origin: Vec3;
  u: Vec3;
  v: Vec3;
  normal: Vec3;
}
export interface ReferencePlacement {
  origin: [number, number];
  width: number;
  rotation: number;
}
export interface ReferenceItem {
  key: string;
  url: string | null;
  frame: ReferenceFrame;
  placement: ReferencePlacement;
  opacity: number;
  visible: boolean;
  mode: string;
  active: boolean;
  label: string;
}

/** The four corners of an image at (s, t) = (0, 1), (1, 1), (1, 0), (0, 0), in world space. */
export function referenceCorners(frame: ReferenceFrame, placement: ReferencePlacement, aspect: number): Vec3[] {
  const w = placement.width;
  const h = w * aspect;
  const th = (placement.rotation * Math.PI) / 180;
  const at = (s: number, t: number): Vec3 => {
    const du = (s - 0.5) * w * Math.cos(th) - (0.5 - t) * h * Math.sin(th);
    const dv = (s - 0.5) * w * Math.sin(th) + (0.5 - t) * h * Math.cos(th);
    const u = placement.origin[0] + du;
    const v = placement.origin[1] + dv;
    return addv(frame.origin, addv(scale(frame.u, u), scale(frame.v, v)));
  };
  return [at(0, 1), at(1, 1), at(1, 0), at(0, 0)];
}

export const kReferenceUVs = [0, 0, 1, 0, 1, 1, 0, 1] as const;
export const kReferenceTriangles = [0, 1, 2, 0, 2, 3] as const;

/** Draw order and blending of an image by its mode. */
export function referenceLook(mode: string, index: number, opacity: number) {
  const o = Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 1;
  return mode === "behind"
    ? { renderOrder: -100 + index, depthTest: false, transparent: false, opacity: o }
    : { renderOrder: 0, depthTest: true, transparent: true, opacity: o };
}

/** The first 28 characters of a placeholder's text. */
export const placeholderText = (item: { url: string | null; label: string }, failed: boolean) =>
  (failed ? "Image not found" : item.label || "Image").slice(0, 28);

/**
 * Flat segment end points cut to the kept half of a section: a segment
 * wholly beyond the plane goes, one crossing it is shortened at the plane.
 * Wide lines cannot be clipped per pixel reliably, so they are cut here.
 */
export function clipSegments(segments: ArrayLike<number>, s: Section | null, toWorld: (p: Vec3) => Vec3 = (p) => p): number[] {
  const out: number[] = [];
  for (let k = 0; k + 5 < segments.length; k += 6) {
    const a: Vec3 = [segments[k]!, segments[k + 1]!, segments[k + 2]!];
    const b: Vec3 = [segments[k + 3]!, segments[k + 4]!, segments[k + 5]!];
    if (!s) {
      out.push(...a, ...b);
      continue;
    }
    const fa = beyondCut(s, toWorld(a));
    const fb = beyondCut(s, toWorld(b));
    if (fa > 0 && fb > 0) continue;
    if (fa <= 0 && fb <= 0) {
      out.push(...a, ...b);
      continue;
    }
    const t = fa / (fa - fb);
    const m: Vec3 = [a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])];
    if (fa <= 0) out.push(...a, ...m);
    else out.push(...m, ...b);
  }
  return out;
}
