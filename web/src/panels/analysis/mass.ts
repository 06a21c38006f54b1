// Mass properties of the selected (or all) bodies, the selection totals the
// inspector shows, and small helpers of the side panels.
import type { BodyRecord, ModelSummary } from "../../bridge/model_source";
import { bodyKey, splitBodyKey } from "../../store/body_keys";
import type { EntityRef } from "../../store/ui_store";
import type { EntityInfo } from "../../viewport/entity_info";
import { formatArea, formatMass, formatNumber, formatVolume, kUnitFactors, type DisplayFormat } from "../../units/display_units";

type V3 = [number, number, number];

export const kDensities: ReadonlyArray<{ id: string; name: string; density: number }> = [
  { id: "steel", name: "Steel (carbon)", density: 7.85 },
  { id: "stainless", name: "Stainless steel 304", density: 8 },
  { id: "aluminum", name: "Aluminum 6061", density: 2.7 },
  { id: "titanium", name: "Titanium Ti-6Al-4V", density: 4.43 },
  { id: "brass", name: "Brass", density: 8.5 },
  { id: "abs", name: "ABS", density: 1.04 },
  { id: "pla", name: "PLA", density: 1.24 },
  { id: "nylon", name: "Nylon PA12", density: 1.01 },
];

/** The density of a material choice: a built-in id, "custom" with the custom density, else the first entry. */
export function densityOf(material: string, customDensity: number): { id: string; density: number } {
  if (material === "custom") {
    const d = Number.isFinite(customDensity) ? Math.min(25, Math.max(0.001, customDensity)) : 1;
    return { id: "custom", density: d };
  }
  const known = kDensities.find((m) => m.id === material) ?? kDensities[0]!;
  return { id: known.id, density: known.density };
}

export interface MassBodies {
  bodies: Array<{ key: string; record: BodyRecord }>;
  caption: string;
}

/**
 * The selected bodies of the active document (distinct, resolved to records), else every body of it: a
 * figure shown while a document is active is never another document's.
 */
export function massBodies(selection: readonly EntityRef[], models: readonly ModelSummary[], activeModelId: string | null): MassBodies {
  const active = models.find((m) => m.modelId === activeModelId);
  const picked: Array<{ key: string; record: BodyRecord }> = [];
  const seen = new Set<string>();
  for (const r of selection) {
    if (seen.has(r.bodyId)) continue;
    const { modelId, bodyId } = splitBodyKey(r.bodyId);
    const record = modelId === activeModelId ? active?.bodies.find((b) => b.bodyId === bodyId) : undefined;
    if (!record) continue;
    seen.add(r.bodyId);
    picked.push({ key: r.bodyId, record });
  }
  if (picked.length > 0) return { bodies: picked, caption: `${picked.length} ${picked.length === 1 ? "selected body" : "selected bodies"}` };
  if (!active) return { bodies: [], caption: "All bodies" };
  const all = active.bodies.map((b) => ({ key: bodyKey(active.modelId, b.bodyId), record: b }));
  return { bodies: all, caption: `All bodies · ${active.name}` };
}

const trim3 = (v: number) => String(Number(v.toFixed(3)));

/** The words beside figures measured from display meshes (a view-only import keeps no exact solid). */
export const kDisplayMeshApproximation = "approximate (from the display mesh)";

/** A figure as shown: with the approximation beside it when any of its bodies is measured from its mesh. */
export function figureText(text: string, bodies: ReadonlyArray<{ exact?: boolean | null }>): string {
  return bodies.some((b) => b.exact === false) ? `${text} · ${kDisplayMeshApproximation}` : text;
}

export interface MassView {
  caption: string;
  /** True when the shell supplied material and mass for every body. */
  fromShell: boolean;
  rows: Array<{ label: string; value: string; large?: boolean }>;
  excluded: string | null;
  volume: number | null;
  mass: number | null;
}

