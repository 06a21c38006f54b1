// What the model browser, the inspector and the section panel show: the
// browser's filtered rows and footer, the inspector's model information and
// mass properties, and the section's offset range and typed offset.
import type { BodyRecord, ModelSummary } from "../bridge/model_source";
import { bodyKey } from "../store/body_keys";
import type { EntityRef } from "../store/ui_store";
import { copyText, formatAngle, formatArea, formatFixed, formatLength, formatVolume, kUnitFactors, kUnitLabels, parseLengthEntry, type DisplayFormat, type DisplayUnit } from "../units/display_units";
import { plural } from "../flows/flows";
import { geometryLabel, type MeasuredEntity, type MeasureState } from "../panels/analysis/measure";
import { densityOf, figureText, kDensities } from "../panels/analysis/mass";
import { displayNameOf, windowWords, type FeatureLike } from "../part/catalogue";

// ---- model browser ----

export interface BrowserBody {
  key: string;
  body: BodyRecord;
  /** Where the filter text sits in the name, for highlighting. */
  match: [number, number] | null;
  state: "selected" | "contains" | null;
  hidden: boolean;
  /** The pointer rests on the body, here or in the viewport. */
  hovered: boolean;
}

export interface BrowserModel {
  model: ModelSummary;
  match: [number, number] | null;
  expanded: boolean;
  bodies: BrowserBody[];
}

function matchOf(name: string, q: string): [number, number] | null {
  if (!q) return null;
  const at = name.toLowerCase().indexOf(q);
  return at < 0 ? null : [at, at + q.length];
}

/**
 * A model whose name matches keeps all its bodies; otherwise only its
 * matching bodies; models with neither drop out. Filtering expands all.
 */
export function browserRows(models: ModelSummary[], filter: string, collapsed: Record<string, true>, selection: EntityRef[], hidden: Record<string, true>, hover: EntityRef | null = null): BrowserModel[] {
  const q = filter.trim().toLowerCase();
  const out: BrowserModel[] = [];
  for (const model of models) {
    const modelMatch = matchOf(model.name, q);
    const bodies: BrowserBody[] = [];
    for (const body of model.bodies) {
      const key = bodyKey(model.modelId, body.bodyId);
      const match = matchOf(body.name, q);
      if (q && !modelMatch && !match) continue;
      const mine = selection.filter((e) => e.bodyId === key);
      bodies.push({
        key, body, match, hidden: !!hidden[key], hovered: hover?.bodyId === key,
        state: mine.some((e) => e.kind === "body") ? "selected" : mine.length > 0 ? "contains" : null,
      });
    }
    if (q && !modelMatch && bodies.length === 0) continue;
    out.push({ model, match: modelMatch, expanded: q !== "" || !collapsed[model.modelId], bodies });
  }
  return out;
}

/**
 * Whether a model arrived that was not listed before: a filter typed for the
 * old list would hide it (a new part named "Part 2" under "bracket"), so the
 * browser clears its filter then.
 */
export function modelArrived(before: readonly string[], models: readonly ModelSummary[]): boolean {
  return models.some((m) => !before.includes(m.modelId));
}

export function browserEmpty(models: ModelSummary[], rows: BrowserModel[], filter: string): string[] | null {
  if (models.length === 0) return ["No model open.", "Open a part, an assembly or a STEP file, or start a New Part, to see its bodies here."];
  if (rows.length === 0) return [`No bodies match “${filter.trim()}”.`];
  return null;
}

export const kMaxListedIds = 300;

/** The ids a group lists: the first 300, then "+<n> more". */
export function listedIds(ids: ArrayLike<number>): { ids: number[]; more: string | null } {
  const all = Array.from(ids);
  return { ids: all.slice(0, kMaxListedIds), more: all.length > kMaxListedIds ? `+${all.length - kMaxListedIds} more` : null };
}

