// What the page keeps of a part: the document and the regeneration report as
// the shell sends them, the model summary built from them, the change summary
// between two documents and the bodies each feature made.
import type { BodyRecord, Box3Record, ModelSummary } from "../bridge/model_source";
import type { Parameter } from "../expr/parameters";
import { displayName, type FeatureLike } from "./catalogue";

export interface FeatureStatus {
  id: string;
  status: "ok" | "error" | "skipped" | "suppressed" | string;
  message?: string | null;
  ms?: number | null;
}

export type ReportBody = BodyRecord;

export interface PartReport {
  revision: number;
  errors?: unknown[];
  features?: FeatureStatus[];
  bodies?: ReportBody[];
  references?: Array<{ id: string; error?: string | null; frame?: unknown }>;
  sketches?: Array<{ id: string; frame?: { origin: number[]; uAxis: number[]; vAxis: number[]; normal: number[] } | null; regions?: number }>;
  holes?: Array<{ feature: string; lines?: string[]; positions?: number }>;
  threads?: Array<Record<string, unknown> & { feature: string }>;
  [key: string]: unknown;
}

export interface PartDocument {
  name?: string;
  parameters?: Parameter[];
  features?: FeatureLike[];
  rollback?: string | null;
  references?: Array<Record<string, unknown> & { id: string }>;
  material?: unknown;
  bodyStyles?: Array<Record<string, unknown>>;
  [key: string]: unknown;
}

export interface PartStateRecord {
  document: PartDocument;
  report: PartReport;
}

export const featuresOf = (doc: PartDocument | null | undefined): FeatureLike[] => (Array.isArray(doc?.features) ? doc!.features! : []);
export const reportFeatures = (r: PartReport | null | undefined): FeatureStatus[] => (Array.isArray(r?.features) ? r!.features! : []);
export const reportBodies = (r: PartReport | null | undefined): ReportBody[] => (Array.isArray(r?.bodies) ? r!.bodies! : []);

export function unionBox(bodies: ReportBody[]): Box3Record | null {
  let box: Box3Record | null = null;
  for (const b of bodies) {
    if (!b.bbox) continue;
    if (!box) box = { min: [...b.bbox.min], max: [...b.bbox.max] };
    else
      for (let i = 0; i < 3; i++) {
        box.min[i] = Math.min(box.min[i]!, b.bbox.min[i]!);
        box.max[i] = Math.max(box.max[i]!, b.bbox.max[i]!);
      }
  }
  return box;
}

// The warnings the regeneration adds to a feature that succeeded, after its notes: cuts that lie off the
// body, a body split into disconnected pieces.
// A warning's own text may hold "; " too, so the message is cut only where a warning starts.
const kWarningStart = "warning: |\\d+ of \\d+ instances cut nothing|its cut does nothing";
const kWarningSentence = new RegExp(`^(?:${kWarningStart})`);
const kBeforeWarning = new RegExp(`; (?=${kWarningStart})`);

/** The warnings in a successful feature's message, leaving out its notes ("3 region(s)", "fully defined"). */
export function featureWarnings(message: unknown): string[] {
  if (typeof message !== "string" || message === "") return [];
  return message.split(kBeforeWarning).filter((part) => kWarningSentence.test(part));
}

export function partSummary(modelId: string, state: PartStateRecord, current?: ModelSummary | null): ModelSummary {
  const bodies = reportBodies(state.report);
  const features = featuresOf(state.document);
  const warnings: string[] = [];
  for (const f of reportFeatures(state.report)) {
    if (f.status === "error") warnings.push(`feature ${f.id}: ${f.message || "error"}`);
    else if (f.status === "ok") for (const w of featureWarnings(f.message)) warnings.push(`feature ${f.id}: ${w}`);
  }
  for (const b of bodies) if (b.warning) warnings.push(`body ${b.bodyId}: ${b.warning}`);
  void features;
  return {
    modelId,
    name: state.document.name ?? "",
    sourcePath: current?.sourcePath ?? "",
    units: "mm",
    bodies,
    bbox: unionBox(bodies) ?? { min: [0, 0, 0], max: [0, 0, 0] },
    warnings,
    loadMs: current?.loadMs ?? 0,
    kind: "part",
    revision: state.report.revision,
  } as ModelSummary;
}

const paramValueText = (v: unknown) => (v === undefined || v === null ? "—" : String(v));
const json = (v: unknown) => JSON.stringify(v);

