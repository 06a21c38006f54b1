// The feature editor's logic: default drafts of new features, the draft
// pruned into one add or update operation, the preview's status and whether
// it blocks OK, what happens after a commit, and the field checks the forms
// share.
import { checkValue, isPlainNumber, type StoredValue } from "../expr/expressions";
import { evaluateParameters, type Parameter } from "../expr/parameters";
import { parseLengthEntry, type DisplayUnit } from "../units/display_units";
import { displayName, displayNameOf, unnamedName, windowWords, type FeatureLike } from "./catalogue";
import { featureWarnings, reportBodies, reportFeatures, unionBox, type PartDocument, type PartReport } from "./part_state";

export type Vec3 = [number, number, number];
export type Draft = Record<string, unknown>;

const r3 = (v: number) => {
  const x = Math.round(v * 1000) / 1000;
  return Object.is(x, -0) ? 0 : x;
};
export const roundPoint = (p: readonly number[]): Vec3 => [r3(p[0]!), r3(p[1]!), r3(p[2]!)];

/** The point halfway along a polyline by length. */
export function polylineMidpoint(points: readonly Vec3[]): Vec3 | null {
  if (points.length === 0) return null;
  const lengths = points.slice(1).map((p, i) => Math.hypot(p[0] - points[i]![0], p[1] - points[i]![1], p[2] - points[i]![2]));
  const total = lengths.reduce((a, b) => a + b, 0);
  if (total === 0) return roundPoint(points[0]!);
  let left = total / 2;
  for (let i = 0; i < lengths.length; i++) {
    if (left <= lengths[i]! || i === lengths.length - 1) {
      const t = lengths[i]! > 0 ? Math.min(1, left / lengths[i]!) : 0;
      const a = points[i]!;
      const b = points[i + 1]!;
      return roundPoint([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t]);
    }
    left -= lengths[i]!;
  }
  return roundPoint(points[points.length - 1]!);
}

export interface DraftContext {
  document: PartDocument;
  report?: PartReport | null;
  after?: string | null;
  selectedFeatureId?: string | null;
  /** Midpoints of the selected edges of this model. */
  edgePicks?: Vec3[];
  /** Picked points of the selected faces of this model. */
  facePicks?: Vec3[];
}

const kSeedKinds = new Set(["extrude", "revolve", "loft", "boundary", "sweep", "hole", "box", "cylinder", "sphere"]);

/** The features above the insertion point: above the successor of `after`, or all. */
export function featuresAbove(features: FeatureLike[], after: string | null | undefined): FeatureLike[] {
  if (!after) return features;
  const at = features.findIndex((f) => f.id === after);
  return at < 0 ? features : features.slice(0, at + 1);
}