/**
 * A model's warnings as the window names things: the core's "feature <id>: …" by the name the history
 * shows, and the feature ids its sentence quotes too (`features`: the part's, none for other kinds).
 */
export function shownWarnings(model: ModelSummary, features: readonly FeatureLike[] = []): string[] {
  return (model.warnings ?? []).map((w) => {
    const m = /^feature (\S+): ([\s\S]*)$/.exec(w);
    if (!m || !features.some((f) => f.id === m[1])) return w;
    return `${displayNameOf(features, m[1]!)}: ${windowWords(m[2]!, features)}`;
  });
}

export function warningTip(model: ModelSummary, features: readonly FeatureLike[] = []): string {
  const n = model.warnings?.length ?? 0;
  const noun = model.kind === "part" ? (n === 1 ? " warning" : " warnings") : n === 1 ? " import warning" : " import warnings";
  return [`${n}${noun}`, ...shownWarnings(model, features).slice(0, 3)].join("\n");
}

export function browserFooter(models: ModelSummary[], hidden: Record<string, true>): { text: string; hidden: string | null } {
  const bodies = models.reduce((n, m) => n + m.bodies.length, 0);
  const faces = models.reduce((n, m) => n + m.bodies.reduce((k, b) => k + (b.faceCount ?? 0), 0), 0);
  const keys = new Set(models.flatMap((m) => m.bodies.map((b) => bodyKey(m.modelId, b.bodyId))));
  const hiddenCount = Object.keys(hidden).filter((k) => keys.has(k)).length;
  return { text: `${plural(bodies, "body", "bodies")} · ${faces} faces`, hidden: hiddenCount > 0 ? `${hiddenCount} hidden · Show all` : null };
}

// ---- inspector ----

type BodyMass = Pick<BodyRecord, "name" | "material" | "mass" | "volume">;

export interface MassRows {
  fromRecords: boolean;
  material: string | null;
  density: number | null;
  mass: number | null;
  volume: number;
  note: string | null;
}

/**
 * Mass of the bodies concerned: from their records when each has a material,
 * a mass and a volume; else from the chosen density (g/cm³) and the volumes,
 * leaving out bodies without a closed volume.
 */
export function massRows(bodies: BodyMass[], density: number): MassRows {
  const complete = bodies.length > 0 && bodies.every((b) => b.material && typeof b.mass === "number" && typeof b.volume === "number");
  if (complete) {
    const names = [...new Set(bodies.map((b) => b.material!.name ?? ""))];
    const mass = bodies.reduce((s, b) => s + b.mass!, 0);
    const volume = bodies.reduce((s, b) => s + b.volume!, 0);
    const mixed = names.length > 1;
    return {
      fromRecords: true,
      material: mixed ? "Mixed" : names[0]!,
      density: mixed ? (volume > 0 ? (mass * 1000) / volume : null) : (bodies[0]!.material!.density ?? null),
      mass, volume, note: null,
    };
  }
  const closed = bodies.filter((b) => typeof b.volume === "number" && Number.isFinite(b.volume) && b.volume > 0);
  const volume = closed.reduce((s, b) => s + b.volume!, 0);
  const open = bodies.length - closed.length;
  return {
    fromRecords: false, material: null, density, mass: (volume / 1000) * density, volume,
    note: open > 0 ? `${open} ${open === 1 ? "body has" : "bodies have"} no closed volume (excluded).` : null,
  };
}

export function densityText(density: number | null): string {
  return density === null ? "—" : `${Number(density.toFixed(3))} g/cm³`;
}

export function unitsRow(unit: DisplayUnit): string {
  return unit === "mm" ? kUnitLabels.mm : `mm · shown in ${kUnitLabels[unit].replace(/ \(.*\)$/, "").toLowerCase()}`;
}

export function sourceRow(model: ModelSummary): string {
  return model.sourcePath || (model.kind === "part" ? "Not saved yet" : "—");
}

