// The choices and texts of the Settings dialog. Every control writes its
// preference at once; these helpers decide what a control shows and what a
// typed value may store.
import type { NavPreset, Preferences } from "../store/defaults";
import { kBuiltinDensities, kBuiltinMaterialIds } from "../store/preferences";
import { formatLength, type DisplayUnit } from "../units/display_units";

export type SettingsTab = "general" | "mouse" | "keyboard";

export const kTabLabels: Record<SettingsTab, string> = { general: "General", mouse: "Mouse & view", keyboard: "Keyboard" };

/** The tabs shown: the keyboard tab only with a command list; a request for it without one opens General. */
export function settingsTabs(haveCommands: boolean, wanted: string): { tabs: SettingsTab[]; open: SettingsTab } {
  const tabs: SettingsTab[] = haveCommands ? ["general", "mouse", "keyboard"] : ["general", "mouse"];
  return { tabs, open: tabs.includes(wanted as SettingsTab) ? (wanted as SettingsTab) : "general" };
}

export function unitsHint(unit: DisplayUnit, decimals: number): string {
  // In millimetres the example converts an inch, not millimetres into themselves.
  const example = unit === "mm" ? `1 in = ${formatLength(25.4, { unit, decimals }, "en-US")}` : `25.4 mm = ${formatLength(25.4, { unit, decimals }, "en-US")}`;
  return `Models are stored in millimetres. Number fields also accept a unit, e.g. " 1.5in " or " 20mm "; example: ${example}`;
}

export const kMaterialNames: Record<string, string> = {
  steel: "Steel (carbon)", stainless: "Stainless steel 304", aluminum: "Aluminum 6061", titanium: "Titanium Ti-6Al-4V",
  brass: "Brass", abs: "ABS", pla: "PLA", nylon: "Nylon PA12",
};

export function materialOptions(): Array<{ value: string; label: string }> {
  return [
    ...kBuiltinMaterialIds.map((id) => ({ value: id, label: `${kMaterialNames[id]} · ${kBuiltinDensities[id]} g/cm³` })),
    { value: "custom", label: "Custom density…" },
  ];
}

/** The density a typed text may store: a number above 0 and at most 25, else nothing. */
export function customDensityOf(text: string): number | null {
  if (!/^\s*[+]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*$/.test(text)) return null;
  const v = Number(text);
  return Number.isFinite(v) && v > 0 && v <= 25 ? v : null;
}

export const kRecoveryChoices = [0, 15, 30, 60, 120, 300, 600];

export function recoveryLabel(seconds: number): string {
  if (seconds === 0) return "Off";
  return seconds < 60 ? `Every ${seconds} s` : `Every ${seconds / 60} min`;
}

export const kTransitions: Array<[string, number]> = [["Instant", 0], ["Fast", 0.1], ["Normal", 0.2], ["Slow", 0.4], ["Very slow", 0.8]];

/** The transition option nearest to a stored value; the earlier on a tie. */
export function nearestTransition(value: number): number {
  let best = 0;
  for (let i = 1; i < kTransitions.length; i++) if (Math.abs(kTransitions[i]![1] - value) < Math.abs(kTransitions[best]![1] - value)) best = i;
  return kTransitions[best]![1];
}

export const kArrowSteps = [1, 5, 10, 15, 30, 45, 90];

/** What rolling the wheel forward does by default: out with the classic preset, in with the others. */
export function wheelHint(preset: NavPreset, label: string): string {
  return `Zoom centres on the pointer. ${label} default: rolling the wheel forward zooms ${preset === "classic" ? "out" : "in"}; this option reverses it.`;
}

export const kSettingsHints = {
  touch: "Larger buttons and rows for touchscreens. Auto switches on at the first touch.",
  silhouettes: "Outlines of curved faces (cylinders, spheres) in shaded-with-edges and hidden-lines views.",
  material: "Used for mass in the inspector and the Mass properties tool.",
  recovery: "Unsaved parts are snapshotted so they can be recovered after a crash.",
  pivot: "Point under the cursor: orbiting turns about the surface you start dragging on (view centre over empty space). Middle-clicking geometry always sets the rotation centre.",
  gestures: "Classic mouse preset: right-drag in a direction runs a command (views, Normal To, Zoom to fit…). The Marking menu preset opens a radial menu instead.",
  arrows: "Arrow keys rotate the view by this angle; Shift+arrows by 90°, Alt+←/→ roll.",
  transitions: "How long standard views, zoom to fit, Normal To and other view changes animate. Instant switches without animation.",
};

/** The one key a control changes. */
export type PrefPatch = Partial<Preferences>;
