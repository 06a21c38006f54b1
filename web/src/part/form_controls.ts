// The logic of the controls that feature forms share: plane picker, result
// section, sketch chooser, face and edge selectors, section lists, end
// conditions, and the switches that move values between keys.
import { displayName, type FeatureLike } from "./catalogue";
import type { ReportBody } from "./part_state";
import type { Draft, Vec3 } from "./feature_editor";

export const kBasePlanes = [
  { value: "XY", tip: "XY plane (Top): u = +X, v = +Y, normal +Z", hint: "Top plane · u = X, v = Y, normal +Z" },
  { value: "XZ", tip: "XZ plane (Front): u = +X, v = +Z, normal −Y", hint: "Front plane · u = X, v = Z, normal −Y" },
  { value: "YZ", tip: "YZ plane (Right): u = +Y, v = +Z, normal +X", hint: "Right plane · u = Y, v = Z, normal +X" },
] as const;

/** A plane picker's value: an empty offset stores the base alone. */
export function basePlane(base: string, offset: unknown): Draft {
  return offset === undefined || offset === null || offset === "" ? { base } : { base, offset };
}

export const kOperations = [
  { value: undefined, label: "Auto", tip: "New body for the first solid, otherwise add" },
  { value: "new", label: "New", tip: "Create a new body" },
  { value: "add", label: "Join", tip: "Add to the target body" },
  { value: "cut", label: "Cut", tip: "Subtract from the target body" },
  { value: "intersect", label: "Intersect", tip: "Keep only the overlap with the target body" },
] as const;

/** The draft with one key set; an absent value removes it. */
export function withKey(draft: Draft, key: string, value: unknown): Draft {
  const next = { ...draft };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return next;
}

/** Whether the sketch of this id lies on a face of a body (its plane is a face's). */
export function sketchOnFace(features: FeatureLike[], sketchId: unknown): boolean {
  const sketch = features.find((f) => f.id === sketchId && f.type === "sketch");
  const plane = sketch?.plane;
  return !!plane && typeof plane === "object" && !Array.isArray(plane) && "face" in plane && !!(plane as Draft).face;
}

/**
 * A new extrude from a sketch on a body's face starts into the material when
 * it cuts (a face's sketch plane faces out of the body, so the stored default
 * would cut the air), and out of it otherwise. Through all from a face has
 * nothing to go through outwards, so with Operation Auto it is a cut into the
 * body. The user's own Direction choice is left alone: only a change of
 * operation, sketch or Through all moves it.
 */
export function extrudeDirectionFor(next: Draft, features: FeatureLike[], isNew: boolean): Draft {
  if (!isNew || next.type !== "extrude" || next.direction === "symmetric" || !sketchOnFace(features, next.sketch)) return next;
  if (next.through && next.operation === undefined) next = { ...next, operation: "cut" };
  if (next.operation === "cut") return next.direction === "reverse" ? next : { ...next, direction: "reverse" };
  if (next.direction !== "reverse") return next;
  const { direction: _d, ...rest } = next;
  return rest;
}

export function targetOptions(bodies: ReportBody[], stored: unknown): Array<{ value: string | undefined; label: string }> {
  const out: Array<{ value: string | undefined; label: string }> = [{ value: undefined, label: "Auto (last body)" }];
  for (const b of bodies) out.push({ value: b.bodyId, label: `${b.name} (${b.bodyId})` });
  if (typeof stored === "string" && stored && !bodies.some((b) => b.bodyId === stored)) out.push({ value: stored, label: `${stored} (missing)` });
  return out;
}

const kSolidKinds = new Set(["extrude", "revolve", "box", "cylinder", "sphere", "loft", "boundary", "sweep"]);
const kNeedsSolid = "Needs a solid first: extrude a sketch or add a Box or Cylinder.";

/** The first-solid line for a new feature of a part without bodies. */
export function firstSolidInfo(kind: string, isNew: boolean, hasBodies: boolean): string | null {
  if (!isNew || hasBodies) return null;
  if (["extrude", "revolve", "sweep", "loft", "boundary"].includes(kind)) return "This creates the first solid of the part.";
  if (["fillet", "chamfer", "shell", "draft", "hole", "thread"].includes(kind)) return kNeedsSolid;
  return null;
}

export interface ResultSection {
  info: string | null;
  operation: boolean;
  target: boolean;
  /** The draft with an operation the first solid cannot have removed. */
  draft: Draft;
}

