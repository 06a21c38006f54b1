// What the hole and thread forms decide: the effective kind, standard and
// end of a hole draft, the size lists they show, custom-size objects, the
// callout box and thread line from a preview, and picking hole positions on
// a planar face.
import { calloutLine, changeHoleKind, defaultThreadClass, sizeList, standardOf, type HoleKind, type Standard } from "./hole_tables";
import type { Draft, Vec3 } from "./feature_editor";
import type { FeatureLike } from "./catalogue";
import type { PartReport } from "./part_state";

export type HoleEnd = "blind" | "through_all" | "up_to_face";

export interface EffectiveHole {
  standard: boolean;
  kind: HoleKind;
  std: Standard;
  end: HoleEnd;
}

export function effectiveHole(draft: Draft): EffectiveHole {
  const standard = draft.kind !== undefined || draft.size !== undefined;
  const kind = (draft.kind as HoleKind | undefined) ?? (standard ? "clearance" : draft.counterbore ? "counterbore" : "simple");
  const end = (draft.endCondition as HoleEnd | undefined) ?? (draft.through ? "through_all" : "blind");
  return { standard, kind, std: standardOf(draft.size, draft.standard as string | undefined), end };
}

export const kHoleKinds: Array<{ value: HoleKind; label: string }> = [
  { value: "clearance", label: "Clearance" },
  { value: "tapped", label: "Tapped" },
  { value: "counterbore", label: "Counterbore" },
  { value: "countersink", label: "Countersink" },
  { value: "counterdrill", label: "Counterdrill" },
  { value: "simple", label: "Simple (drill Ø)" },
];

export const kFitKinds = new Set<HoleKind>(["clearance", "counterbore", "countersink", "counterdrill"]);

/** The size drop-down: "Choose…" while none is set, a stored size outside the list first. */
export function sizeOptions(std: Standard, kind: HoleKind, stored: unknown): string[] {
  const list = sizeList(std, kind);
  if (typeof stored !== "string" || stored === "") return ["Choose…", ...list];
  return list.includes(stored) ? list : [stored, ...list];
}

export function previewCallout(draft: Draft): string | null {
  const h = effectiveHole(draft);
  if (!h.standard || typeof draft.size !== "string" || draft.size === "") return null;
  return calloutLine({ kind: h.kind, size: draft.size, standard: h.std, fit: draft.fit as never, threadClass: draft.threadClass as string | undefined });
}

/** The plain hole's counterbore box turned on or off. */
export function toggleCounterbore(draft: Draft, on: boolean): Draft {
  const { counterbore: _c, ...rest } = draft;
  if (!on) return rest;
  const d = draft.diameter;
  return { ...rest, counterbore: { diameter: typeof d === "number" ? Math.round(1.8 * d * 1e6) / 1e6 : 12, depth: 3 } };
}

export const useStandardSizes = (draft: Draft) => changeHoleKind(draft, "clearance");

/** Flat bottom: drill point 0 when checked. */
export function setFlatBottom(draft: Draft, on: boolean): Draft {
  const { drillPoint: _d, ...rest } = draft;
  return on ? { ...rest, drillPoint: 0 } : rest;
}

/** One field of a custom-size object (counterbore, countersink, counterdrill); an emptied object goes. */
export function setCustom(draft: Draft, object: "counterbore" | "countersink" | "counterdrill", field: string, value: unknown, kind: HoleKind): Draft {
  const current = (draft[object] && typeof draft[object] === "object" ? draft[object] : {}) as Draft;
  const next: Draft = { ...current, [field]: value };
  for (const [k, v] of Object.entries(next)) if (v === undefined || v === "") delete next[k];
  const { [object]: _o, ...rest } = draft;
  if (Object.keys(next).length === 0 && !(object === "countersink" && kind === "tapped")) return rest;
  return { ...rest, [object]: next };
}

export const threadClassPlaceholder = (std: Standard) => defaultThreadClass(std, true);
export const countersinkAnglePlaceholder = (std: Standard) => (std === "iso" ? "90" : "82");

/** The hole record of a preview for this feature: the edited one, or the first not in the document. */
function recordFor<T extends { feature: string }>(list: T[] | undefined, featureId: string | null | undefined, features: FeatureLike[]): T | null {
  if (!Array.isArray(list)) return null;
  if (featureId) return list.find((r) => r.feature === featureId) ?? null;
  const known = new Set(features.map((f) => f.id));
  return list.find((r) => !known.has(r.feature)) ?? null;
}

/** The "Hole callout" lines, the first one prefixed by the position count when several. */
export function calloutBox(preview: PartReport | null | undefined, featureId: string | null | undefined, features: FeatureLike[], positions: number): string[] | null {
  const record = recordFor(preview?.holes, featureId, features);
  if (!record || !Array.isArray(record.lines)) return null;
  const lines = record.lines.map(String);
  if (positions > 1 && lines.length) lines[0] = `${positions}X ${lines[0]}`;
  return lines;
}

// ---- Positions -----------------------------------------------------------

export function startFaceDescription(plane: Draft): string | null {
  if (typeof plane.ref === "string") return `plane ${plane.ref}`;
  if (plane.origin || plane.normal) return "explicit plane";
  const face = plane.face as Draft | undefined;
  if (!face) return null;
  if (typeof face.plane === "string") return `the ${face.plane.replace(/_/g, " ")} face`;
  if (typeof face.normal === "string") return `the face facing ${face.normal}`;
  if (Array.isArray(face.near)) return "the picked face";
  return "a face";
}