/** "Extents": the sizes joined by " × " and the unit; the copied text joins them with " x ". */
export function extentsText(min: [number, number, number], max: [number, number, number], f: DisplayFormat): { shown: string; copied: string } {
  const sizes = [0, 1, 2].map((i) => formatLength(max[i]! - min[i]!, f, "en-US").replace(` ${f.unit}`, ""));
  return { shown: `${sizes.join(" × ")} ${f.unit}`, copied: `${sizes.join(" x ")} ${f.unit}` };
}

// ---- section panel ----

/** The models' bounds along a normal: the span of the box corners' projections. */
export function offsetRange(boxes: Array<{ min: number[]; max: number[] }>, normal: [number, number, number]): { min: number; max: number } | null {
  let lo = Infinity;
  let hi = -Infinity;
  for (const b of boxes) {
    for (let i = 0; i < 8; i++) {
      const p = [i & 1 ? b.max[0]! : b.min[0]!, i & 2 ? b.max[1]! : b.min[1]!, i & 4 ? b.max[2]! : b.min[2]!];
      const d = p[0]! * normal[0] + p[1]! * normal[1] + p[2]! * normal[2];
      if (!Number.isFinite(d)) continue;
      lo = Math.min(lo, d);
      hi = Math.max(hi, d);
    }
  }
  return Number.isFinite(lo) ? { min: lo, max: hi } : null;
}

/** The slider: the range widened by 2 % each side (by 1 when empty), in 500 steps. */
export function sliderRange(r: { min: number; max: number }): { min: number; max: number; step: number } {
  const span = r.max - r.min;
  const pad = span > 0 ? span * 0.02 : 1;
  return { min: r.min - pad, max: r.max + pad, step: (span + 2 * pad) / 500 };
}

export function rangeText(r: { min: number; max: number }, f: DisplayFormat): string {
  const n = (mm: number) => formatLength(mm, f, "en-US").replace(` ${f.unit}`, "");
  return `${n(r.min)} … ${n(r.max)} ${f.unit}`;
}

/** A typed offset in millimetres, or the sentence saying why it is refused. */
export function typedOffset(text: string, unit: DisplayUnit): { mm: number } | { error: string } {
  const entry = parseLengthEntry(text, unit);
  if (entry.ok && "mm" in entry && Number.isFinite(entry.mm)) return { mm: entry.mm };
  if (!entry.ok && entry.error) return { error: entry.error };
  return { error: "Enter a number, e.g. 12 or 0.5in" };
}

type Vec = [number, number, number];

/** The section at the first selected planar face: its plane, never flipped; null when no planar face is selected. */
export function faceSection(
  selection: readonly EntityRef[],
  sample: (ref: EntityRef) => { point: Vec; normal: Vec; planar: boolean } | null,
): { source: "face"; normal: Vec; offset: number; flip: false; enabled: true } | null {
  for (const ref of selection) {
    if (ref.kind !== "face") continue;
    const s = sample(ref);
    const l = s ? Math.hypot(...s.normal) : 0;
    if (!s || !s.planar || !(l > 0)) continue;
    const normal: Vec = [s.normal[0] / l, s.normal[1] / l, s.normal[2] / l];
    const offset = normal[0] * s.point[0] + normal[1] * s.point[1] + normal[2] * s.point[2];
    return { source: "face", normal, offset, flip: false, enabled: true };
  }
  return null;
}

/** The offset field's text: the offset in display units, from millimetres rounded to 6 decimals. */
export function offsetField(mm: number, unit: DisplayUnit): string {
  return String(Number((Number(mm.toFixed(6)) / kUnitFactors[unit]).toFixed(6)));
}

// ---- inspector geometry (from the display mesh) ----

export interface GeometryMesh {
  faceIds: ArrayLike<number>;
  edgeIds: ArrayLike<number>;
  faceRanges: ArrayLike<number>;
  faceCount: number;
  edgeCount: number;
  triangleCount: number;
}