export function defaultDraft(kind: string, ctx: DraftContext): Draft {
  const features = Array.isArray(ctx.document.features) ? ctx.document.features : [];
  const above = featuresAbove(features, ctx.after);
  const selected = features.find((f) => f.id === ctx.selectedFeatureId);
  const sketchesAbove = above.filter((f) => f.type === "sketch");
  const lastSketch = selected?.type === "sketch" ? selected.id : (sketchesAbove[sketchesAbove.length - 1]?.id ?? "");
  const seed =
    selected && kSeedKinds.has(selected.type ?? "")
      ? selected.id
      : [...above].reverse().find((f) => kSeedKinds.has(f.type ?? "") && !f.suppressed)?.id;
  const bodies = reportBodies(ctx.report);
  const box = bodies.length ? unionBox(bodies) : null;
  const edges = ctx.edgePicks ?? [];
  const faces = ctx.facePicks ?? [];
  const nearFaces = faces.length ? { near: faces } : null;
  const pattern = seed ? [seed] : [];
  switch (kind) {
    case "sketch":
      return { type: kind, plane: { base: "XY" }, profiles: [{ kind: "rect", center: [0, 0], width: 40, height: 30 }] };
    case "extrude":
      return { type: kind, sketch: lastSketch, distance: 10 };
    case "revolve":
      return { type: kind, sketch: lastSketch, axis: { origin: [0, 0], direction: [0, 1] }, angle: 360 };
    case "box":
      return { type: kind, size: [40, 30, 20], corner: [0, 0, 0] };
    case "cylinder":
      return { type: kind, radius: 10, height: 30, base: [0, 0, 0], axis: "Z" };
    case "sphere":
      return { type: kind, radius: 15, center: [0, 0, 0] };
    case "hole": {
      const u = box ? r3((box.min[0] + box.max[0]) / 2) : 0;
      const v = box ? r3((box.min[1] + box.max[1]) / 2) : 0;
      return { type: kind, plane: bodies.length ? { face: { plane: "max_z" } } : { base: "XY" }, points: [[u, v]], standard: "iso", kind: "clearance", size: "M6", through: true };
    }
    case "thread":
      return { type: kind, faces: faces.length ? { near: faces, surface: "cylinder" } : { surface: "cylinder" } };
    case "fillet":
      return { type: kind, edges: edges.length ? { near: edges } : {}, radius: 2 };
    case "chamfer":
      return { type: kind, edges: edges.length ? { near: edges } : {}, distance: 1 };
    case "loft":
    case "boundary": {
      const ids = sketchesAbove.map((f) => f.id);
      const k = selected?.type === "sketch" ? ids.indexOf(selected.id) : -1;
      // The sketches no other feature takes yet, up to the selected one, are the sections drawn for this
      // blend (three sketches drawn for it are three sections, not the last two).
      const taken = new Set(features.flatMap((f) => [f.sketch, ...(Array.isArray(f.sections) ? f.sections : []), ...(Array.isArray(f.guides) ? f.guides : [])]));
      const free = (k >= 0 ? ids.slice(0, k + 1) : ids).filter((id) => !taken.has(id));
      let sections: string[];
      if (free.length >= 2 && (k < 0 || free.includes(ids[k]!))) sections = free;
      else if (k >= 1) sections = [ids[k - 1]!, ids[k]!];
      else if (selected?.type !== "sketch" && ids.length >= 2) sections = ids.slice(-2);
      else sections = ids.slice(0, 2);
      return { type: kind, sections };
    }
    case "sweep":
      return { type: kind, sketch: lastSketch, path: { plane: { base: "XZ" }, start: [0, 0], segments: [{ line: [0, 50] }] } };
    case "shell":
      return { type: kind, thickness: 2, openFaces: nearFaces ?? { plane: "max_z" } };
    case "draft":
      return { type: kind, faces: nearFaces ?? {}, angle: 3 };
    case "linear_pattern":
      return { type: kind, features: pattern, direction: [1, 0, 0], count: 3, spacing: 20 };
    case "circular_pattern":
      return { type: kind, features: pattern, axis: { origin: [0, 0, 0], direction: [0, 0, 1] }, count: 6 };
    case "mirror":
      return { type: kind, features: pattern, plane: { base: "YZ" } };
    case "plane":
      return { type: kind, base: "XY", offset: box ? r3(box.max[2]) : 10 };
    case "import":
      return { type: kind, source: { path: "" } };
    case "delete_face":
      return { type: kind, faces: nearFaces ?? {} };
    case "offset_face":
      return { type: kind, faces: nearFaces ?? {}, distance: 1 };
    case "move_face":
      return { type: kind, faces: nearFaces ?? {}, distance: 5 };
    case "resize_hole":
      return { type: kind, faces: nearFaces ?? { surface: "cylinder", concave: true }, diameter: 6 };
    default:
      return { type: kind };
  }
}

/** Drops object keys that are absent or empty text, at every depth; an absent list element becomes "". */
export function prune(value: unknown): unknown {
  if (Array.isArray(value)) return value.map((v) => (v === undefined || v === null ? "" : prune(v)));
  if (value && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value as Record<string, unknown>)) {
      if (v === undefined || v === null || v === "") continue;
      out[k] = prune(v);
    }
    return out;
  }
  return value;
}

export interface EditRequest {
  featureId?: string | null;
  after?: string | null;
}

