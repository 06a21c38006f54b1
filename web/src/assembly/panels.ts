// The bill-of-materials and interference panels as plain logic: the texts
// of their rows, the newest-answer-only requests, the CSV copy and save,
// and the red colouring of interfering components with its undoing.
import { errorText, isErrorBody } from "../bridge/errors";
import type { Preferences } from "../store/defaults";
import { bodyKey } from "../store/body_keys";
import { kBuiltinDensities, kBuiltinMaterialIds } from "../store/preferences";
import type { UiStore } from "../store/ui_store";
import type { Vec3 } from "../viewport/scene_math";
import { bomCsv, bomFileName, type BomItem } from "./bom_csv";
import { asAssemblyState, counted, type Box } from "./types";

// ---- texts

const trimZeros = (s: string) => (s.includes(".") ? s.replace(/0+$/, "").replace(/\.$/, "") : s);

export function volumeText(mm3: number | null | undefined): string {
  if (mm3 === null || mm3 === undefined || !Number.isFinite(mm3)) return "—";
  return mm3 >= 1000 ? `${(mm3 / 1000).toFixed(2)} cm³` : `${mm3.toFixed(1)} mm³`;
}

export function massText(grams: number | null | undefined): string {
  if (grams === null || grams === undefined || !Number.isFinite(grams)) return "—";
  return grams >= 1000 ? `${trimZeros((grams / 1000).toFixed(3))} kg` : `${trimZeros(grams.toFixed(2))} g`;
}

const kMaterialNames: Record<string, string> = {
  steel: "Steel (carbon)",
  stainless: "Stainless steel 304",
  aluminum: "Aluminum 6061",
  titanium: "Titanium Ti-6Al-4V",
  brass: "Brass",
  abs: "ABS",
  pla: "PLA",
  nylon: "Nylon PA12",
};

export interface DensityChoice {
  id: string;
  label: string;
  /** Null: each part is weighed with its own material. */
  density: number | null;
}

/** The first choice: each row weighed with its part's material (the preferred one only where a part has none). */
export const kOwnMaterials = "own";

export function densityChoices(prefs: Pick<Preferences, "customDensity">): DensityChoice[] {
  return [
    { id: kOwnMaterials, label: "Each part's own material", density: null },
    ...kBuiltinMaterialIds.map((id) => ({ id, label: `${kMaterialNames[id]} · ${kBuiltinDensities[id]} g/cm³`, density: kBuiltinDensities[id]! })),
    { id: "custom", label: `Custom (${prefs.customDensity} g/cm³)`, density: prefs.customDensity },
  ];
}

/** The preference's material, or the first built-in for an unknown id: what a part without a material of its own is weighed with. */
export function preferredDensityId(prefs: Pick<Preferences, "material">): string {
  return prefs.material === "custom" || (kBuiltinMaterialIds as readonly string[]).includes(prefs.material) ? prefs.material : kBuiltinMaterialIds[0];
}

function materialName(id: string, prefs: Pick<Preferences, "customDensity">): string {
  return kMaterialNames[id] ?? `Custom (${prefs.customDensity} g/cm³)`;
}

function preferredDensity(prefs: Pick<Preferences, "material" | "customDensity">): number {
  const id = preferredDensityId(prefs);
  return id === "custom" ? prefs.customDensity : kBuiltinDensities[id]!;
}

/**
 * Rows weighed by their own materials, with the preferred material for the
 * parts that have none: such a row takes its mass from its volume and names
 * the material it was weighed with; the total is then the sum of the top rows.
 */
export function withPreferredFallback(answer: BomAnswer, prefs: Pick<Preferences, "material" | "customDensity">): BomAnswer {
  const density = preferredDensity(prefs);
  const name = `${materialName(preferredDensityId(prefs), prefs)} (preferred)`;
  let filled = false;
  const items = answer.items.map((it) => {
    const weighed = typeof it.mass === "number" && Number.isFinite(it.mass);
    const volume = typeof it.volume === "number" && Number.isFinite(it.volume) ? it.volume : null;
    if (weighed || it.material || volume === null) return it;
    filled = true;
    return { ...it, mass: (density * volume) / 1000, material: name };
  });
  if (!filled) return answer;
  const top = items.filter((it) => !(typeof it.level === "number" && it.level > 0));
  const known = top.every((it) => typeof it.mass === "number" && Number.isFinite(it.mass));
  return { ...answer, items, totalMass: known && top.length > 0 ? top.reduce((sum, it) => sum + (it.mass as number) * it.quantity, 0) : answer.totalMass };
}

export const kStructures = [
  { id: "top", label: "Top level" },
  { id: "indented", label: "Indented" },
  { id: "flat", label: "Parts only" },
] as const;
export type Structure = (typeof kStructures)[number]["id"];

export interface BomAnswer {
  items: Array<BomItem & { level?: number; material?: string | null }>;
  totalComponents: number;
  totalMass?: number | null;
  excluded?: string[];
}