export const startFaceLine = (plane: Draft) => {
  const d = startFaceDescription(plane);
  return d ? `Start face: ${d}. Positions are (u, v) on the face (u along X, or Y for faces facing ±X).` : null;
};

export function addPosition(points: unknown): unknown[] {
  const list = Array.isArray(points) ? points : [];
  const last = list[list.length - 1];
  return [...list, Array.isArray(last) ? [...last] : [0, 0]];
}

export interface FaceFrame {
  origin: Vec3;
  normal: Vec3;
  u: Vec3;
  v: Vec3;
}

const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const norm = (a: Vec3): Vec3 => {
  const l = Math.hypot(...a);
  return [a[0] / l, a[1] / l, a[2] / l];
};
const round = (v: number, step: number) => {
  const x = Math.round(v / step) * step;
  const r = Number(x.toFixed(step < 0.01 ? 3 : 2));
  return Object.is(r, -0) ? 0 : r;
};

export function faceFrame(point: Vec3, normal: Vec3): FaceFrame {
  const n = norm(normal);
  const origin: Vec3 = [n[0] * dot(n, point), n[1] * dot(n, point), n[2] * dot(n, point)];
  const axis: Vec3 = Math.abs(n[0]) > 0.99 ? [0, 1, 0] : [1, 0, 0];
  const d = dot(axis, n);
  const u = norm([axis[0] - d * n[0], axis[1] - d * n[1], axis[2] - d * n[2]]);
  return { origin, normal: n, u, v: cross(n, u) };
}

export interface PositionClick {
  /** The point under the pointer on a body of this model, or null. */
  point: Vec3 | null;
  /** The face's normal when it is planar, else null. */
  planarNormal: Vec3 | null;
  rayOrigin: Vec3;
  rayDirection: Vec3;
  shift: boolean;
}

export interface PickState {
  frame: FaceFrame | null;
  /** Whether a position was picked yet in this editor. */
  picked: boolean;
}

const kFacePlaneKinds = (plane: Draft | undefined) => !!plane && (!!plane.face || typeof plane.ref === "string" || !!plane.origin);

/**
 * One click while picking positions: "pass" lets the viewport have it,
 * "swallow" changes nothing, otherwise the new draft and pick state.
 */
export function pickPosition(draft: Draft, state: PickState, click: PositionClick): "pass" | "swallow" | { draft: Draft; state: PickState } {
  if (!click.point) return "pass";
  let frame = state.frame;
  let newPlane: Draft | null = null;
  if (!frame || click.shift) {
    if (!click.planarNormal) return "swallow";
    frame = faceFrame(click.point, click.planarNormal);
    newPlane = { face: { near: [click.point.map((c) => round(c, 0.001))] } };
  }
  const denom = dot(click.rayDirection, frame.normal);
  let p = click.point;
  if (Math.abs(denom) > 1e-12) {
    const t = dot([frame.origin[0] - click.rayOrigin[0], frame.origin[1] - click.rayOrigin[1], frame.origin[2] - click.rayOrigin[2]], frame.normal) / denom;
    p = [click.rayOrigin[0] + click.rayDirection[0] * t, click.rayOrigin[1] + click.rayDirection[1] * t, click.rayOrigin[2] + click.rayDirection[2] * t];
  }
  const rel: Vec3 = [p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]];
  const uv = [round(dot(rel, frame.u), 0.01), round(dot(rel, frame.v), 0.01)];
  const points = Array.isArray(draft.points) ? (draft.points as unknown[]) : [];
  let next: Draft;
  if (newPlane) {
    const restart = !state.picked || !kFacePlaneKinds(draft.plane as Draft | undefined);
    next = { ...draft, plane: newPlane, points: restart ? [uv] : [...points, uv] };
  } else next = { ...draft, points: [...points, uv] };
  return { draft: next, state: { frame, picked: true } };
}

// ---- Thread form -----------------------------------------------------------

export const threadStandard = (draft: Draft): Standard => standardOf(draft.size, draft.standard as string | undefined);

export function setThreadStandard(draft: Draft, std: Standard): Draft {
  const { size: _s, standard: _t, ...rest } = draft;
  return std === "ansi" ? { ...rest, standard: "ansi" } : rest;
}

/** A face selector change also asks for cylinders unless another surface is given. */
export function setThreadFaces(draft: Draft, faces: Draft): Draft {
  return { ...draft, faces: faces.surface === undefined ? { ...faces, surface: "cylinder" } : faces };
}

export const threadSizeOptions = (std: Standard) => [{ value: undefined, label: "Auto (fits the diameter)" }, ...sizeList(std, "tapped").map((s) => ({ value: s, label: s }))];

export function threadSummary(preview: PartReport | null | undefined, featureId: string | null | undefined, features: FeatureLike[], draft: Draft): string | null {
  const record = recordFor(preview?.threads, featureId, features);
  if (!record) return null;
  const std = threadStandard(draft);
  const cls = (draft.threadClass as string | undefined) || (record.class as string | undefined) || defaultThreadClass(std, record.internal !== false);
  const length = Math.round(Number(record.length ?? 0) * 100) / 100;
  return `${String(record.designation ?? "")} - ${cls} · ${record.internal === false ? "external" : "internal"} · ${length} mm long`;
}

export const threadClassPlaceholderFrom = (preview: PartReport | null | undefined, featureId: string | null | undefined, features: FeatureLike[], std: Standard) =>
  (recordFor(preview?.threads, featureId, features)?.class as string | undefined) ?? defaultThreadClass(std, true);
