// The page's copy of the material library, finish presets and colour words,
// so the appearance panel can show swatches and previews without asking the
// shell; plus the custom materials kept in the preferences (outside input,
// normalised entry by entry), and the appearance patch rules.

export interface Appearance {
  name?: string;
  color?: string;
  finish?: string;
  metalness?: number;
  roughness?: number;
  clearcoat?: number;
  clearcoatRoughness?: number;
  opacity?: number;
  anisotropy?: number;
}

export const kDefaultAppearance: Required<Omit<Appearance, "name" | "finish">> = {
  color: "#c3ccd6",
  metalness: 0.15,
  roughness: 0.55,
  clearcoat: 0,
  clearcoatRoughness: 0.1,
  opacity: 1,
  anisotropy: 0,
};

export const kFinishes = [
  { id: "polished", label: "Polished", hint: "Mirror-like", roughness: 0.06, clearcoat: 0, clearcoatRoughness: 0.1, anisotropy: 0 },
  { id: "brushed", label: "Brushed", hint: "Directional metal highlights", roughness: 0.32, clearcoat: 0, clearcoatRoughness: 0.1, anisotropy: 0.7 },
  { id: "satin", label: "Satin", hint: "Soft sheen, anodised, moulded plastic", roughness: 0.45, clearcoat: 0, clearcoatRoughness: 0.1, anisotropy: 0 },
  { id: "matte", label: "Matte", hint: "Flat, powder coat, raw print", roughness: 0.85, clearcoat: 0, clearcoatRoughness: 0.1, anisotropy: 0 },
  { id: "glossy", label: "Glossy", hint: "Paint or gloss plastic with clear coat", roughness: 0.2, clearcoat: 1, clearcoatRoughness: 0.05, anisotropy: 0 },
  { id: "textured", label: "Textured", hint: "Bead-blasted, textured plastic", roughness: 0.75, clearcoat: 0, clearcoatRoughness: 0.1, anisotropy: 0 },
] as const;

const kColourNames: Record<string, string> = {
  black: "#111111", white: "#f4f4f4", grey: "#8a8f96", gray: "#8a8f96", silver: "#c0c4c9", red: "#c62828", orange: "#ef6c00",
  yellow: "#f9c80e", gold: "#d4af37", green: "#2e7d32", teal: "#00897b", blue: "#1e5bd8", navy: "#1a237e", purple: "#6a1b9a",
  pink: "#e91e63", brown: "#6d4c41",
};

/** A colour word or hexadecimal text as "#rrggbb", or null. */
export function parseColour(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const t = text.trim().toLowerCase();
  if (kColourNames[t]) return kColourNames[t]!;
  const hex = t.startsWith("#") ? t.slice(1) : t;
  if (/^[0-9a-f]{6}$/.test(hex)) return `#${hex}`;
  if (/^[0-9a-f]{3}$/.test(hex)) return `#${[...hex].map((c) => c + c).join("")}`;
  return null;
}

export const kSwatches = [
  ["White", "#f4f4f4"], ["Silver", "#c0c4c9"], ["Grey", "#8a8f96"], ["Graphite", "#3a3d42"], ["Black", "#111111"], ["Anodised blue", "#2a5db0"],
  ["Red", "#c62828"], ["Orange", "#ef6c00"], ["Yellow", "#f9c80e"], ["Green", "#2e7d32"], ["Purple", "#6a1b9a"], ["Gold", "#d4af37"],
] as const;

const kUnitFields = ["metalness", "roughness", "clearcoat", "clearcoatRoughness", "opacity"] as const;

