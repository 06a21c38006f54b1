// Preferences read back from the shell's preferences.json are outside
// input: every key is checked and normalised, so a damaged or hand-edited
// file can only yield valid settings.
import { defaultPreferences, kKeymapPresets, kNavPresets, type Preferences } from "./defaults";

export const kBuiltinMaterialIds = ["steel", "stainless", "aluminum", "titanium", "brass", "abs", "pla", "nylon"] as const;
export const kBuiltinDensities: Record<string, number> = { steel: 7.85, stainless: 8, aluminum: 2.7, titanium: 4.43, brass: 8.5, abs: 1.04, pla: 1.24, nylon: 1.01 };

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const oneOf = <T extends string>(v: unknown, allowed: readonly T[], fallback: T): T => (allowed.includes(v as T) ? (v as T) : fallback);

export interface CustomMaterial {
  id: string;
  name: string;
  category: "custom";
  density: number;
  youngsModulus?: number;
  yieldStrength?: number;
  appearance?: Record<string, unknown>;
}

const kCustomId = /^custom_[a-z0-9_]{1,60}$/;

export function normalizeCustomMaterials(value: unknown): CustomMaterial[] {
  if (!Array.isArray(value)) return [];
  const byId = new Map<string, CustomMaterial>();
  for (const raw of value) {
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) continue;
    const e = raw as Record<string, unknown>;
    if (typeof e.name !== "string" || e.name.trim() === "" || e.name.length > 80) continue;
    if (!finite(e.density) || e.density < 0.000001 || e.density > 30) continue;
    let id: string;
    if (e.id === undefined || e.id === null) {
      const slug = e.name.toLowerCase().replace(/[^a-z0-9]+/g, "_").replace(/^_+|_+$/g, "").slice(0, 60);
      if (slug === "") continue;
      id = `custom_${slug}`;
    } else if (typeof e.id === "string" && kCustomId.test(e.id)) {
      id = e.id;
    } else {
      continue;
    }
    const m: CustomMaterial = { id, name: e.name, category: "custom", density: e.density };
    if (finite(e.youngsModulus)) m.youngsModulus = e.youngsModulus;
    if (finite(e.yieldStrength)) m.yieldStrength = e.yieldStrength;
    if (e.appearance && typeof e.appearance === "object" && !Array.isArray(e.appearance)) m.appearance = e.appearance as Record<string, unknown>;
    byId.delete(id); // a later entry replaces the earlier one, and takes its place at the end
    byId.set(id, m);
  }
  return [...byId.values()].slice(-100);
}

function normalizeKeymap(value: unknown): Preferences["keymap"] {
  const v = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const overrides: Record<string, string[]> = {};
  if (v.overrides && typeof v.overrides === "object" && !Array.isArray(v.overrides)) {
    for (const [command, keys] of Object.entries(v.overrides as Record<string, unknown>)) {
      if (Array.isArray(keys) && keys.length <= 4 && keys.every((k) => typeof k === "string" && k.length >= 1 && k.length <= 39)) {
        overrides[command] = keys as string[];
      }
    }
  }
  return { preset: oneOf(v.preset, kKeymapPresets, "classic"), overrides };
}

/** The whole record from any value: wrong types and unknown keys fall back or drop. */
export function normalizePreferences(value: unknown): Preferences {
  const d = defaultPreferences();
  const v = (value && typeof value === "object" && !Array.isArray(value) ? value : {}) as Record<string, unknown>;
  const material = v.material === "custom" || kBuiltinMaterialIds.includes(v.material as (typeof kBuiltinMaterialIds)[number]) ? (v.material as string) : d.material;
  return {
    units: oneOf(v.units, ["mm", "cm", "m", "in"] as const, d.units),
    decimals: finite(v.decimals) ? Math.round(clamp(v.decimals, 0, 6)) : d.decimals,
    theme: oneOf(v.theme, ["system", "light", "dark"] as const, d.theme),
    navPreset: oneOf(v.navPreset, kNavPresets, d.navPreset),
    material,
    customDensity: finite(v.customDensity) ? clamp(v.customDensity, 0.001, 25) : d.customDensity,
    touchMode: oneOf(v.touchMode, ["auto", "on", "off"] as const, d.touchMode),
    autosaveSeconds: finite(v.autosaveSeconds) ? Math.round(clamp(v.autosaveSeconds, 0, 3600)) : d.autosaveSeconds,
    silhouettes: typeof v.silhouettes === "boolean" ? v.silhouettes : d.silhouettes,
    keymap: v.keymap === undefined ? d.keymap : normalizeKeymap(v.keymap),
    arrowStepDeg: finite(v.arrowStepDeg) ? clamp(v.arrowStepDeg, 0.5, 90) : d.arrowStepDeg,
    reverseWheelZoom: typeof v.reverseWheelZoom === "boolean" ? v.reverseWheelZoom : d.reverseWheelZoom,
    orbitPivot: oneOf(v.orbitPivot, ["cursor", "center"] as const, d.orbitPivot),
    mouseGestures: v.mouseGestures === 0 || v.mouseGestures === 4 || v.mouseGestures === 8 ? v.mouseGestures : d.mouseGestures,
    viewTransition: finite(v.viewTransition) ? clamp(v.viewTransition, 0, 2) : d.viewTransition,
    customMaterials: normalizeCustomMaterials(v.customMaterials),
  };
}

/** Density used for mass: the custom one, the chosen material's, else steel's. */
export function massDensity(p: Preferences): number {
  if (p.material === "custom") return p.customDensity;
  return kBuiltinDensities[p.material] ?? 7.85;
}

/** Loads once: the defaults overlaid with the stored keys, normalised; a failed read leaves the defaults. */
export async function loadPreferences(read: () => Promise<unknown>): Promise<Preferences> {
  try {
    const stored = await read();
    const overlay = stored && typeof stored === "object" && !Array.isArray(stored) ? stored : {};
    return normalizePreferences({ ...defaultPreferences(), ...overlay });
  } catch {
    return defaultPreferences();
  }
}
