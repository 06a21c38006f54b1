// Reference images of a part: plane frames, image geometry, where a new
// image goes, the import of dropped files within the size limit, the
// two-point calibration, and the move / scale / rotate handles.
import type { PartReport } from "./part_state";

export type Vec3 = [number, number, number];
export type Vec2 = [number, number];

export interface PlaneFrame {
  origin: Vec3;
  u: Vec3;
  v: Vec3;
  normal: Vec3;
}

export interface Placement {
  origin?: Vec2;
  width: number;
  rotation?: number;
}

export interface ReferenceRecord {
  id: string;
  name?: string;
  image: { dataUrl?: string; path?: string };
  plane: { base?: string; offset?: number } & Record<string, unknown>;
  placement: Placement;
  opacity?: number;
  visible?: boolean;
  mode?: "behind" | "depth";
  calibration?: { p1: Vec2; p2: Vec2; distance: number };
}

const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const r3 = (v: number) => {
  const x = Math.round(v * 1000) / 1000;
  return Object.is(x, -0) ? 0 : x;
};
export const round2 = (p: Vec2): Vec2 => [r3(p[0]), r3(p[1])];

const kBase: Record<string, Omit<PlaneFrame, "origin">> = {
  XY: { u: [1, 0, 0], v: [0, 1, 0], normal: [0, 0, 1] },
  XZ: { u: [1, 0, 0], v: [0, 0, 1], normal: [0, -1, 0] },
  YZ: { u: [0, 1, 0], v: [0, 0, 1], normal: [1, 0, 0] },
};

const isVec = (v: unknown): v is Vec3 => Array.isArray(v) && v.length === 3 && v.every((x) => typeof x === "number" && Number.isFinite(x));

/** The frame of a reference: the report's when it has one, else its base plane's. */
export function referenceFrame(ref: ReferenceRecord, report?: PartReport | null): PlaneFrame | null {
  const entry = (Array.isArray(report?.references) ? report!.references! : []).find((r) => r.id === ref.id);
  const f = entry?.frame as Record<string, unknown> | undefined;
  if (f && isVec(f.origin) && isVec(f.uAxis) && isVec(f.vAxis) && isVec(f.normal)) return { origin: f.origin, u: f.uAxis, v: f.vAxis, normal: f.normal };
  const base = typeof ref.plane?.base === "string" ? kBase[ref.plane.base] : undefined;
  if (!base) return null;
  const offset = typeof ref.plane.offset === "number" ? ref.plane.offset : 0;
  return { ...base, origin: [base.normal[0] * offset, base.normal[1] * offset, base.normal[2] * offset] };
}

export const toWorld = (f: PlaneFrame, p: Vec2): Vec3 => [0, 1, 2].map((i) => f.origin[i]! + p[0] * f.u[i]! + p[1] * f.v[i]!) as Vec3;
export function toPlane(f: PlaneFrame, p: Vec3): Vec2 {
  const d: Vec3 = [p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]];
  return [dot(d, f.u), dot(d, f.v)];
}

/** Intersects a ray with the plane; null when parallel. */
export function rayPlane(f: PlaneFrame, origin: Vec3, direction: Vec3): Vec2 | null {
  const denom = dot(direction, f.normal);
  if (Math.abs(denom) < 1e-12) return null;
  const t = dot([f.origin[0] - origin[0], f.origin[1] - origin[1], f.origin[2] - origin[2]], f.normal) / denom;
  return toPlane(f, [origin[0] + direction[0] * t, origin[1] + direction[1] * t, origin[2] + direction[2] * t]);
}

export interface ImageGeometry {
  origin: Vec2;
  w: number;
  h: number;
  theta: number;
}

export function geometry(placement: Placement, aspect = 0.75): ImageGeometry {
  const w = placement.width;
  return { origin: placement.origin ?? [0, 0], w, h: w * aspect, theta: ((placement.rotation ?? 0) * Math.PI) / 180 };
}