/** An appearance with a patch applied: finish presets first, then colour, numbers (clamped) and name. */
export function applyPatch(base: Appearance, patch: Record<string, unknown>): Appearance {
  const out: Appearance = { ...base };
  const finish = kFinishes.find((f) => f.id === patch.finish);
  if (finish) {
    out.finish = finish.id;
    out.roughness = finish.roughness;
    out.clearcoat = finish.clearcoat;
    out.clearcoatRoughness = finish.clearcoatRoughness;
    out.anisotropy = finish.anisotropy;
  }
  const colour = parseColour(patch.color);
  if (colour) out.color = colour;
  for (const k of kUnitFields) {
    const v = patch[k];
    if (typeof v === "number" && Number.isFinite(v)) out[k] = Math.min(1, Math.max(0, v));
  }
  if (typeof patch.name === "string" && patch.name.trim() !== "") out.name = patch.name.trim();
  return out;
}

/** The first refusal of an appearance, or null. */
export function appearanceError(a: Record<string, unknown>): string | null {
  if (a.color !== undefined && !parseColour(a.color)) return `invalid colour '${String(a.color)}': use "#rrggbb"`;
  for (const k of kUnitFields) {
    const v = a[k];
    if (v === undefined) continue;
    if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > 1) return `appearance ${k} must be between 0 and 1`;
  }
  if (a.opacity === 0) return "opacity 0 makes the body invisible";
  return null;
}

export interface Material {
  id: string;
  name: string;
  category: "metal" | "plastic" | "other" | "custom" | string;
  aliases?: string[];
  density: number;
  youngsModulus?: number;
  poissonRatio?: number;
  yieldStrength?: number;
  tensileStrength?: number;
  appearance?: Appearance;
}

type Row = [string, string, string, number, number | null, number, number | null, number | null, Appearance, string[]];
const metal = (color: string, roughness: number, finish?: string): Appearance => ({ color, metalness: 1, roughness, ...(finish ? { finish } : {}) });
const plastic = (color: string, roughness: number, finish?: string): Appearance => ({ color, metalness: 0, roughness, ...(finish ? { finish } : {}) });

