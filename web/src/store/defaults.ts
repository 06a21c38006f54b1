// Default records the store starts from. Navigation and keymap presets carry
// neutral ids made from their labels.

export const kNavPresets = ["classic", "marking-menu", "right-drag-orbit", "shift-orbit", "right-drag-shift-pan"] as const;
export type NavPreset = (typeof kNavPresets)[number];
export const kDefaultNavPreset: NavPreset = "classic";

export const kKeymapPresets = ["classic", "single-key"] as const;
export type KeymapPreset = (typeof kKeymapPresets)[number];

export interface Preferences {
  units: "mm" | "cm" | "m" | "in";
  decimals: number;
  theme: "system" | "light" | "dark";
  navPreset: NavPreset;
  material: string;
  customDensity: number;
  touchMode: "auto" | "on" | "off";
  autosaveSeconds: number;
  silhouettes: boolean;
  keymap: { preset: KeymapPreset; overrides: Record<string, string[]> };
  arrowStepDeg: number;
  reverseWheelZoom: boolean;
  orbitPivot: "cursor" | "center";
  mouseGestures: 0 | 4 | 8;
  viewTransition: number;
  customMaterials: unknown[];
}

/**
 * The text of a command's shortcut under the user's keymap, as the menus show it ("Ctrl+Z"), or null when the
 * command has none. The shell knows the platform and the key texts; panels below it are handed this.
 */
export type ShortcutLabel = (keymap: Preferences["keymap"], commandId: string) => string | null;

export function defaultPreferences(): Preferences {
  return {
    units: "mm",
    decimals: 2,
    theme: "system",
    navPreset: kDefaultNavPreset,
    material: "steel",
    customDensity: 1,
    touchMode: "auto",
    autosaveSeconds: 60,
    silhouettes: true,
    keymap: { preset: "classic", overrides: {} },
    arrowStepDeg: 15,
    reverseWheelZoom: false,
    orbitPivot: "cursor",
    mouseGestures: 4,
    viewTransition: 0.2,
    customMaterials: [],
  };
}

export interface AnalysisSettings {
  zebra: { count: number; width: number; direction: string; invert: boolean };
  curvature: { kind: string; auto: boolean; min: number | null; max: number | null };
  combs: { on: boolean; multiplier: number; density: number; samples: number };
  markers: boolean;
  spec: {
    g0GapMm: number;
    g1AngleDeg: number;
    g2CurvatureRel: number;
    g2CurvatureAbs: number;
    sliverMinWidthMm: number;
    rippleCurvatureTol: number;
    nearMissAngleDeg: number;
    required: string;
  };
}

export function defaultAnalysis(): AnalysisSettings {
  return {
    zebra: { count: 20, width: 0.5, direction: "vertical", invert: false },
    curvature: { kind: "mean", auto: true, min: null, max: null },
    combs: { on: false, multiplier: 1, density: 0.5, samples: 120 },
    markers: true,
    spec: {
      g0GapMm: 0.001,
      g1AngleDeg: 0.1,
      g2CurvatureRel: 0.05,
      g2CurvatureAbs: 0.0001,
      sliverMinWidthMm: 0.05,
      rippleCurvatureTol: 0.001,
      nearMissAngleDeg: 2,
      required: "G1",
    },
  };
}