/** The operations that a draft becomes: one add, one update, or none for an unchanged feature. */
export function draftOperations(request: EditRequest, draft: Draft, features: FeatureLike[]): Record<string, unknown>[] {
  const pruned = prune(draft) as Draft;
  if (!request.featureId) {
    const { id: _id, ...feature } = pruned;
    if (feature.name === "") delete feature.name;
    return [{ op: "add_feature", feature, ...(request.after ? { after: request.after } : {}) }];
  }
  const stored = features.find((f) => f.id === request.featureId);
  if (!stored) return [];
  const patch: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(pruned)) {
    if (k === "id" || k === "type") continue;
    if (JSON.stringify(v) !== JSON.stringify(stored[k])) patch[k] = v;
  }
  for (const k of Object.keys(stored)) {
    if (k === "id" || k === "type" || k in pruned) continue;
    patch[k] = null;
  }
  if (typeof patch.name === "string" && !stored.name && patch.name === unnamedName(features, stored)) delete patch.name;
  if (Object.keys(patch).length === 0) return [];
  return [{ op: "update_feature", id: request.featureId, patch }];
}

/**
 * Whether a form still waits for the user's picks: its edge or face selector
 * is empty, as a fillet opened with nothing selected starts. Such a draft is
 * not previewed, so a form just opened shows its guidance, not the
 * kernel's refusal of an empty selector.
 */
export function awaitsPicks(draft: Draft): boolean {
  const empty = (v: unknown) => !!v && typeof v === "object" && !Array.isArray(v) && Object.keys(v).length === 0;
  return (draft.type === "fillet" || draft.type === "chamfer" ? empty(draft.edges) : false) || (["draft", "delete_face", "offset_face", "move_face"].includes(String(draft.type)) && empty(draft.faces));
}

export type PreviewStatus =
  | { state: "idle" }
  | { state: "busy" }
  | { state: "ok"; message?: string }
  | { state: "warning"; message: string }
  | { state: "error"; message: string; blocks: boolean };

// A cut that removes nothing: the regeneration's own words for it.
const kCutNothing = /^(?:its cut does nothing|\d+ of \d+ instances cut nothing)/;
const kReverseHint = "Reverse the direction to cut into the body";
const kNormalHint = "Set the direction to Normal to cut the other way, or move the sketch onto the body";

/** The feature a preview is about: the edited one, or the first new feature of the preview. */
export function previewedFeatureId(featureId: string | null | undefined, current: FeatureLike[], preview: FeatureLike[]): string | null {
  if (featureId) return featureId;
  const known = new Set(current.map((f) => f.id));
  return preview.find((f) => !known.has(f.id))?.id ?? null;
}

/** The status a finished preview shows, and whether its error blocks OK. */
export function previewStatus(
  result: { report: PartReport; document: PartDocument } | { ok: false; error: { message: string } },
  featureId: string | null | undefined,
  committed: { document: PartDocument; report?: PartReport | null },
): PreviewStatus {
  if ("ok" in result) return { state: "error", message: result.error.message || "Error", blocks: true };
  const current = Array.isArray(committed.document.features) ? committed.document.features : [];
  const previewFeatures = Array.isArray(result.document.features) ? result.document.features : [];
  const id = previewedFeatureId(featureId, current, previewFeatures);
  const records = reportFeatures(result.report);
  const own = records.find((f) => f.id === id);
  const before = reportFeatures(committed.report);
  const existed = (fid: string, message: string) => before.some((f) => f.id === fid && f.status === "error" && (f.message ?? "") === message);
  // The core's sentences quote feature ids; the form names features as the history does.
  const words = (message: string) => windowWords(message, previewFeatures);
  if (own?.status === "ok") {
    const broken = records.find((f) => f.status === "error");
    if (broken) {
      const message = `Breaks ${displayNameOf(previewFeatures, broken.id)}: ${words(broken.message ?? "")}`;
      return { state: "error", message, blocks: !existed(broken.id, broken.message ?? "") };
    }
    const cutNothing = featureWarnings(own.message).some((w) => kCutNothing.test(w));
    if (cutNothing) {
      const feature = previewFeatures.find((f) => f.id === id);
      const hint = feature?.type !== "extrude" || feature.direction === "symmetric" ? "" : feature.direction === "reverse" ? `; ${kNormalHint}` : `; ${kReverseHint}`;
      return { state: "warning", message: `${words(own.message ?? "")}${hint}` };
    }
    return own.message ? { state: "ok", message: words(own.message) } : { state: "ok" };
  }
  if (own?.status === "error") {
    const message = own.message ?? "";
    return { state: "error", message: message ? words(message) : "Error", blocks: !existed(own.id, message) };
  }
  return own?.message ? { state: "ok", message: words(own.message) } : { state: "ok" };
}