const kRows: Row[] = [
  ["aluminium_6061", "Aluminium 6061-T6", "metal", 2.7, 68.9, 0.33, 276, 310, metal("#c8ccd2", 0.32, "brushed"), ["aluminum 6061", "al6061", "6061", "aluminium", "aluminum", "anodised aluminium", "anodized aluminum"]],
  ["aluminium_7075", "Aluminium 7075-T6", "metal", 2.81, 71.7, 0.33, 503, 572, metal("#c2c6cc", 0.3, "brushed"), ["aluminum 7075", "al7075", "7075"]],
  ["steel_1018", "Steel AISI 1018", "metal", 7.87, 205, 0.29, 370, 440, metal("#8c9096", 0.42), ["mild steel", "low carbon steel", "1018", "steel", "carbon steel"]],
  ["steel_4140", "Steel AISI 4140 (quenched & tempered)", "metal", 7.85, 205, 0.29, 655, 1020, metal("#7d8187", 0.4), ["4140", "chromoly", "alloy steel"]],
  ["stainless_304", "Stainless steel 304", "metal", 8, 193, 0.29, 215, 505, metal("#babdc1", 0.22), ["ss304", "304", "stainless", "stainless steel", "a2"]],
  ["stainless_316", "Stainless steel 316", "metal", 8, 193, 0.3, 205, 515, metal("#b6b9bd", 0.22), ["ss316", "316", "marine stainless", "a4"]],
  ["brass", "Brass C360 (free-machining)", "metal", 8.5, 97, 0.31, 310, 385, metal("#d6b25e", 0.28), ["c360", "c36000", "cuzn39pb3"]],
  ["copper", "Copper C110", "metal", 8.89, 115, 0.31, 69, 220, metal("#c8805a", 0.3), ["c110", "c11000", "etp copper", "cu"]],
  ["titanium_ti6al4v", "Titanium Ti-6Al-4V (grade 5)", "metal", 4.43, 113.8, 0.34, 880, 950, metal("#9b9a96", 0.38), ["ti-6al-4v", "ti64", "grade 5 titanium", "titanium"]],
  ["abs", "ABS", "plastic", 1.04, 2.3, 0.35, 40, 44, plastic("#e9e6de", 0.5, "satin"), ["acrylonitrile butadiene styrene"]],
  ["pla", "PLA", "plastic", 1.24, 3.5, 0.36, 60, 65, plastic("#f2f2ef", 0.45, "satin"), ["polylactic acid"]],
  ["petg", "PETG", "plastic", 1.27, 2.1, 0.38, 50, 53, plastic("#dfe7ea", 0.3, "glossy"), ["pet-g", "polyethylene terephthalate glycol"]],
  ["nylon_pa12", "Nylon PA12", "plastic", 1.01, 1.7, 0.4, 50, 50, plastic("#ecebe6", 0.85, "matte"), ["pa12", "nylon 12", "nylon", "polyamide 12"]],
  ["polycarbonate", "Polycarbonate (PC)", "plastic", 1.2, 2.4, 0.37, 62, 65, plastic("#dde4ea", 0.15, "glossy"), ["pc", "lexan"]],
  ["pom", "Acetal (POM)", "plastic", 1.41, 2.9, 0.35, 70, 70, plastic("#f4f3ee", 0.4, "satin"), ["acetal", "delrin", "polyoxymethylene"]],
  ["polypropylene", "Polypropylene (PP)", "plastic", 0.905, 1.5, 0.42, 33, 35, plastic("#eeeeea", 0.55, "satin"), ["pp"]],
  ["pvc", "PVC (rigid)", "plastic", 1.38, 3, 0.38, 50, 52, plastic("#9aa1a8", 0.5), ["upvc", "polyvinyl chloride"]],
  ["peek", "PEEK", "plastic", 1.3, 3.6, 0.4, 100, 100, plastic("#c9b48e", 0.45, "satin"), ["polyether ether ketone"]],
  ["wood_oak", "Wood (oak, typical)", "other", 0.75, 11, 0.35, null, null, plastic("#a87b4f", 0.75, "textured"), ["wood", "oak", "hardwood"]],
  ["rubber", "Rubber (natural)", "other", 0.93, null, 0.49, null, null, plastic("#2b2b2d", 0.9, "matte"), ["natural rubber", "nr", "elastomer"]],
  ["glass", "Glass (soda-lime)", "other", 2.5, 72, 0.22, null, 40, { color: "#d8e6ec", metalness: 0, roughness: 0.04, opacity: 0.3, clearcoat: 1 }, ["soda lime glass", "window glass"]],
  ["carbon_fibre", "Carbon fibre composite (quasi-isotropic)", "other", 1.55, 60, 0.3, null, 600, { color: "#222326", metalness: 0.2, roughness: 0.3, finish: "glossy" }, ["carbon fiber", "cfrp", "carbon"]],
];

export const kMaterials: Material[] = kRows.map(([id, name, category, density, e, nu, yieldS, tensile, appearance, aliases]) => ({
  id,
  name,
  category,
  aliases,
  density,
  ...(e !== null ? { youngsModulus: e } : {}),
  poissonRatio: nu,
  ...(yieldS !== null ? { yieldStrength: yieldS } : {}),
  ...(tensile !== null ? { tensileStrength: tensile } : {}),
  appearance,
}));

/** Lower case, letters and digits only, American spellings folded. */
export function normaliseText(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, "")
    .replace(/aluminum/g, "aluminium")
    .replace(/fiber/g, "fibre");
}

const keysOf = (m: Material) => [m.id, m.name, ...(m.aliases ?? [])].map(normaliseText);

export function lookupMaterial(text: string, extra: Material[] = []): Material | null {
  const t = normaliseText(text);
  if (t === "") return null;
  return [...kMaterials, ...extra].find((m) => keysOf(m).includes(t)) ?? null;
}

