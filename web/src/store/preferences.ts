// Preferences read back from the shell's preferences.json are outside
// input: every key is checked and normalised, so a damaged or hand-edited
// file can only yield valid settings.
import { defaultPreferences, kKeymapPresets, kNavPresets, type Preferences } from "./defaults";
import { normaliseCustomMaterials, type CustomMaterialRecord } from "./materials";

export const kBuiltinMaterialIds = ["steel", "stainless", "aluminum", "titanium", "brass", "abs", "pla", "nylon"] as const;
export const kBuiltinDensities: Record<string, number> = { steel: 7.85, stainless: 8, aluminum: 2.7, titanium: 4.43, brass: 8.5, abs: 1.04, pla: 1.24, nylon: 1.01 };

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const oneOf = <T extends string>(v: unknown, allowed: readonly T[], fallback: T): T => (allowed.includes(v as T) ? (v as T) : fallback);

// Stored custom materials are normalised by the material library's rules, the
// same ones the material editor saves by.
export type CustomMaterial = CustomMaterialRecord;
export const normalizeCustomMaterials = normaliseCustomMaterials;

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