export function massView(sel: MassBodies, chosen: { material: string; customDensity: number }, f: DisplayFormat): MassView {
  let volume: number | null = null;
  let missing = 0;
  const lo: V3 = [Infinity, Infinity, Infinity];
  const hi: V3 = [-Infinity, -Infinity, -Infinity];
  for (const { record } of sel.bodies) {
    if (typeof record.volume === "number" && Number.isFinite(record.volume)) volume = (volume ?? 0) + record.volume;
    else missing++;
    const b = record.bbox;
    if (b && Array.isArray(b.min) && Array.isArray(b.max))
      for (let k = 0; k < 3; k++) {
        lo[k] = Math.min(lo[k]!, b.min[k]!);
        hi[k] = Math.max(hi[k]!, b.max[k]!);
      }
  }
  const size = lo.every(Number.isFinite) && hi.every(Number.isFinite) ? ([0, 1, 2].map((k) => hi[k]! - lo[k]!) as V3) : null;
  const factor = { mm: 1, cm: 10, m: 1000, in: 25.4 }[f.unit];
  const box = size ? `${size.map((s) => formatNumber(s / factor, 2)).join(" × ")} ${f.unit}` : "—";
  const fromShell =
    sel.bodies.length > 0 && sel.bodies.every(({ record }) => record.material && typeof record.mass === "number" && typeof record.volume === "number");
  if (fromShell) {
    const names = new Set(sel.bodies.map(({ record }) => record.material!.name));
    const mass = sel.bodies.reduce((s, { record }) => s + record.mass!, 0);
    const single = names.size === 1;
    const density = single ? sel.bodies[0]!.record.material!.density : volume && volume > 0 ? (mass * 1000) / volume : null;
    const rows: MassView["rows"] = [{ label: "Material", value: single ? [...names][0]! : "Mixed" }];
    if (density !== null && Number.isFinite(density)) rows.push({ label: "Density", value: `${trim3(density)} g/cm³` });
    const records = sel.bodies.map(({ record }) => record);
    rows.push({ label: "Mass", value: figureText(formatMass(mass), records), large: true }, { label: "Volume", value: figureText(formatVolume(volume, f), records) }, { label: "Bounding box", value: box });
    return { caption: sel.caption, fromShell, rows, excluded: null, volume, mass };
  }
  const { density } = densityOf(chosen.material, chosen.customDensity);
  const mass = volume === null ? null : (volume / 1000) * density;
  return {
    caption: sel.caption,
    fromShell,
    rows: [
      // The same words the history shows for a part without a material: the
      // density below is only the estimate chosen in the panel.
      { label: "Material", value: "No material" },
      { label: "Density", value: `${trim3(density)} g/cm³` },
      { label: "Mass", value: figureText(formatMass(mass), sel.bodies.map(({ record }) => record)), large: true },
      { label: "Volume", value: figureText(formatVolume(volume, f), sel.bodies.map(({ record }) => record)) },
      { label: "Bounding box", value: box },
    ],
    excluded: missing > 0 ? `${missing} ${missing === 1 ? "open body excluded." : "open bodies excluded."}` : null,
    volume,
    mass,
  };
}

/** The model and body whose exact mass properties the core answers for what the panel shows, or null when it shows more than one model. */
export function exactTarget(sel: MassBodies, selected: boolean): { modelId: string; bodyId: string | null } | null {
  const keys = sel.bodies.map((b) => splitBodyKey(b.key));
  const models = new Set(keys.map((k) => k.modelId));
  if (models.size !== 1) return null;
  const modelId = keys[0]!.modelId;
  if (!selected) return { modelId, bodyId: null };
  return keys.length === 1 ? { modelId, bodyId: keys[0]!.bodyId } : null;
}

/**
 * The rows with the core's exact volume in place of the records' sum, and its mass where it gives one (or the
 * panel's estimate from that volume): one body shows one volume, the exact one where the core knows it. An answer
 * marked approximate, or without a volume, leaves the rows as they are.
 */