export function searchMaterials(query: string, category?: string | null, extra: Material[] = []): Material[] {
  const q = normaliseText(query);
  return [...kMaterials, ...extra].filter(
    (m) => (!category || m.category === category) && (q === "" || [...keysOf(m), normaliseText(m.category)].some((k) => k.includes(q))),
  );
}

const kHeadings: Record<string, string> = { metal: "Metals", plastic: "Plastics", other: "Other", custom: "My materials" };

/** Search results grouped by category in first-seen order. */
export function groupMaterials(list: Material[]): Array<{ heading: string; materials: Material[] }> {
  const groups: Array<{ heading: string; materials: Material[] }> = [];
  for (const m of list) {
    const heading = kHeadings[m.category] ?? m.category;
    let g = groups.find((x) => x.heading === heading);
    if (!g) groups.push((g = { heading, materials: [] }));
    g.materials.push(m);
  }
  return groups;
}

/** The look of a material: the default appearance with its own applied, named after it. */
export function materialLook(m: Material): Appearance {
  const look = applyPatch({ ...kDefaultAppearance }, (m.appearance ?? {}) as Record<string, unknown>);
  if (m.appearance?.finish === undefined) delete look.finish;
  look.name = m.appearance?.name ?? m.name;
  return look;
}

/** A swatch's CSS background: flat, or a metal gradient above metalness 0.5. */
export function swatchBackground(a: Appearance): string {
  const c = a.color ?? kDefaultAppearance.color;
  return (a.metalness ?? 0) > 0.5 ? `linear-gradient(135deg, #ffffff, ${c}, #2a2a2a)` : c;
}

/** The text a stored material shows. */
export function materialLabel(material: unknown, extra: Material[] = []): string {
  if (material === undefined || material === null || material === "") return "No material";
  if (typeof material === "string") return lookupMaterial(material, extra)?.name ?? material;
  const name = (material as { name?: unknown }).name;
  return typeof name === "string" ? name : "No material";
}

export function isCurrentMaterial(row: Material, current: unknown): boolean {
  if (typeof current === "string") return row.id === current || lookupMaterial(current)?.id === row.id;
  if (current && typeof current === "object") {
    const c = current as Material;
    return c.id === row.id || (c.name === row.name && c.density === row.density);
  }
  return false;
}

// ---- Custom materials --------------------------------------------------------

export interface CustomMaterialRecord {
  id: string;
  name: string;
  category: "custom";
  density: number;
  youngsModulus?: number;
  yieldStrength?: number;
  appearance?: Appearance;
}

const kCustomId = /^custom_[a-z0-9_]{1,60}$/;

export function customId(name: string): string {
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, "_").replace(/^_+|_+$/g, "").slice(0, 50);
  return `custom_${slug || "material"}`;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function customAppearance(raw: unknown): Appearance | undefined {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return undefined;
  const a = raw as Record<string, unknown>;
  const out: Appearance = {};
  const colour = parseColour(a.color);
  if (colour) out.color = colour;
  if (kFinishes.some((f) => f.id === a.finish)) out.finish = a.finish as string;
  for (const k of ["metalness", "roughness", "clearcoat", "opacity"] as const) {
    const v = a[k];
    if (finite(v) && v >= 0 && v <= 1 && !(k === "opacity" && v === 0)) out[k] = v;
  }
  if (Object.keys(out).length === 0 || appearanceError(out as Record<string, unknown>)) return undefined;
  return out;
}

/** One stored custom material made valid, or null when it cannot be. */
export function normaliseCustomMaterial(raw: unknown): CustomMaterialRecord | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const e = raw as Record<string, unknown>;
  if (typeof e.name !== "string") return null;
  const name = e.name.trim().slice(0, 80);
  if (name === "") return null;
  if (!finite(e.density) || e.density < 0.000001 || e.density > 30) return null;
  const id = typeof e.id === "string" && kCustomId.test(e.id) ? e.id : customId(name);
  const out: CustomMaterialRecord = { id, name, category: "custom", density: e.density };
  if (finite(e.youngsModulus) && e.youngsModulus >= 0 && e.youngsModulus <= 2000) out.youngsModulus = e.youngsModulus;
  if (finite(e.yieldStrength) && e.yieldStrength >= 0 && e.yieldStrength <= 20000) out.yieldStrength = e.yieldStrength;
  const appearance = customAppearance(e.appearance);
  if (appearance) out.appearance = appearance;
  return out;
}