/** The plane point at fractions (s across from the left, t down from the top). */
export function imagePoint(g: ImageGeometry, s: number, t: number): Vec2 {
  const a = (s - 0.5) * g.w;
  const b = (0.5 - t) * g.h;
  const c = Math.cos(g.theta);
  const si = Math.sin(g.theta);
  return [g.origin[0] + a * c - b * si, g.origin[1] + a * si + b * c];
}

export function imageFractions(g: ImageGeometry, p: Vec2): [number, number] {
  const dx = p[0] - g.origin[0];
  const dy = p[1] - g.origin[1];
  const c = Math.cos(-g.theta);
  const si = Math.sin(-g.theta);
  const a = dx * c - dy * si;
  const b = dx * si + dy * c;
  return [a / g.w + 0.5, 0.5 - b / g.h];
}

export const corners = (g: ImageGeometry): Vec2[] => [imagePoint(g, 0, 0), imagePoint(g, 1, 0), imagePoint(g, 1, 1), imagePoint(g, 0, 1)];
export const topCentre = (g: ImageGeometry): Vec2 => [g.origin[0] - (g.h / 2) * Math.sin(g.theta), g.origin[1] + (g.h / 2) * Math.cos(g.theta)];
export function rotationKnob(g: ImageGeometry, pixelSize: number): Vec2 {
  const d = g.h / 2 + 28 * pixelSize;
  return [g.origin[0] - d * Math.sin(g.theta), g.origin[1] + d * Math.cos(g.theta)];
}

/** The plane a new image goes on: the axis the camera looks along most. */
export function planeFromCamera(camera: { position: Vec3; target: Vec3 } | null): "XY" | "XZ" | "YZ" {
  if (!camera) return "XZ";
  const d = [0, 1, 2].map((i) => Math.abs(camera.position[i]! - camera.target[i]!));
  if (d[2]! >= d[1]! && d[2]! >= d[0]!) return "XY";
  if (d[1]! >= d[0]!) return "XZ";
  return "YZ";
}

export function addReferenceOperation(
  name: string | null,
  image: { dataUrl: string } | { path: string },
  base: "XY" | "XZ" | "YZ",
  box: { min: Vec3; max: Vec3 } | null,
): Record<string, unknown> {
  let width = 100;
  let origin: Vec2 = [0, 0];
  if (box) {
    const extent = Math.max(...[0, 1, 2].map((i) => box.max[i]! - box.min[i]!));
    width = Math.max(20, extent * 1.2);
    const centre: Vec3 = [0, 1, 2].map((i) => (box.min[i]! + box.max[i]!) / 2) as Vec3;
    const f = referenceFrame({ id: "", image: {}, plane: { base }, placement: { width } })!;
    origin = round2(toPlane(f, centre));
  }
  const reference: Record<string, unknown> = { image, plane: { base }, placement: { origin, width: r3(width) }, opacity: 0.6 };
  if (name) reference.name = name;
  return { op: "add_reference", reference };
}

export const isImageName = (name: string) => /\.(png|jpe?g)$/i.test(name);
export const baseName = (name: string) => name.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "");

export const kMaxImageBytes = 2055208.96;
const kSteps: Array<[number, number]> = [
  [2560, 0.85],
  [2048, 0.8],
  [1600, 0.75],
  [1200, 0.7],
];

export interface ImageCodec {
  readDataUrl(file: Blob): Promise<string>;
  decode(dataUrl: string): Promise<{ width: number; height: number } | null>;
  /** Re-encodes as JPEG scaled to width × height. */
  encodeJpeg(dataUrl: string, width: number, height: number, quality: number): Promise<string>;
}

const encodedBytes = (dataUrl: string) => (dataUrl.length * 3) / 4;