export interface GeometryQueries {
  mesh(key: string): (GeometryMesh & object) | null;
  faceArea(key: string, faceIndex: number): number;
  edgeLength(key: string, edgeIndex: number): number;
  edgeClosed(key: string, edgeIndex: number): boolean;
  /** Whether the edge is straight on the display mesh, so that its mesh length is its own. */
  edgeStraight?(key: string, edgeIndex: number): boolean;
  volume(key: string): number | null;
  /**
   * The body's figures from the core: its volume (exact unless `exact` is false) and its exact surface area, when it
   * gives them; `fit` (mm) when a face of it stays fitted in place of its exact form.
   */
  bodyRecord?(key: string): (Pick<BodyRecord, "volume" | "exact" | "fit"> & { area?: number | null }) | null;
  bodyName(key: string): string;
  /** A vertex's position in the viewport, when it is loaded there. */
  vertexPoint?(ref: EntityRef): [number, number, number] | null;
}

const indexOf = (ids: ArrayLike<number>, id: number | undefined) => (id === undefined ? -1 : Array.prototype.indexOf.call(ids, id) as number);

/** A geometry row: label, shown text, the copied text, and whether it is the row to read first. */
export type GeometryRow = [label: string, shown: string, copied?: string, emphasis?: true];

/** Only one face or one edge is measured exactly; anything else stays on the display mesh. */
export function measuredTarget(selection: readonly EntityRef[]): EntityRef[] {
  return selection.length === 1 && (selection[0]!.kind === "face" || selection[0]!.kind === "edge") ? [selection[0]!] : [];
}

/** Whether a measured entity is the one referenced (an answer without an id is taken as this one). */
const measures = (m: MeasuredEntity | null | undefined, e: EntityRef): m is MeasuredEntity => !!m && m.kind === e.kind && (m.id === undefined || m.id === e.id);

/**
 * The Geometry section's meta and the measured entity, once the measurement has arrived. One body shows the
 * core's volume and area once both have arrived: its meta says so, as a measured face's does. Several
 * straight edges are summed from lengths that are their own: exact too.
 */
export function geometrySource(
  selection: readonly EntityRef[],
  state: MeasureState,
  bodyRecord?: GeometryQueries["bodyRecord"],
  q?: Pick<GeometryQueries, "mesh" | "edgeStraight">,
): { meta: string; measured: MeasuredEntity | null } {
  if (selection.length > 1 && q?.edgeStraight && selection.every((e) => e.kind === "edge")) {
    const straight = selection.every((e) => {
      const m = q.mesh(e.bodyId);
      const i = m ? indexOf(m.edgeIds, e.id) : -1;
      return i >= 0 && q.edgeStraight!(e.bodyId, i);
    });
    return { meta: straight ? "exact" : "display mesh", measured: null };
  }
  if (selection.length === 1 && selection[0]!.kind === "body") {
    const record = bodyRecord?.(selection[0]!.bodyId) ?? null;
    const core = !!record && has(record.volume ?? undefined) && has(record.area ?? undefined);
    // Exact says only that the body is no mesh; a face fitted in place of its exact form is no exact body either.
    const meta = !core ? "display mesh" : record.exact === false ? "approx." : has(record.fit ?? undefined) ? `fitted within ${fitText(record.fit!)}` : "exact";
    return { meta, measured: null };
  }
  const target = measuredTarget(selection)[0];
  const a = state.kind === "result" ? state.result.a : undefined;
  if (!target || !measures(a, target)) return { meta: "display mesh", measured: null };
  return { meta: state.kind === "result" && state.result.exact ? "exact" : "approx.", measured: a };
}

const vectorText = (v: readonly number[]) => v.map((x) => formatFixed(Math.abs(x) < 5e-13 ? 0 : x, 3)).join(", ");
const numberCopy = (v: number) => String(Number(v.toFixed(6)));
const has = (v: number | undefined): v is number => typeof v === "number" && Number.isFinite(v);
/** A fit's bound as the core's note gives it: "2.0e-5 mm". */
const fitText = (mm: number) => `${mm.toExponential(1).replace(/e\+?/, "e")} mm`;