/** The list entry by entry: invalid ones dropped, a later id replacing (and moving past) an earlier one, the last 100 kept. */
export function normaliseCustomMaterials(value: unknown): CustomMaterialRecord[] {
  if (!Array.isArray(value)) return [];
  const byId = new Map<string, CustomMaterialRecord>();
  for (const raw of value) {
    const m = normaliseCustomMaterial(raw);
    if (!m) continue;
    byId.delete(m.id);
    byId.set(m.id, m);
  }
  return [...byId.values()].slice(-100);
}

export function saveCustomMaterial(list: CustomMaterialRecord[], m: CustomMaterialRecord): CustomMaterialRecord[] {
  return [...list.filter((x) => x.id !== m.id), m];
}

/** The custom material form's record, or null while the form cannot save. */
export function customMaterialFromForm(name: string, densityText: string, colour: string, isMetal: boolean): CustomMaterialRecord | null {
  const density = Number(densityText);
  if (name.trim() === "" || densityText.trim() === "" || !(density > 0 && density <= 30)) return null;
  return {
    id: customId(name.trim()),
    name: name.trim(),
    category: "custom",
    density,
    appearance: { color: parseColour(colour) ?? "#9aa1a8", metalness: isMetal ? 1 : 0, roughness: isMetal ? 0.35 : 0.5 },
  };
}

// ---- Targets and operations -----------------------------------------------

export interface SelectedEntity {
  bodyId: string;
  kind: "body" | "face" | "edge" | "vertex";
  id?: number;
  /** A face's sample point, when the viewport has one. */
  point?: [number, number, number] | null;
}

export type AppearanceTarget =
  | { kind: "part" }
  | { kind: "body"; bodies: string[] }
  | { kind: "faces"; faces: Record<string, number[]>; points: Record<string, Array<[number, number, number]>> };

const r3 = (v: number) => {
  const x = Math.round(v * 1000) / 1000;
  return Object.is(x, -0) ? 0 : x;
};

/** The target from the selection of this part (body ids without the model prefix), with the user's override. */
export function appearanceTarget(selection: SelectedEntity[], choice: "auto" | "part" | "bodies" = "auto"): AppearanceTarget {
  if (choice === "part" || selection.length === 0) return { kind: "part" };
  const faces = selection.filter((e) => e.kind === "face" && typeof e.id === "number");
  if (faces.length && choice !== "bodies") {
    const byBody: Record<string, number[]> = {};
    const all: Record<string, Array<[number, number, number] | null>> = {};
    for (const f of faces) {
      (byBody[f.bodyId] ??= []).push(f.id!);
      (all[f.bodyId] ??= []).push(f.point ? [r3(f.point[0]), r3(f.point[1]), r3(f.point[2])] : null);
    }
    const points: Record<string, Array<[number, number, number]>> = {};
    for (const [b, list] of Object.entries(all)) if (list.every((p) => p)) points[b] = list as Array<[number, number, number]>;
    return { kind: "faces", faces: byBody, points };
  }
  return { kind: "body", bodies: [...new Set(selection.map((e) => e.bodyId))] };
}

/** The target as the user reads it: a body by its name ("Body 1"), never by its id. */
export function targetLabel(t: AppearanceTarget, bodyName: (bodyId: string) => string | undefined = () => undefined): string {
  if (t.kind === "part") return "Whole part";
  if (t.kind === "body") return t.bodies.length === 1 ? (bodyName(t.bodies[0]!)?.trim() || "1 body") : `${t.bodies.length} bodies`;
  const n = Object.values(t.faces).reduce((s, l) => s + l.length, 0);
  return n === 1 ? "1 face" : `${n} faces`;
}