/**
 * Whether two documents' values say the same: members compared by name, not by
 * the order they came in, and a member that is undefined counts as absent. The
 * shell's copy of a document from an open and its copy after a change may list
 * a record's members in another order.
 */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return Number.isNaN(a) && Number.isNaN(b);
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((v, i) => sameValue(v, other[i]));
  }
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const ka = Object.keys(ra).filter((k) => ra[k] !== undefined);
  const kb = Object.keys(rb).filter((k) => rb[k] !== undefined);
  return ka.length === kb.length && ka.every((k) => Object.hasOwn(rb, k) && sameValue(ra[k], rb[k]));
}

/** What changed between two documents, as short items, with the ids of new and changed features. */
export function changeSummary(before: PartDocument | null | undefined, after: PartDocument): { items: string[]; featureIds: string[] } {
  const afterFeatures = featuresOf(after);
  if (!before) return { items: [`created ${after.name ?? ""}`], featureIds: afterFeatures.map((f) => f.id) };
  const items: string[] = [];
  const featureIds: string[] = [];
  if ((before.name ?? "") !== (after.name ?? "")) items.push(`renamed to ${after.name ?? ""}`);
  const oldParams = new Map((before.parameters ?? []).map((p) => [p.name, p]));
  const newNames = new Set((after.parameters ?? []).map((p) => p.name));
  for (const p of after.parameters ?? []) {
    const old = oldParams.get(p.name);
    if (!old) items.push(`new parameter ${p.name} = ${paramValueText(p.value)}`);
    else if (!sameValue(old, p)) items.push(sameValue(old.value, p.value) ? `edited ${p.name}` : `${p.name} = ${paramValueText(p.value)}`);
  }
  for (const p of before.parameters ?? []) if (!newNames.has(p.name)) items.push(`removed parameter ${p.name}`);
  const beforeFeatures = featuresOf(before);
  const oldFeatures = new Map(beforeFeatures.map((f) => [f.id, f]));
  const newIds = new Set(afterFeatures.map((f) => f.id));
  for (const f of afterFeatures) {
    const old = oldFeatures.get(f.id);
    const name = displayName(afterFeatures, f);
    if (!old) {
      items.push(`added ${name}`);
      featureIds.push(f.id);
    } else if (!sameValue(old, f)) {
      const { suppressed: a, ...restOld } = old;
      const { suppressed: b, ...restNew } = f;
      if (sameValue(restOld, restNew) && !!a !== !!b) items.push(`${b ? "suppressed" : "unsuppressed"} ${name}`);
      else items.push(`edited ${name}`);
      featureIds.push(f.id);
    }
  }
  for (const f of beforeFeatures) if (!newIds.has(f.id)) items.push(`deleted ${displayName(beforeFeatures, f)}`);
  const common = (list: FeatureLike[], other: Set<string>) => list.filter((f) => other.has(f.id)).map((f) => f.id);
  const orderBefore = common(beforeFeatures, newIds);
  const orderAfter = common(afterFeatures, new Set(oldFeatures.keys()));
  if (json(orderBefore) !== json(orderAfter)) items.push("reordered features");
  return { items, featureIds };
}

const kNoBodyKinds = new Set(["hole", "thread", "fillet", "chamfer", "shell", "draft", "delete_face", "offset_face", "move_face", "resize_hole"]);

/** The bodies each feature made or changed, walking the features that regenerated. */
export function featureBodies(document: PartDocument, report: PartReport): Map<string, string[]> {
  const status = new Map(reportFeatures(report).map((f) => [f.id, f.status]));
  const reportIds = reportBodies(report).map((b) => b.bodyId);
  const present = new Set(reportIds);
  const out = new Map<string, string[]>();
  let produced = 0;
  let last: string | null = null;
  for (const f of featuresOf(document)) {
    if (status.get(f.id) !== "ok") continue;
    const type = f.type ?? "";
    let bodies: string[] = [];
    if (type === "sketch" || type === "plane") bodies = [];
    else if (type === "linear_pattern" || type === "circular_pattern" || type === "mirror") {
      const sources = Array.isArray(f.features) ? (f.features as unknown[]) : [];
      const set = new Set<string>();
      for (const s of sources) for (const b of out.get(String(s)) ?? []) set.add(b);
      bodies = [...set];
    } else if (f.operation === "new" || (f.operation === undefined && produced === 0 && !kNoBodyKinds.has(type))) {
      const id = reportIds[produced] ?? `b${produced}`;
      produced++;
      last = id;
      bodies = [id];
    } else if (typeof f.target === "string") bodies = [f.target];
    else if (last) bodies = [last];
    out.set(f.id, bodies.filter((b) => present.has(b)));
  }
  return out;
}