// The kind of a measured surface or curve, in the words of a face's or an edge's name.
const kEntityKinds: Record<string, string> = { plane: "plane", cylinder: "cylinder", sphere: "sphere", surface: "curved", line: "line", circle: "circle", arc: "arc", curve: "curve" };

/**
 * One selected entity as the Selection section names it: "Face 25 · plane · 1,256.64 mm² · Body 1", an edge
 * with its kind and length, a vertex by its number, a body by its name. The kind comes with the measurement;
 * until it arrives the display mesh's size stands alone.
 */
export function entityTitle(e: EntityRef, q: GeometryQueries, f: DisplayFormat, measured: MeasuredEntity | null = null): string {
  const name = q.bodyName(e.bodyId);
  if (e.kind === "body") return name;
  const mine = measures(measured, e) ? measured : null;
  const kind = mine ? kEntityKinds[mine.geometry] : undefined;
  const m = q.mesh(e.bodyId);
  const parts = [`${e.kind === "face" ? "Face" : e.kind === "edge" ? "Edge" : "Vertex"} ${e.id ?? ""}`.trim()];
  if (kind) parts.push(kind);
  if (e.kind === "face") {
    const i = m ? indexOf(m.faceIds, e.id) : -1;
    const a = mine && has(mine.area) ? mine.area : i >= 0 ? q.faceArea(e.bodyId, i) : null;
    if (a !== null) parts.push(formatArea(a, f));
  } else if (e.kind === "edge") {
    const i = m ? indexOf(m.edgeIds, e.id) : -1;
    const l = mine && has(mine.length) ? mine.length : i >= 0 ? q.edgeLength(e.bodyId, i) : null;
    if (l !== null) parts.push(formatLength(l, f));
  }
  return [...parts, name].join(" · ");
}