export function appearanceOperations(t: AppearanceTarget, appearance: Record<string, unknown> | null): Record<string, unknown>[] {
  if (t.kind === "part") return [{ op: "set_appearance", appearance }];
  if (t.kind === "body") return t.bodies.map((body) => ({ op: "set_appearance", body, appearance }));
  return Object.entries(t.faces).map(([body, ids]) => ({
    op: "set_appearance",
    body,
    faces: t.points[body] ? { near: t.points[body] } : { ids: [...ids].sort((a, b) => a - b) },
    appearance,
  }));
}

export function materialOperations(t: AppearanceTarget, material: string | CustomMaterialRecord | Material | null): Record<string, unknown>[] {
  if (t.kind === "part") return [{ op: "set_material", material }];
  const bodies = t.kind === "body" ? t.bodies : Object.keys(t.faces);
  return bodies.map((body) => ({ op: "set_material", body, material }));
}

/** The patch "choosing a finish" sends: the finish with the values it presets reset. */
export const finishPatch = (finish: string) => ({ finish, roughness: null, clearcoat: null });

/**
 * The appearance panel's pending patch: edits merge into it and commit 450 ms
 * after the last slider or picker change, or at once for swatches, hex and
 * finishes; a change of target or revision drops it.
 */
export class PendingAppearance {
  private patch: Record<string, unknown> = {};
  private timer: ReturnType<typeof setTimeout> | null = null;
  private key: string | null = null;

  constructor(private commit: (patch: Record<string, unknown>) => void) {}

  get current(): Record<string, unknown> {
    return this.patch;
  }

  /** Drops the pending edits when the target or the revision differs from the last edit's. */
  follow(key: string): void {
    if (this.key !== null && this.key !== key) this.cancel();
    this.key = key;
  }

  edit(changes: Record<string, unknown>, at: "debounced" | "now"): void {
    this.patch = { ...this.patch, ...changes };
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (at === "now") this.flush();
    else this.timer = setTimeout(() => this.flush(), 450);
  }

  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const patch = this.patch;
    this.patch = {};
    if (Object.keys(patch).length) this.commit(patch);
  }

  cancel(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.patch = {};
  }
}

// ---- Render capture ----------------------------------------------------------

export const kResolutions = [
  { id: "viewport", label: "Viewport ×2" },
  { id: "hd", label: "Full HD 1920 × 1080", size: [1920, 1080] },
  { id: "qhd", label: "QHD 2560 × 1440", size: [2560, 1440] },
  { id: "4k", label: "4K 3840 × 2160", size: [3840, 2160] },
  { id: "square", label: "Square 2048 × 2048", size: [2048, 2048] },
  { id: "custom", label: "Custom…" },
] as const;

const clampSide = (v: number) => (Number.isFinite(v) && v > 0 ? Math.min(8192, Math.max(16, Math.round(v))) : 16);

export function captureSize(id: string, viewport: [number, number], custom: [string, string] = ["1600", "1200"]): [number, number] {
  if (id === "viewport") return [clampSide(viewport[0] * 2), clampSide(viewport[1] * 2)];
  if (id === "custom") return [clampSide(Number(custom[0] || 0)), clampSide(Number(custom[1] || 0))];
  const r = kResolutions.find((x) => x.id === id);
  return r && "size" in r ? [r.size[0], r.size[1]] : [clampSide(viewport[0] * 2), clampSide(viewport[1] * 2)];
}