export function resultSection(kind: string, draft: Draft, isNew: boolean, bodyCount: number): ResultSection {
  if (kSolidKinds.has(kind)) {
    if (bodyCount === 0 && isNew) {
      const { operation, ...rest } = draft;
      const keep = operation === "add" || operation === "cut" || operation === "intersect" ? rest : draft;
      return { info: firstSolidInfo(kind, isNew, false), operation: false, target: false, draft: keep };
    }
    return { info: null, operation: true, target: draft.operation !== "new" && bodyCount > 0, draft };
  }
  if (bodyCount === 0) return { info: kNeedsSolid, operation: false, target: false, draft };
  return { info: null, operation: false, target: bodyCount >= 2, draft };
}

/** The sketches a feature may use: those above it (above the insertion point for a new one). */
export function sketchesBefore(features: FeatureLike[], featureId: string | null | undefined, after: string | null | undefined): FeatureLike[] {
  let upto = features.length;
  if (featureId) {
    const at = features.findIndex((f) => f.id === featureId);
    if (at >= 0) upto = at;
  } else if (after) {
    const at = features.findIndex((f) => f.id === after);
    if (at >= 0) upto = at + 1;
  }
  return features.slice(0, upto).filter((f) => f.type === "sketch");
}

export interface SketchChooser {
  options: Array<{ value: string; label: string }>;
  warning: string | null;
  /** The kind the "Create a sketch first" session chains back to. */
  then: string | null;
}

export function sketchChooser(features: FeatureLike[], sketches: FeatureLike[], stored: unknown, kind: string | undefined): SketchChooser {
  if (sketches.length === 0) return { options: [], warning: "No sketch before this feature.", then: kind || "extrude" };
  const options: Array<{ value: string; label: string }> = [];
  if (typeof stored === "string" && stored && !sketches.some((s) => s.id === stored)) options.push({ value: stored, label: `${stored} (missing)` });
  if (!stored) options.push({ value: "", label: "Choose a sketch…" });
  for (const s of sketches) options.push({ value: s.id, label: displayName(features, s) });
  return { options, warning: null, then: null };
}

const emptyish = (v: unknown, dropFalse: boolean) =>
  v === undefined || v === null || v === "" || (Array.isArray(v) && v.length === 0) || (dropFalse && v === false);

function clean(selector: Draft, dropFalse: boolean): Draft {
  return Object.fromEntries(Object.entries(selector).filter(([, v]) => !emptyish(v, dropFalse)));
}

/** A face selector after one key changes; empty values leave the selector. */
export const setFaceKey = (selector: Draft, key: string, value: unknown): Draft => clean({ ...selector, [key]: value }, false);
/** An edge selector after one key changes; false also leaves it. */
export const setEdgeKey = (selector: Draft, key: string, value: unknown): Draft => clean({ ...selector, [key]: value }, true);

export interface Pick {
  point: Vec3;
  bodyId: string;
}

/** The body all picks lie on, when the part has several bodies and the picks share one. */
function singleBody(picks: Pick[], bodyCount: number): string | null {
  const bodies = new Set(picks.map((p) => p.bodyId));
  return bodyCount > 1 && bodies.size === 1 ? [...bodies][0]! : null;
}

/** "Use selected faces": the picks replace the whole selector. */
export function useSelectedFaces(picks: Pick[], bodyCount: number): { selector: Draft; target: string | null } {
  return { selector: { near: picks.map((p) => p.point) }, target: singleBody(picks, bodyCount) };
}

/** "Use selected edges": the picks replace `near` and `ids`; the other criteria stay. */
export function useSelectedEdges(selector: Draft, picks: Pick[], bodyCount: number): { selector: Draft; target: string | null } {
  const { ids: _ids, ...rest } = selector;
  return { selector: setEdgeKey(rest, "near", picks.map((p) => p.point)), target: singleBody(picks, bodyCount) };
}

/** Face ids typed as text: non-negative integers between blanks, commas and semicolons. */
export function parseIds(text: string): number[] {
  return text
    .split(/[\s,;]+/)
    .filter((t) => /^\d+$/.test(t))
    .map(Number);
}

export const countToggle = (n: number, noun: string, open: boolean) => `${n} ${noun}${n === 1 ? "" : "s"} ${open ? "▾" : "▸"}`;

export const faceSelectorHint = (hasNear: boolean) =>
  hasNear ? "Picked faces are stored as points on them, so they survive rebuilds." : "Click faces in the viewport (Ctrl/⌘ to add more), then press the button.";
export const edgeSelectorHint = (hasNear: boolean) =>
  hasNear ? "Picked edges are stored as points near them, so they survive rebuilds." : "Click edges in the viewport (Ctrl/⌘ to add more), then press the button.";
export const edgeFooter = (all: boolean) => `Criteria combine (AND); picked edges are added together. ${all ? "“All edges” ignores the other rules." : ""}`;
export const useSelectedLabel = (what: "faces" | "edges", n: number) => `Use selected ${what}${n > 0 ? ` (${n})` : ""}`;