/** The status line's text. */
export function statusText(status: PreviewStatus, hasOps: boolean, live: boolean): string {
  if (!live) return "Live preview is off";
  switch (status.state) {
    case "busy":
      return "Previewing…";
    case "error":
      return status.message || "Error";
    case "ok":
      return status.message ? `OK · ${status.message}` : "OK";
    case "warning":
      return `Warning · ${status.message}`;
    default:
      return hasOps ? "Waiting for changes…" : "No changes";
  }
}

const kConsumingKeys = ["sketch", "sections", "guides"] as const;

/** Sketch ids a feature consumes. */
export function consumedBy(feature: FeatureLike): string[] {
  const out: string[] = [];
  for (const k of kConsumingKeys) {
    const v = feature[k];
    if (typeof v === "string" && v) out.push(v);
    else if (Array.isArray(v)) for (const s of v) if (typeof s === "string" && s) out.push(s);
  }
  return out;
}

export function isConsumed(features: FeatureLike[], sketchId: string): boolean {
  return consumedSketches(features).has(sketchId);
}

// The sketches a list's unsuppressed features consume, gathered once per list
// (every sketch row of the history asks; feature lists are replaced, never
// edited in place).
const consumedOfList = new WeakMap<readonly FeatureLike[], ReadonlySet<string>>();

function consumedSketches(features: readonly FeatureLike[]): ReadonlySet<string> {
  const kept = consumedOfList.get(features);
  if (kept) return kept;
  const consumed = new Set<string>();
  for (const f of features) if (f.type !== "sketch" && !f.suppressed) for (const id of consumedBy(f)) consumed.add(id);
  consumedOfList.set(features, consumed);
  return consumed;
}

export interface CommitPlan {
  select: string | null;
  /** Sketch visibility keys to reset to automatic. */
  resetVisibility: string[];
  /** The next editor to open, for a chained request. */
  next: { type: string; draftPatch: Draft } | null;
  /** The sketch for which the "ready" hint shows. */
  hint: string | null;
}

/** What follows a successful commit. */
export function commitPlan(
  modelId: string,
  request: EditRequest & { type: string; then?: unknown },
  before: FeatureLike[],
  after: { document: PartDocument; report?: PartReport | null },
): CommitPlan {
  const features = Array.isArray(after.document.features) ? after.document.features : [];
  const known = new Set(before.map((f) => f.id));
  const created = request.featureId ? null : (features.find((f) => !known.has(f.id)) ?? null);
  const select = request.featureId ?? created?.id ?? null;
  const resetVisibility = created ? consumedBy(created).map((s) => `${modelId}:${s}`) : [];
  let next: CommitPlan["next"] = null;
  let hint: string | null = null;
  if (created && created.type === "sketch") {
    if (typeof request.then === "string" && request.then) {
      next = { type: request.then, draftPatch: ["extrude", "revolve", "sweep"].includes(request.then) ? { sketch: created.id } : {} };
    } else {
      const sketchReport = (Array.isArray(after.report?.sketches) ? after.report!.sketches! : []).find((s) => s.id === created.id);
      const hasRegions = sketchReport ? (sketchReport.regions ?? 0) > 0 : reportFeatures(after.report).find((f) => f.id === created.id)?.status === "ok";
      if (hasRegions && !isConsumed(features, created.id)) hint = created.id;
    }
  }
  return { select, resetVisibility, next, hint };
}