/** The geometry rows of the selection: the measured entity's when given, else measured on the display meshes. */
export function geometryRows(selection: EntityRef[], q: GeometryQueries, f: DisplayFormat, measured: MeasuredEntity | null = null): GeometryRow[] {
  const area = (e: EntityRef) => {
    const m = q.mesh(e.bodyId);
    const i = m ? indexOf(m.faceIds, e.id) : -1;
    return i >= 0 ? q.faceArea(e.bodyId, i) : 0;
  };
  const length = (e: EntityRef) => {
    const m = q.mesh(e.bodyId);
    const i = m ? indexOf(m.edgeIds, e.id) : -1;
    return i >= 0 ? q.edgeLength(e.bodyId, i) : 0;
  };
  const bodyArea = (key: string) => {
    const m = q.mesh(key);
    let sum = 0;
    for (let i = 0; m && i < m.faceCount; i++) sum += q.faceArea(key, i);
    return sum;
  };
  const lengthRow = (label: string, mm: number, emphasis = false): GeometryRow => (emphasis ? [label, formatLength(mm, f), copyText(mm, f), true] : [label, formatLength(mm, f), copyText(mm, f)]);
  const radiusRows = (e: MeasuredEntity | null): GeometryRow[] => (e && has(e.radius) ? [lengthRow("Radius", e.radius), lengthRow("Diameter", has(e.diameter) ? e.diameter : 2 * e.radius)] : []);
  if (selection.length === 1) {
    const e = selection[0]!;
    const m = q.mesh(e.bodyId);
    const body: GeometryRow = ["Body", q.bodyName(e.bodyId)];
    const mine = measures(measured, e) ? measured : null;
    if (e.kind === "face") {
      const i = m ? indexOf(m.faceIds, e.id) : -1;
      const a = mine && has(mine.area) ? mine.area : area(e);
      return [
        ["Area", formatArea(a, f), copyText(a, f, 2), true],
        ...(mine ? [["Surface", geometryLabel(mine.geometry)] as GeometryRow] : []),
        ...radiusRows(mine),
        ...(mine?.normal ? [["Normal", vectorText(mine.normal)] as GeometryRow] : []),
        ["Triangles", String(i >= 0 && m ? Math.floor(Number(m.faceRanges[2 * i + 1]) / 3) : 0)],
        body,
      ];
    }
    if (e.kind === "edge") {
      const i = m ? indexOf(m.edgeIds, e.id) : -1;
      const l = mine && has(mine.length) ? mine.length : length(e);
      return [
        lengthRow("Length", l, true),
        ...(mine ? [["Curve", geometryLabel(mine.geometry)] as GeometryRow] : []),
        ...radiusRows(mine),
        ...(mine?.geometry === "arc" && has(mine.sweepDegrees) ? [["Sweep", formatAngle(mine.sweepDegrees), numberCopy(mine.sweepDegrees)] as GeometryRow] : []),
        ["Closed", i >= 0 && q.edgeClosed(e.bodyId, i) ? "Yes (loop)" : "No"],
        body,
      ];
    }
    if (e.kind === "vertex") {
      const p = q.vertexPoint?.(e) ?? null;
      const coords: GeometryRow[] = p ? (["X", "Y", "Z"] as const).map((axis, k) => lengthRow(axis, p[k]!, k === 0)) : [];
      return [...coords, body];
    }
    // One volume and one area for one body: the core's figures, which the
    // mass properties show too, and the display mesh's only where the core
    // gives none.
    const record = q.bodyRecord?.(e.bodyId) ?? null;
    const recorded = record && has(record.volume ?? undefined) ? (record.volume as number) : null;
    const volume = recorded ?? q.volume(e.bodyId);
    const approximate = recorded === null || record?.exact === false;
    const surface = record && has(record.area ?? undefined) ? (record.area as number) : bodyArea(e.bodyId);
    return [
      ["Surface area", formatArea(surface, f), copyText(surface, f, 2), true],
      volume === null ? ["Volume", "—"] : ["Volume", figureText(formatVolume(volume, f), [{ exact: !approximate }]), copyText(volume, f, 3)],
      ["Faces", String(m?.faceCount ?? 0)],
      ["Edges", String(m?.edgeCount ?? 0)],
      ["Triangles", String(m?.triangleCount ?? 0)],
    ];
  }
  const faces = selection.filter((e) => e.kind === "face");
  const edges = selection.filter((e) => e.kind === "edge");
  const bodies = selection.filter((e) => e.kind === "body");
  const rows: GeometryRow[] = [];
  const faceSum = faces.reduce((s, e) => s + area(e), 0);
  const edgeSum = edges.reduce((s, e) => s + length(e), 0);
  const bodySum = bodies.reduce((s, e) => s + bodyArea(e.bodyId), 0);
  if (faces.length) rows.push([`Area (${plural(faces.length, "face", "faces")})`, formatArea(faceSum, f), copyText(faceSum, f, 2)]);
  if (edges.length) rows.push([`Length (${plural(edges.length, "edge", "edges")})`, formatLength(edgeSum, f), copyText(edgeSum, f)]);
  if (bodies.length === selection.length && bodies.length) rows.push([`Area (${plural(bodies.length, "body", "bodies")})`, formatArea(bodySum, f), copyText(bodySum, f, 2)]);
  return rows;
}

// ---- inspector material

/** The material selector's choices: the built-in materials, then "Custom". */
export const kMaterialChoices: ReadonlyArray<{ id: string; name: string }> = [...kDensities.map(({ id, name }) => ({ id, name })), { id: "custom", name: "Custom" }];

/** The selector's first choice: the preference, or the first material for an id it does not know. */
export function initialMaterial(preference: string): string {
  return preference === "custom" ? "custom" : densityOf(preference, 1).id;
}

/** The density (g/cm³) of the selector's choice. */
export function chosenDensity(choice: string, customDensity: number): number {
  return densityOf(choice, customDensity).density;
}