export function captureFileName(modelName: string | null | undefined): string {
  const base = (modelName ?? "").replace(/[\\/:*?"<>|]+/g, "-").trim();
  return `${base || "Vantorel"} render.png`;
}

export const captureSilent = (message: string) => /cancel/i.test(message);

// ---- Looks shown and previewed -------------------------------------------------

export interface BodyLookSource {
  bodyId: string;
  appearance?: unknown;
  faceAppearances?: unknown;
}

export interface FaceLook {
  faceIds: number[];
  appearance: Appearance;
}

const faceLooks = (b: BodyLookSource): FaceLook[] => (Array.isArray(b.faceAppearances) ? (b.faceAppearances as FaceLook[]) : []);

/** A body's look: its appearance, else the default with its display colour. */
export function bodyLook(b: BodyLookSource, displayColour: string | null | undefined): Appearance {
  if (b.appearance && typeof b.appearance === "object") return b.appearance as Appearance;
  return { ...kDefaultAppearance, ...(displayColour ? { color: displayColour } : {}) };
}

/** The look the controls show for a target. */
export function targetLook(t: AppearanceTarget, bodies: BodyLookSource[], colours: Record<string, string>): Appearance {
  if (t.kind === "faces") {
    for (const [bodyId, ids] of Object.entries(t.faces)) {
      const b = bodies.find((x) => x.bodyId === bodyId);
      if (!b) continue;
      const covering = faceLooks(b).find((f) => f.faceIds.some((id) => ids.includes(id)));
      return covering ? covering.appearance : bodyLook(b, colours[bodyId]);
    }
  }
  const first = t.kind === "body" ? bodies.find((b) => b.bodyId === t.bodies[0]) : bodies[0];
  return first ? bodyLook(first, colours[first.bodyId]) : { ...kDefaultAppearance };
}

/** The looks to preview on each affected body with a pending patch. */
export function previewLooks(t: AppearanceTarget, bodies: BodyLookSource[], colours: Record<string, string>, patch: Record<string, unknown>): Array<{ bodyId: string; base: Appearance; faces: FaceLook[] }> {
  if (t.kind !== "faces") {
    const affected = t.kind === "part" ? bodies : bodies.filter((b) => t.bodies.includes(b.bodyId));
    return affected.map((b) => ({
      bodyId: b.bodyId,
      base: applyPatch(bodyLook(b, colours[b.bodyId]), patch),
      faces: faceLooks(b).map((f) => ({ faceIds: f.faceIds, appearance: applyPatch(f.appearance, patch) })),
    }));
  }
  const out: Array<{ bodyId: string; base: Appearance; faces: FaceLook[] }> = [];
  for (const [bodyId, ids] of Object.entries(t.faces)) {
    const b = bodies.find((x) => x.bodyId === bodyId);
    if (!b) continue;
    const base = bodyLook(b, colours[bodyId]);
    const own = faceLooks(b).find((f) => f.faceIds.some((id) => ids.includes(id)));
    const others = faceLooks(b)
      .map((f) => ({ faceIds: f.faceIds.filter((id) => !ids.includes(id)), appearance: f.appearance }))
      .filter((f) => f.faceIds.length > 0);
    out.push({ bodyId, base, faces: [...others, { faceIds: [...ids], appearance: applyPatch(own?.appearance ?? base, patch) }] });
  }
  return out;
}

/** Whether the target has an appearance of its own, so "Reset" is offered. */
export function hasOwnAppearance(t: AppearanceTarget, document: { appearance?: unknown; bodyStyles?: Array<Record<string, unknown>> }, bodies: BodyLookSource[]): boolean {
  if (t.kind === "part") return !!document.appearance;
  const styles = Array.isArray(document.bodyStyles) ? document.bodyStyles : [];
  if (t.kind === "body") return t.bodies.some((id) => styles.some((s) => s.body === id && s.appearance));
  return Object.entries(t.faces).some(([bodyId, ids]) => faceLooks(bodies.find((b) => b.bodyId === bodyId) ?? { bodyId }).some((f) => f.faceIds.some((id) => ids.includes(id))));
}