const kTags: Record<string, string> = { step: "STEP", part: "embedded", assembly: "sub-assembly" };

export interface BomRow {
  number: string;
  name: string;
  indent: number;
  tag: string;
  tooltip: string;
  quantity: string;
  volume: string;
  mass: string;
  /** The material the row was weighed with. */
  material: string;
}

export function bomRows(answer: BomAnswer, density?: DensityChoice): BomRow[] {
  return answer.items.map((it) => {
    const mass = typeof it.mass === "number" && Number.isFinite(it.mass) ? it.mass * it.quantity : null;
    return {
      number: String(it.number ?? it.item ?? ""),
      name: it.name,
      indent: 12 * (typeof it.level === "number" && it.level > 0 ? it.level : 0),
      tag: kTags[it.source ?? ""] ?? "file",
      tooltip: it.path || String(it.source ?? ""),
      quantity: String(it.quantity),
      volume: volumeText(it.volume),
      mass: massText(mass),
      material: density && density.density !== null ? density.label : (it.material ?? "—"),
    };
  });
}

export function bomFooter(answer: BomAnswer): { label: "Total"; quantity: string; mass: string } {
  return { label: "Total", quantity: String(answer.totalComponents), mass: massText(answer.totalMass) };
}

export function excludedLine(answer: BomAnswer): string | null {
  return answer.excluded && answer.excluded.length > 0 ? `Excluded (suppressed or failed): ${answer.excluded.join(", ")}` : null;
}

/** A shell answer as a BOM, or null when its items are unusable. */
export function asBom(value: unknown): BomAnswer | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Partial<BomAnswer>;
  if (!Array.isArray(v.items)) return null;
  const items = v.items.filter((i) => i && typeof i === "object" && typeof i.name === "string" && typeof i.quantity === "number");
  return { ...v, items, totalComponents: typeof v.totalComponents === "number" ? v.totalComponents : 0 };
}

// ---- requests

/** Numbers requests so that only the newest one's answer is taken. */
export class Latest {
  private n = 0;
  async run<T>(call: () => Promise<T>): Promise<{ current: boolean; value: T }> {
    const ticket = ++this.n;
    const value = await call();
    return { current: ticket === this.n, value };
  }
  /** Answers still on their way are dropped. */
  drop(): void {
    this.n++;
  }
}

export interface BomPanelDeps {
  store: UiStore;
  bom(modelId: string, density: number | null, structure: string): Promise<unknown | null>;
  /** The shell's text-file save, when it offers one. */
  saveTextFile?: (name: string, text: string) => Promise<unknown>;
  /** A browser download of the text. */
  download(name: string, text: string, type: string): void;
  clipboard: { writeText(text: string): Promise<void> } | null;
  onChange?(): void;
}

export class BomPanelModel {
  answer: BomAnswer | null = null;
  densityId: string;
  structure: Structure = "top";
  private latest = new Latest();
  private key = "";

  constructor(
    private modelId: string,
    private deps: BomPanelDeps,
  ) {
    this.densityId = kOwnMaterials;
  }

  /** The chosen entry of the material select. */
  choice(): DensityChoice {
    const choices = densityChoices(this.deps.store.getState().prefs);
    return choices.find((c) => c.id === this.densityId) ?? choices[0]!;
  }

  density(): number | null {
    return this.choice().density;
  }

  /** Recomputes when the model, the density, the revision or the structure changed. */
  async refresh(): Promise<void> {
    const revision = asAssemblyState(this.deps.store.getState().assemblies[this.modelId])?.report.revision ?? -1;
    const density = this.density();
    const prefs = this.deps.store.getState().prefs;
    const fallback = density === null ? `${preferredDensityId(prefs)}:${prefs.customDensity}` : "";
    const key = `${this.modelId}|${density}|${fallback}|${revision}|${this.structure}`;
    if (key === this.key) return;
    this.key = key;
    const { current, value } = await this.latest.run(() => this.deps.bom(this.modelId, density, this.structure));
    if (!current) return;
    const answer = asBom(value);
    this.answer = answer && density === null ? withPreferredFallback(answer, prefs) : answer;
    this.deps.onChange?.();
  }

  choose(patch: { densityId?: string; structure?: Structure }): Promise<void> {
    if (patch.densityId) this.densityId = patch.densityId;
    if (patch.structure) this.structure = patch.structure;
    return this.refresh();
  }

  csv(): string | null {
    return this.answer ? bomCsv(this.answer.items) : null;
  }

  async copy(): Promise<void> {
    const text = this.csv();
    if (text === null) return;
    const s = this.deps.store.getState();
    try {
      if (!this.deps.clipboard) throw new Error("no clipboard");
      await this.deps.clipboard.writeText(text);
      s.pushToast({ kind: "success", title: "BOM copied as CSV", timeoutMs: 2500 });
    } catch {
      s.pushToast({ kind: "error", title: "Clipboard not available" });
    }
  }