/** The selection filter a form wants while it is open. */
export function selectionFilterFor(kind: string): "edge" | "face" | null {
  if (kind === "fillet" || kind === "chamfer") return "edge";
  if (["shell", "draft", "delete_face", "offset_face", "move_face", "resize_hole", "thread"].includes(kind)) return "face";
  return null;
}

export type FieldUnit = "mm" | "deg" | "";

export interface ParameterContext {
  parameters: Parameter[];
  values: Map<string, number>;
  errors: Map<string, string>;
}

export function parameterContext(parameters: Parameter[] | undefined): ParameterContext {
  const list = parameters ?? [];
  const { values, errors } = evaluateParameters(list);
  return { parameters: list, values, errors };
}

/** What a typed field text stores: millimetres for lengths in the display unit, else the number as typed, or the expression. */
export function readField(text: string, unit: FieldUnit, display: DisplayUnit): { ok: true; value: StoredValue | undefined } | { ok: false; error: string } {
  const t = text.trim();
  if (t === "") return { ok: true, value: undefined };
  if (unit === "mm") {
    const entry = parseLengthEntry(t, display);
    if (!entry.ok) return entry;
    return { ok: true, value: "mm" in entry ? entry.mm : entry.expression };
  }
  return { ok: true, value: isPlainNumber(t) ? Number(t) : t };
}

export interface FieldCheck {
  error: string | null;
  /** "= <value> <unit>" under an expression that evaluates. */
  valueLine: string | null;
  value: number | null;
}

/** The message under a field: required, expression errors, then the field's own rule. */
export function checkField(
  value: StoredValue | undefined,
  options: { required?: boolean; unit?: FieldUnit; rule?: (v: number) => string | null },
  ctx: ParameterContext,
): FieldCheck {
  if (value === undefined || value === "") return { error: options.required ? "Value required" : null, valueLine: null, value: null };
  if (typeof value === "string") {
    const used = ctx.parameters.find((p) => ctx.errors.has(p.name) && new RegExp(`(?<![A-Za-z0-9_])${p.name}(?![A-Za-z0-9_])`).test(value));
    if (used) return { error: `Parameter "${used.name}" has an error`, valueLine: null, value: null };
  }
  const checked = checkValue(value, (n) => ctx.values.get(n));
  if (!checked.ok) return { error: checked.error, valueLine: null, value: null };
  const valueLine = typeof value === "string" && !isPlainNumber(value) ? `= ${Number(checked.value.toFixed(6))} ${options.unit ?? ""}`.trimEnd() : null;
  return { error: options.rule?.(checked.value) ?? null, valueLine, value: checked.value };
}

export const positive = (label: string) => (v: number) => (v > 0 ? null : `${label} must be greater than 0`);
export const draftAngleRule = (v: number) => (Math.abs(v) < 89 ? null : "Must be between −89° and 89°");
export const nonZero = (v: number) => (v !== 0 ? null : "Must not be 0");
export const atLeast = (n: number, message: string) => (v: number) => (v >= n ? null : message);

export interface KeyLike {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
  defaultPrevented?: boolean;
  isComposing?: boolean;
}

export interface FocusLike {
  /** Inside a menu, list box or modal dialog. */
  inMenu: boolean;
  inCombo: boolean;
  /** A text-like input inside the editor. */
  textInEditor: boolean;
}

/** What a window-level key does while the editor is open. */
export function editorKey(e: KeyLike, focus: FocusLike): "cancel" | "commit" | null {
  if (e.defaultPrevented || e.isComposing) return null;
  if (e.key === "Escape") return focus.inMenu ? null : "cancel";
  if (e.key !== "Enter") return null;
  if (e.ctrlKey || e.metaKey) return "commit";
  if (e.shiftKey || e.altKey) return null;
  return focus.textInEditor && !focus.inMenu && !focus.inCombo ? "commit" : null;
}

export { displayName };