/** A dropped image as a data URL within the size limit, or the sentence why not. */
export async function importImage(file: Blob & { size: number }, codec: ImageCodec): Promise<{ ok: true; dataUrl: string } | { ok: false; error: string }> {
  let dataUrl: string;
  try {
    dataUrl = await codec.readDataUrl(file);
  } catch {
    return { ok: false, error: "cannot read the file" };
  }
  if (/^data:image\/(png|jpeg);base64,/.test(dataUrl) && file.size <= kMaxImageBytes) return { ok: true, dataUrl };
  let size: { width: number; height: number } | null = null;
  try {
    size = await codec.decode(dataUrl);
  } catch {
    size = null;
  }
  if (!size || !(size.width > 0) || !(size.height > 0)) return { ok: false, error: "the file is not an image this app can read" };
  for (const [side, quality] of kSteps) {
    const f = Math.min(1, side / Math.max(size.width, size.height));
    const out = await codec.encodeJpeg(dataUrl, Math.round(size.width * f), Math.round(size.height * f), quality);
    if (encodedBytes(out) <= kMaxImageBytes) return { ok: true, dataUrl: out };
  }
  return { ok: false, error: "the image is too large even after scaling down" };
}

/** The calibration's update, or the sentence why it cannot be made. */
export function calibrate(placement: Placement, p1: Vec2, p2: Vec2, distance: number): { ok: true; patch: Record<string, unknown> } | { ok: false; error: string } {
  const d = Math.hypot(p2[0] - p1[0], p2[1] - p1[1]);
  if (!(d > 0) || !(distance > 0) || !Number.isFinite(distance)) return { ok: false, error: "calibration needs two different points and a positive distance" };
  const r = distance / d;
  if (Math.abs(r - 1) <= 1e-9) return { ok: true, patch: { placement, calibration: { p1, p2, distance } } };
  const o = placement.origin ?? [0, 0];
  const origin = round2([p1[0] + r * (o[0] - p1[0]), p1[1] + r * (o[1] - p1[1])]);
  const next: Placement = { ...placement, origin, width: r3(placement.width * r) };
  const q2: Vec2 = [p1[0] + r * (p2[0] - p1[0]), p1[1] + r * (p2[1] - p1[1])];
  return { ok: true, patch: { placement: next, calibration: { p1, p2: q2, distance } } };
}

export type Grab = { kind: "rotate" | "scale" } | { kind: "move"; press: Vec2; origin: Vec2 } | { kind: "calibrate" };

/** What a press in the viewport grabs, in pixels measured by `screenDistance`. */
export function pressTarget(
  mode: "move" | "calibrate",
  g: ImageGeometry,
  point: Vec2 | null,
  screenDistance: (a: Vec2, b: Vec2) => number,
  pixelSize: number,
  touch: boolean,
): Grab | null {
  if (!point) return null;
  if (mode === "calibrate") return { kind: "calibrate" };
  const reach = touch ? 17 : 9;
  if (screenDistance(point, rotationKnob(g, pixelSize)) <= reach) return { kind: "rotate" };
  if (corners(g).some((c) => screenDistance(point, c) <= reach)) return { kind: "scale" };
  const [s, t] = imageFractions(g, point);
  if (s >= 0 && s <= 1 && t >= 0 && t <= 1) return { kind: "move", press: point, origin: g.origin };
  return null;
}

export function dragPlacement(grab: Grab, placement: Placement, current: Vec2, aspect: number, shift: boolean): Placement {
  const origin = placement.origin ?? [0, 0];
  if (grab.kind === "move") return { ...placement, origin: round2([grab.origin[0] + current[0] - grab.press[0], grab.origin[1] + current[1] - grab.press[1]]) };
  if (grab.kind === "scale") {
    const d = Math.hypot(current[0] - origin[0], current[1] - origin[1]);
    return { ...placement, width: r3(Math.max(1, d / Math.sqrt(0.25 + 0.25 * aspect * aspect))) };
  }
  if (grab.kind === "rotate") {
    let angle = (Math.atan2(current[1] - origin[1], current[0] - origin[0]) * 180) / Math.PI - 90;
    if (shift) angle = Math.round(angle / 15) * 15;
    angle = ((((angle + 180) % 360) + 360) % 360) - 180;
    if (angle <= -180) angle += 360;
    if (Math.abs(angle + 180) < 1e-9) angle = 180;
    return { ...placement, rotation: r3(angle) };
  }
  return placement;
}

