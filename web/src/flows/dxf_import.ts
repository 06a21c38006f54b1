// The DXF import dialog's logic: the inspection answer read defensively,
// the initial choices, the preview and size under the chosen units and
// scale, the texts of counts, and the import request and its toast.
import { plural } from "./flows";

export const kDxfUnits = ["mm", "cm", "m", "in", "ft", "um"] as const;
export type DxfUnit = (typeof kDxfUnits)[number];
export const kMmPerUnit: Record<DxfUnit, number> = { mm: 1, cm: 10, m: 1000, in: 25.4, ft: 304.8, um: 0.001 };

export interface DxfLayer {
  name: string;
  entities: number;
  frozen: boolean;
  off: boolean;
}

export interface DxfInspection {
  units: DxfUnit | null;
  layers: DxfLayer[];
  preview: Array<{ layer: string; points: Array<[number, number]> }>;
  extents: [[number, number], [number, number]] | null;
  counts: Array<[string, number]>;
  skipped: Array<[string, number]>;
  warnings: string[];
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const point = (v: unknown): [number, number] | null => (Array.isArray(v) && v.length >= 2 && num(v[0]) && num(v[1]) ? [v[0], v[1]] : null);
const tally = (v: unknown): Array<[string, number]> =>
  v && typeof v === "object" && !Array.isArray(v) ? Object.entries(v as Record<string, unknown>).filter((e): e is [string, number] => num(e[1]) && e[1] >= 0) : [];

/** The `inspect_dxf` answer with everything malformed dropped. */
export function readInspection(value: unknown): DxfInspection {
  const o = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const layers: DxfLayer[] = [];
  for (const l of Array.isArray(o.layers) ? o.layers : []) {
    if (!l || typeof l !== "object" || typeof (l as { name?: unknown }).name !== "string") continue;
    const r = l as Record<string, unknown>;
    layers.push({ name: r.name as string, entities: num(r.entities) && r.entities > 0 ? Math.floor(r.entities) : 0, frozen: r.frozen === true, off: r.off === true });
  }
  const preview: DxfInspection["preview"] = [];
  for (const p of Array.isArray(o.preview) ? o.preview : []) {
    if (!p || typeof p !== "object") continue;
    const r = p as Record<string, unknown>;
    if (typeof r.layer !== "string" || !Array.isArray(r.points)) continue;
    const points = r.points.map(point).filter((x): x is [number, number] => x !== null);
    if (points.length > 0) preview.push({ layer: r.layer, points });
  }
  const ex = Array.isArray(o.extents) ? [point(o.extents[0]), point(o.extents[1])] : [null, null];
  return {
    units: kDxfUnits.includes(o.units as DxfUnit) ? (o.units as DxfUnit) : null,
    layers,
    preview,
    extents: ex[0] && ex[1] ? [ex[0], ex[1]] : null,
    counts: tally(o.counts),
    skipped: tally(o.skipped),
    warnings: Array.isArray(o.warnings) ? o.warnings.filter((w): w is string => typeof w === "string") : [],
  };
}

export interface DxfChoices {
  layers: string[];
  units: DxfUnit;
  scale: number;
  origin: "file" | "center" | "min";
  text: boolean;
  into: "active" | "new";
  plane: "XY" | "XZ" | "YZ";
}

export function initialChoices(i: DxfInspection, hasActivePart: boolean): DxfChoices {
  return {
    layers: i.layers.filter((l) => !l.frozen && !l.off && l.entities > 0).map((l) => l.name),
    units: i.units ?? "mm",
    scale: 1,
    origin: "file",
    text: true,
    into: hasActivePart ? "active" : "new",
    plane: "XY",
  };
}

/** Millimetres per drawing unit as the user chose them. */
export function factor(i: DxfInspection, c: DxfChoices): number {
  return (kMmPerUnit[c.units] / kMmPerUnit[i.units ?? "mm"]) * c.scale;
}

export function sizeText(i: DxfInspection, c: DxfChoices): string | null {
  if (!i.extents) return null;
  const f = factor(i, c);
  const [[x0, y0], [x1, y1]] = i.extents;
  return `${((x1 - x0) * f).toFixed(2)} × ${((y1 - y0) * f).toFixed(2)} mm`;
}

/** The preview's paths in a 360 × 220 box: fitted to 344 × 204, centred, y up, one decimal. */
export function previewPaths(i: DxfInspection, c: DxfChoices): string[] {
  const f = factor(i, c);
  const shown = i.preview.filter((p) => c.layers.includes(p.layer)).map((p) => p.points.map(([x, y]) => [x * f, y * f] as const));
  const all = shown.flat();
  if (all.length === 0) return [];
  const xs = all.map((p) => p[0]);
  const ys = all.map((p) => p[1]);
  const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const w = Math.max(maxX - minX, 1e-9);
  const h = Math.max(maxY - minY, 1e-9);
  const s = Math.min(344 / w, 204 / h);
  const ox = (360 - (maxX - minX) * s) / 2;
  const oy = (220 - (maxY - minY) * s) / 2;
  const r = (v: number) => String(Math.round(v * 10) / 10);
  return shown.map((pts) => pts.map(([x, y], k) => `${k === 0 ? "M" : "L"}${r(ox + (x - minX) * s)} ${r(220 - (oy + (y - minY) * s))}`).join(" "));
}

const kindText = (kind: string) => kind.replace("_", " ");

export function countsText(i: DxfInspection): { counts: string; skipped: string | null } {
  const list = (t: Array<[string, number]>) => t.map(([k, n]) => `${n} ${kindText(k)}`).join(", ");
  return { counts: list(i.counts), skipped: i.skipped.length ? `Not imported: ${list(i.skipped)}` : null };
}

export function layerNote(l: DxfLayer): string {
  return `${l.entities}${l.frozen ? " · frozen" : l.off ? " · off" : ""}`;
}

export function unitLabel(u: DxfUnit, file: DxfUnit | null): string {
  return u === file ? `${u} (file)` : u;
}

/** The scale field accepts only values above 0. */
export function scaleOf(text: string): number | null {
  const v = Number(text);
  return text.trim() !== "" && Number.isFinite(v) && v > 0 ? v : null;
}

export function importRequest(path: string, c: DxfChoices, activePartId: string | null): { path: string; options: Record<string, unknown> } {
  const options: Record<string, unknown> = { layers: c.layers, units: c.units, scale: c.scale, origin: c.origin, text: c.text };
  if (activePartId && c.into === "active") Object.assign(options, { modelId: activePartId, plane: { base: c.plane } });
  return { path, options };
}

export function primaryLabel(c: DxfChoices, activePartName: string | null): string {
  return activePartName && c.into === "active" ? `Add sketch to ${activePartName}` : "Create part";
}

/** The success toast of an import answer. */
export function importToast(answer: unknown): { title: string; message: string } {
  const o = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const imp = (o.import && typeof o.import === "object" ? o.import : {}) as Record<string, unknown>;
  const entities = num(imp.entities) ? imp.entities : 0;
  const skipped = tally(imp.skipped).reduce((s, [, n]) => s + n, 0);
  const warnings = Array.isArray(imp.warnings) ? imp.warnings.filter((w): w is string => typeof w === "string") : [];
  const sketch = typeof o.sketchId === "string" ? o.sketchId : typeof imp.sketchId === "string" ? imp.sketchId : "";
  const units = typeof imp.units === "string" ? imp.units : "";
  return {
    title: `Imported ${plural(entities, "entity", "entities")}`,
    message: `Sketch ${sketch} (${units})${skipped > 0 ? ` · ${skipped} skipped` : ""}${warnings.length ? ` · ${warnings[0]}` : ""}`,
  };
}