export const kFacing = [
  [undefined, "Any direction"], ["+Z", "+Z (facing up)"], ["-Z", "−Z (facing down)"], ["+X", "+X (facing right)"],
  ["-X", "−X (facing left)"], ["+Y", "+Y (facing back)"], ["-Y", "−Y (facing front)"],
] as const;
export const kOnFace = [
  [undefined, "Any face"], ["max_z", "Top (max Z)"], ["min_z", "Bottom (min Z)"], ["max_x", "Right (max X)"],
  ["min_x", "Left (min X)"], ["max_y", "Back (max Y)"], ["min_y", "Front (min Y)"],
] as const;

export interface SectionRow {
  id: string;
  label: string;
  /** Red: the sketch is not above this feature. */
  misplaced: boolean;
}

export function sectionRows(features: FeatureLike[], above: FeatureLike[], ids: string[]): SectionRow[] {
  return ids.map((id) => {
    const f = features.find((g) => g.id === id);
    return { id, label: f ? displayName(features, f) : `${id} (missing)`, misplaced: !above.some((s) => s.id === id) };
  });
}

/** Sketches still offered in "Add section" / "Add guide". */
export function addableSections(features: FeatureLike[], above: FeatureLike[], sections: string[], guides: string[]) {
  return above.filter((s) => !sections.includes(s.id) && !guides.includes(s.id)).map((s) => ({ value: s.id, label: displayName(features, s) }));
}

export function twoSectionWarning(kind: "loft" | "boundary", sections: number, sketchesAbove: number): { text: string; createSketch: boolean } | null {
  if (sections >= 2) return null;
  const few = sketchesAbove < 2;
  const tail = !few ? "" : sketchesAbove === 0 ? " — there are none before this feature" : " — there is only one before this feature";
  return { text: `A ${kind} needs at least two section sketches${tail}.`, createSketch: few };
}

export const moveItem = <T>(list: T[], index: number, step: -1 | 1): T[] => {
  const to = index + step;
  if (to < 0 || to >= list.length) return list;
  const out = list.slice();
  [out[index], out[to]] = [out[to]!, out[index]!];
  return out;
};

export const kEndConditions = [
  { value: undefined, label: "None", tip: "Free end: no condition" },
  { value: "normal", label: "Normal to profile", tip: "Leaves the section at a right angle to its plane" },
  { value: "tangent", label: "Tangent to face (G1)", tip: "G1: continues the face direction, no visible crease" },
  { value: "curvature", label: "Curvature to face (G2)", tip: "G2: curvature matches the face, smoothest join" },
] as const;

export function setEndCondition(current: unknown, type: string | undefined): Draft | undefined {
  if (!type) return undefined;
  const weight = (current as Draft | undefined)?.weight;
  return weight === undefined ? { type } : { type, weight };
}

/** Switching a circle between radius and diameter converts the value. */
export function switchCircleSize(profile: Draft, to: "radius" | "diameter"): Draft {
  const from = to === "radius" ? "diameter" : "radius";
  if (!(from in profile) && to in profile) return profile;
  const { [from]: value, ...rest } = profile;
  let next: unknown;
  if (value === undefined || value === "") next = to === "diameter" ? 20 : 10;
  else if (typeof value === "number") next = to === "diameter" ? value * 2 : value / 2;
  else next = to === "diameter" ? `(${String(value)}) * 2` : `(${String(value)}) / 2`;
  return { ...rest, [to]: next };
}

/** Moves a point between two keys (rectangle centre/corner, box corner/centre). */
export function switchAnchor(draft: Draft, from: string, to: string): Draft {
  if (!(from in draft)) return draft;
  const { [from]: value, ...rest } = draft;
  return { ...rest, [to]: value };
}

/** A path segment switched between line and arc keeps its end point. */
export function switchSegment(segment: Draft, to: "line" | "arc"): Draft {
  const end = "line" in segment ? segment.line : (segment.arc as Draft | undefined)?.to;
  const point = end ?? [0, 0];
  return to === "line" ? { line: point } : { arc: { through: point, to: point } };
}

export function segmentEnd(segment: Draft | undefined): unknown {
  if (!segment) return undefined;
  return "line" in segment ? segment.line : (segment.arc as Draft | undefined)?.to;
}

/** "Segment" appends a line to the previous end point. */
export const appendSegment = (segments: Draft[]): Draft[] => [...segments, { line: segmentEnd(segments[segments.length - 1]) ?? [0, 0] }];

export const kPathDefaults = {
  segments: { plane: { base: "XZ" }, start: [0, 0], segments: [{ line: [0, 50] }] },
  helix: { helix: { radius: 10, pitch: 5, turns: 5 } },
};