  async save(): Promise<void> {
    const text = this.csv();
    if (text === null) return;
    const s = this.deps.store.getState();
    const name = bomFileName(asAssemblyState(s.assemblies[this.modelId])?.document.name ?? s.models.find((m) => m.modelId === this.modelId)?.name ?? "assembly");
    try {
      if (this.deps.saveTextFile) {
        const answer = (await this.deps.saveTextFile(name, text)) as { path?: unknown } | null;
        s.pushToast({ kind: "success", title: "BOM saved", message: typeof answer?.path === "string" ? answer.path : undefined, timeoutMs: 3500 });
      } else this.deps.download(name, text, "text/csv");
    } catch (error) {
      if (isErrorBody(error) && error.code === "cancelled") return;
      s.pushToast({ kind: "error", title: "Could not save the BOM", message: errorText(error) });
    }
  }
}

// ---- interference

export interface InterferencePair {
  a: string;
  b: string;
  aName: string;
  bName: string;
  volume: number;
  depth: number;
  bbox: Box;
}
export interface InterferenceAnswer {
  pairs: InterferencePair[];
  checkedPairs: number;
  ms: number;
}

export const kNoInterference = "No interference: no two components overlap.";
export const kInterferenceColour = "#e5484d";
const kDefaultBodyColour = "#c3ccd6";

export function asInterference(value: unknown): InterferenceAnswer | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Partial<InterferenceAnswer>;
  if (!Array.isArray(v.pairs)) return null;
  return { pairs: v.pairs.filter((p) => p && typeof p.a === "string" && typeof p.b === "string"), checkedPairs: Number(v.checkedPairs) || 0, ms: Number(v.ms) || 0 };
}

export function interferenceStatus(answer: InterferenceAnswer | null): string {
  if (!answer) return "Checking…";
  return `${counted(answer.checkedPairs, "pair")} checked · ${Math.round(answer.ms)} ms`;
}

export function pairTexts(p: InterferencePair): { title: string; detail: string } {
  return { title: `${p.aName} ↔ ${p.bName}`, detail: `${volumeText(p.volume)} · ${p.depth.toFixed(2)} mm deep` };
}

export interface InterferenceDeps {
  store: UiStore;
  interference(modelId: string): Promise<unknown | null>;
  setBodyColor(key: string, colour: string): void;
  fitBox(box: Box): void;
  onChange?(): void;
}

export class InterferencePanelModel {
  answer: InterferenceAnswer | null = null;
  selected: number | null = null;
  running = false;
  private latest = new Latest();
  private painted = new Map<string, string>();
  private revision: number | null = null;

  constructor(
    private modelId: string,
    private deps: InterferenceDeps,
  ) {}

  /** Runs on open and whenever the revision changes. */
  async refresh(): Promise<void> {
    const revision = asAssemblyState(this.deps.store.getState().assemblies[this.modelId])?.report.revision ?? -1;
    if (revision === this.revision) return;
    this.revision = revision;
    await this.check();
  }

  async check(): Promise<void> {
    this.running = true;
    this.deps.onChange?.();
    const { current, value } = await this.latest.run(() => this.deps.interference(this.modelId));
    if (!current) return;
    this.running = false;
    // A failed check leaves the panel without an answer ("Checking…") until one succeeds.
    this.answer = asInterference(value);
    this.selected = null;
    this.paint();
    this.deps.onChange?.();
  }

  click(index: number): void {
    const pair = this.answer?.pairs[index];
    if (!pair) return;
    if (this.selected === index) this.selected = null;
    else {
      this.selected = index;
      const g = 10;
      this.deps.fitBox({
        min: pair.bbox.min.map((v) => v - g) as Vec3,
        max: pair.bbox.max.map((v) => v + g) as Vec3,
      });
    }
    this.paint();
    this.deps.onChange?.();
  }

  private restore(): void {
    for (const [key, colour] of this.painted) this.deps.setBodyColor(key, colour);
    this.painted.clear();
  }

  private paint(): void {
    this.restore();
    const answer = this.answer;
    const state = asAssemblyState(this.deps.store.getState().assemblies[this.modelId]);
    if (!answer || !state) return;
    const pairs = this.selected === null ? answer.pairs : [answer.pairs[this.selected]!];
    const components = new Set(pairs.flatMap((p) => [p.a, p.b]));
    const colours = this.deps.store.getState().bodyColors;
    for (const b of state.report.bodies) {
      if (!components.has(b.componentId)) continue;
      const key = bodyKey(this.modelId, b.bodyId);
      this.painted.set(key, colours[key] ?? kDefaultBodyColour);
      this.deps.setBodyColor(key, kInterferenceColour);
    }
  }

  /** The panel closed: every painted body gets its colour back. */
  close(): void {
    this.latest.drop();
    this.restore();
  }
}