export function exactFigureRows(view: MassView, answer: unknown, f: DisplayFormat, density: number): MassView["rows"] {
  const a = (answer && typeof answer === "object" ? answer : {}) as { volume?: unknown; mass?: unknown; exact?: unknown };
  if (a.exact === false || typeof a.volume !== "number" || !Number.isFinite(a.volume)) return view.rows;
  const volume = a.volume;
  const mass = typeof a.mass === "number" && Number.isFinite(a.mass) ? a.mass : view.fromShell ? null : (volume / 1000) * density;
  return view.rows.map((r) =>
    r.label === "Volume" ? { ...r, value: formatVolume(volume, f) } : r.label === "Mass" && mass !== null ? { ...r, value: formatMass(mass) } : r,
  );
}

/** The rows the core's answer adds: the surface area and the centre of mass; nothing of an answer without them. */
export function exactRows(answer: unknown, f: DisplayFormat): MassView["rows"] {
  const a = (answer && typeof answer === "object" ? answer : {}) as { area?: unknown; centerOfMass?: unknown };
  const rows: MassView["rows"] = [];
  if (typeof a.area === "number" && Number.isFinite(a.area)) rows.push({ label: "Surface area", value: formatArea(a.area, f, "en-US") });
  const c = a.centerOfMass;
  if (Array.isArray(c) && c.length === 3 && c.every((v) => typeof v === "number" && Number.isFinite(v))) {
    rows.push({ label: "Center of mass", value: `${c.map((v: number) => formatNumber(v / kUnitFactors[f.unit], f.decimals, "en-US")).join(", ")} ${f.unit}` });
  }
  return rows;
}

/** The material selector's entries. */
export function materialChoices(customDensity: number): Array<{ id: string; label: string }> {
  return [...kDensities.map((m) => ({ id: m.id, label: m.name })), { id: "custom", label: `Custom (${densityOf("custom", customDensity).density} g/cm³)` }];
}

// ---- selection totals

export interface SelectionTotals {
  faces: number;
  edges: number;
  bodies: number;
  area?: number;
  length?: number;
  closed?: boolean;
}

export function selectionTotals(selection: readonly EntityRef[], info: (r: EntityRef) => EntityInfo | null): SelectionTotals {
  const faces = selection.filter((r) => r.kind === "face");
  const edges = selection.filter((r) => r.kind === "edge");
  const bodies = selection.filter((r) => r.kind === "body");
  const out: SelectionTotals = { faces: faces.length, edges: edges.length, bodies: bodies.length };
  const sum = (list: EntityRef[], field: "area" | "length") => list.reduce((s, r) => s + (info(r)?.[field] ?? 0), 0);
  if (faces.length) out.area = sum(faces, "area");
  else if (bodies.length) out.area = sum(bodies, "area");
  if (edges.length) out.length = sum(edges, "length");
  if (selection.length === 1 && edges.length === 1) {
    const closed = info(edges[0]!)?.closed;
    if (closed !== undefined) out.closed = closed;
  }
  return out;
}

// ---- panel helpers

/** Models and bodies matching a search: a matching model keeps all its bodies, else only matching bodies. */
export function searchModels<M extends { name: string; bodies: Array<{ name: string }> }>(models: readonly M[], query: string): M[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...models];
  const out: M[] = [];
  for (const m of models) {
    if (m.name.toLowerCase().includes(q)) out.push(m);
    else {
      const bodies = m.bodies.filter((b) => b.name.toLowerCase().includes(q));
      if (bodies.length) out.push({ ...m, bodies });
    }
  }
  return out;
}

/** A name split around the first case-insensitive occurrence of the query. */
export function highlightSplit(name: string, query: string): { before: string; match: string; after: string } {
  const at = query ? name.toLowerCase().indexOf(query.toLowerCase()) : -1;
  if (at < 0) return { before: name, match: "", after: "" };
  return { before: name.slice(0, at), match: name.slice(at, at + query.length), after: name.slice(at + query.length) };
}

export function clampPanelWidth(requested: number, minWidth: number, maxWidth: number, container: number, other: number): number {
  return Math.round(Math.min(Math.max(minWidth, Math.min(maxWidth, container - other - 320)), Math.max(minWidth, requested)));
}