/** A calibration click: the point rounded, only the last two kept. */
export const addCalibrationPoint = (points: Vec2[], p: Vec2): Vec2[] => [...points, round2(p)].slice(-2);

/** A numeric field of the panel: the patch to send, or null when nothing changes. */
export function fieldPatch(ref: ReferenceRecord, field: "u" | "v" | "width" | "angle" | "offset", text: string): Record<string, unknown> | null {
  const value = Number(text);
  if (text.trim() === "" || !Number.isFinite(value)) return null;
  const p = ref.placement;
  const origin = p.origin ?? [0, 0];
  const rounded = r3(value);
  switch (field) {
    case "u":
    case "v": {
      const i = field === "u" ? 0 : 1;
      if (rounded === r3(origin[i]!)) return null;
      const next: Vec2 = [origin[0], origin[1]];
      next[i] = rounded;
      return { placement: { ...p, origin: next } };
    }
    case "width":
      if (rounded < 0.001 || rounded === r3(p.width)) return null;
      return { placement: { ...p, width: rounded } };
    case "angle": {
      if (rounded === r3(p.rotation ?? 0)) return null;
      const { rotation: _r, ...rest } = p;
      return { placement: rounded === 0 ? rest : { ...rest, rotation: rounded } };
    }
    case "offset": {
      if (rounded === r3(typeof ref.plane.offset === "number" ? ref.plane.offset : 0)) return null;
      const { offset: _o, ...plane } = ref.plane;
      return { plane: rounded === 0 ? plane : { ...plane, offset: rounded } };
    }
  }
}

export const kPlaneChoices = [
  ["XY", "XY (top)"],
  ["XZ", "XZ (front)"],
  ["YZ", "YZ (side)"],
] as const;

export const calibrationPrompt = (points: number) => `Click point ${points + 1} of 2 on a feature of known size.`;

export interface ShownReference {
  key: string;
  url: string;
  frame: PlaneFrame;
  placement: Placement;
  opacity: number;
  visible: boolean;
  mode: "behind" | "depth";
  active: boolean;
  label: string;
}

/** Every reference of every open part that has a frame, as the viewport shows it. */
export function shownReferences(
  parts: Record<string, { document: { references?: unknown }; report?: PartReport | null } | undefined>,
  edit: { modelId: string; referenceId?: unknown; draft?: unknown } | null,
  images: (path: string) => string,
): ShownReference[] {
  const out: ShownReference[] = [];
  for (const [modelId, state] of Object.entries(parts)) {
    const refs = Array.isArray(state?.document.references) ? (state!.document.references as ReferenceRecord[]) : [];
    for (const ref of refs) {
      const frame = referenceFrame(ref, state?.report);
      if (!frame) continue;
      const active = !!edit && edit.modelId === modelId && edit.referenceId === ref.id;
      const draft = active && edit!.draft && typeof edit!.draft === "object" ? (edit!.draft as Placement) : null;
      out.push({
        key: `${modelId}/${ref.id}`,
        url: ref.image?.dataUrl ?? (ref.image?.path ? images(ref.image.path) : ""),
        frame,
        placement: draft ?? ref.placement,
        opacity: typeof ref.opacity === "number" ? ref.opacity : 1,
        visible: ref.visible !== false,
        mode: ref.mode === "depth" ? "depth" : "behind",
        active,
        label: ref.name ?? "",
      });
    }
  }
  return out;
}

/** Images stored by path, read once each through the shell; a failed read stays empty. */
export class PathImages {
  private cache = new Map<string, string>();
  private asked = new Set<string>();

  constructor(
    private read: (path: string) => Promise<string>,
    private loaded: () => void,
  ) {}

  get(path: string): string {
    if (!this.asked.has(path)) {
      this.asked.add(path);
      this.read(path).then(
        (url) => {
          this.cache.set(path, typeof url === "string" ? url : "");
          this.loaded();
        },
        () => this.cache.set(path, ""),
      );
    }
    return this.cache.get(path) ?? "";
  }
}