/** Switching the sweep's path type keeps the other type's path in `memory` for the editor's lifetime. */
export function switchPathType(path: Draft | undefined, to: "segments" | "helix", memory: Partial<Record<"segments" | "helix", Draft>>) {
  const from = path && "helix" in path ? "helix" : "segments";
  if (from === to) return { path, memory };
  const kept = { ...memory, ...(path ? { [from]: path } : {}) };
  return { path: structuredClone(kept[to] ?? kPathDefaults[to]) as Draft, memory: kept };
}

export const helixStart = (axis: string | undefined) => (axis === "X" ? "+Y" : axis === "Y" ? "+Z" : "+X");
export const helixNote = (axis: string | undefined) =>
  `Starts at origin + radius along ${helixStart(axis)}. The profile must fit within one pitch and must not reach the axis.`;

/** The quick axis choice of a revolve: u, v or custom. */
export function quickAxis(direction: unknown): "u" | "v" | "custom" {
  const d = Array.isArray(direction) ? direction : [];
  if (d[0] === 1 && d[1] === 0) return "u";
  if (d[0] === 0 && d[1] === 1) return "v";
  return "custom";
}

const kPatternable = new Set(["extrude", "revolve", "loft", "boundary", "sweep", "hole", "box", "cylinder", "sphere"]);

export function patternCandidates(features: FeatureLike[], featureId: string | null | undefined, after: string | null | undefined) {
  let upto = features.length;
  if (featureId) upto = Math.max(0, features.findIndex((f) => f.id === featureId));
  else if (after) {
    const at = features.findIndex((f) => f.id === after);
    if (at >= 0) upto = at + 1;
  }
  return features.slice(0, upto).filter((f) => kPatternable.has(f.type ?? "")).map((f) => ({ id: f.id, label: displayName(features, f), suppressed: !!f.suppressed }));
}

/** The info line of a plane defined by something the form does not edit. */
export function planeDefinedBy(draft: Draft): string | null {
  const what = draft.face ? "a face" : typeof draft.ref === "string" ? `plane ${draft.ref}` : draft.origin ? "an origin and a normal" : null;
  return what ? `This plane is defined by ${what}; edit it as JSON through an AI client or recreate it.` : null;
}

export function importInfo(source: Draft | undefined): string | null {
  if (!source || !("embedded" in source || "data" in source)) return null;
  const name = typeof source.name === "string" && source.name ? source.name : "a STEP file";
  return `Solids of ${name}, stored in this part. Edit them with Delete Face, Offset Face, Move Face, Resize Hole or any other feature.`;
}

export const kDirectEditTexts: Record<string, string> = {
  delete_face: "Pick a fillet, chamfer, hole wall or boss: it is removed and the body is healed. A hole or boss goes with its floor or top.",
  offset_face: "Pick faces to push (positive) or pull (negative) along their normals. On a hole wall, positive makes the hole smaller.",
  move_face: "Pick a face, or every face of a feature (a boss: wall and top; a hole: wall and floor), and a distance.",
  resize_hole: "Pick hole walls or bosses (or filter by diameter below) and give the new diameter.",
};
export const directEditText = (kind: string) => `${kDirectEditTexts[kind] ?? ""} Picking one piece of a split surface (a half cylinder) selects all of it.`;

// ---- Sketch profiles (the sketch form) ----------------------------------------

export const kNewProfiles: Record<string, Draft> = {
  rect: { kind: "rect", center: [0, 0], width: 40, height: 30 },
  circle: { kind: "circle", center: [0, 0], radius: 10 },
  polygon: { kind: "polygon", center: [0, 0], sides: 6, radius: 15 },
  slot: { kind: "slot", center: [0, 0], length: 30, width: 10 },
  path: { kind: "path", start: [0, 0], segments: [{ line: [40, 0] }, { line: [40, 20] }, { line: [0, 20] }] },
};

export const kProfileLabels: Record<string, string> = { rect: "Rectangle", circle: "Circle", polygon: "Polygon", slot: "Slot", path: "Path" };

/** The axis legend of a sketch plane. */
export function axisLegend(base: string | undefined): string {
  if (base === "XZ") return "u = X, v = Z";
  if (base === "YZ") return "u = Y, v = Z";
  return "u = X, v = Y";
}

/** The line under the outline preview: closed loops, or the profile errors with up to three messages. */
export function profileSummary(result: { loops: unknown[]; errors: Array<{ message: string }> }): { text: string; messages: string[] } {
  const n = result.errors.length;
  if (n === 0) return { text: `${result.loops.length} closed`, messages: [] };
  return { text: `${n} profile error${n === 1 ? "" : "s"}`, messages: result.errors.slice(0, 3).map((e) => e.message) };
}
