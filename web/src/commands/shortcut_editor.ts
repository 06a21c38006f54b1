// Editing the user's keys: the editor's rows and search, adding a captured
// chord (refusing reserved ones, offering to reassign or keep both when
// other commands use it), removing and resetting keys, and the conflicts
// left. Every change yields a new keymap preference; nothing is mutated.
import type { Command } from "./catalogue";
import { displaySpec } from "./dispatch";
import { bindingsConflict, buildKeymap, contextOf, isReserved, keymapConflicts, specToChord, type Binding, type Keymap } from "./keymap";

export interface KeymapPref {
  preset: string;
  overrides: Record<string, string[]>;
}

export const kPresetLabels: Record<string, string> = { classic: "Classic", "single-key": "Single-key" };

export function editorNote(mac: boolean): string {
  return `${mac ? "On macOS, Windows “Ctrl” shortcuts use ⌘. " : ""}Click + and press the new keys (Esc cancels). Sketch keys only work while sketching. System shortcuts${mac ? " (⌘Q, ⌘H, ⌘M, ⌃ arrows …)" : ""} cannot be assigned.`;
}

export interface EditorRow {
  command: Command;
  specs: string[];
  overridden: boolean;
}

/** Each command once (no recent files or navigation presets, nothing hidden), by group then title, filtered by the query. */
export function editorRows(commands: Command[], keymap: Keymap, pref: KeymapPref, query: string, mac: boolean): EditorRow[] {
  const seen = new Set<string>();
  const q = query.trim().toLowerCase();
  const rows: EditorRow[] = [];
  for (const c of commands) {
    if (seen.has(c.id) || c.hidden || c.id.startsWith("file.recent:") || c.id.startsWith("nav.")) continue;
    seen.add(c.id);
    const specs = keymap.specsFor(c.id);
    const text = [c.title, c.group, c.id, ...specs.map((s) => displaySpec(s, mac))].join(" ").toLowerCase();
    if (q && !text.includes(q)) continue;
    rows.push({ command: c, specs, overridden: Object.hasOwn(pref.overrides, c.id) });
  }
  return rows.sort((a, b) => a.command.group.localeCompare(b.command.group) || a.command.title.localeCompare(b.command.title));
}

export type AddOutcome =
  | { kind: "reserved"; message: string }
  | { kind: "conflict"; message: string; others: string[]; reassignLabel: string }
  | { kind: "added"; pref: KeymapPref };

const withOverride = (pref: KeymapPref, id: string, specs: string[]): KeymapPref => ({ ...pref, overrides: { ...pref.overrides, [id]: specs } });

/** The command's keys without any of this chord, plus the new spec. */
function addSpec(pref: KeymapPref, keymap: Keymap, id: string, spec: string, mac: boolean): KeymapPref {
  const chord = specToChord(spec, mac);
  return withOverride(pref, id, [...keymap.specsFor(id).filter((s) => specToChord(s, mac) !== chord), spec]);
}

/** The commands other than `id` whose bindings of this chord compete with one for `id`. */
export function chordUsers(keymap: Keymap, id: string, chord: string): string[] {
  const mine: Binding = { id, spec: "", chord, context: contextOf(id), user: true };
  return [...new Set(keymap.bindings.filter((b) => b.chord === chord && bindingsConflict(mine, b)).map((b) => b.id))];
}

/** Adding a spec captured for a command. */
export function addKey(pref: KeymapPref, keymap: Keymap, id: string, spec: string, mac: boolean, titleOf: (id: string) => string): AddOutcome {
  const chord = specToChord(spec, mac);
  if (chord === "" || isReserved(chord, mac)) return { kind: "reserved", message: `${displaySpec(spec, mac) || spec} is reserved by the system and cannot be used.` };
  const others = chordUsers(keymap, id, chord);
  if (others.length === 0) return { kind: "added", pref: addSpec(pref, keymap, id, spec, mac) };
  return {
    kind: "conflict",
    others,
    message: `${displaySpec(spec, mac)} is already used by ${others.map((o) => `“${titleOf(o)}”`).join(", ")}.`,
    reassignLabel: `Reassign to “${titleOf(id)}”`,
  };
}

/** Reassign: the chord leaves the other commands (each becoming an override) and joins this one. */
export function reassignKey(pref: KeymapPref, keymap: Keymap, id: string, spec: string, mac: boolean): KeymapPref {
  const chord = specToChord(spec, mac);
  let next = pref;
  for (const other of chordUsers(keymap, id, chord)) next = withOverride(next, other, keymap.specsFor(other).filter((s) => specToChord(s, mac) !== chord));
  return addSpec(next, keymap, id, spec, mac);
}

/** Keep both: the key is added here only. */
export const keepBothKey = (pref: KeymapPref, keymap: Keymap, id: string, spec: string, mac: boolean) => addSpec(pref, keymap, id, spec, mac);

export function removeKey(pref: KeymapPref, keymap: Keymap, id: string, spec: string): KeymapPref {
  return withOverride(pref, id, keymap.specsFor(id).filter((s) => s !== spec));
}

export function resetKey(pref: KeymapPref, id: string): KeymapPref {
  const overrides = { ...pref.overrides };
  delete overrides[id];
  return { ...pref, overrides };
}

export const resetAll = (pref: KeymapPref): KeymapPref => ({ ...pref, overrides: {} });

/** The preset's keys of a command, as the reset button names them. */
export function presetKeysText(pref: KeymapPref, id: string, mac: boolean): string {
  const specs = buildKeymap({ preset: pref.preset, overrides: {} }, mac).specsFor(id);
  return specs.length ? specs.map((s) => displaySpec(s, mac)).join(", ") : "";
}

export function resetLabels(pref: KeymapPref, id: string, title: string, mac: boolean): { label: string; tip: string } {
  const keys = presetKeysText(pref, id, mac);
  return { label: `Reset ${title} to ${keys || "no keys"}`, tip: `Reset to preset (${keys || "none"})` };
}

/** One line per remaining conflict. */
export function conflictLines(keymap: Keymap, titleOf: (id: string) => string, mac: boolean): Array<{ text: string; ids: string[] }> {
  return keymapConflicts(keymap.bindings).map(({ chord, ids }) => {
    const spec = keymap.bindings.find((b) => b.chord === chord)!.spec;
    return { text: `${displaySpec(spec, mac)} runs the first enabled of: ${ids.map(titleOf).join(", ")}`, ids };
  });
}

const kSheetGroupOrder = ["View", "Selection", "Edit", "Model", "Sketch", "File", "Inspect", "Window", "Help", "Settings"];

export interface SheetGroup {
  heading: string;
  rows: Array<{ title: string; keys: string[] }>;
}

/** The shortcut reference: every command with keys (hidden ones too), grouped in the reading order of the sheet. */
export function shortcutSheet(commands: Command[], keymap: Keymap, query: string, mac: boolean): { groups: SheetGroup[]; empty: string | null } {
  const q = query.trim().toLowerCase();
  const byGroup = new Map<string, SheetGroup["rows"]>();
  const seen = new Set<string>();
  for (const c of commands) {
    if (seen.has(c.id)) continue;
    seen.add(c.id);
    const keys = keymap.specsFor(c.id).map((s) => displaySpec(s, mac));
    if (keys.length === 0) continue;
    if (q && ![c.title, c.group, ...keys].join(" ").toLowerCase().includes(q)) continue;
    byGroup.set(c.group, [...(byGroup.get(c.group) ?? []), { title: c.title, keys }]);
  }
  const rank = (g: string) => (kSheetGroupOrder.includes(g) ? kSheetGroupOrder.indexOf(g) : kSheetGroupOrder.length);
  const groups = [...byGroup.entries()]
    .sort(([a], [b]) => rank(a) - rank(b) || a.localeCompare(b))
    .map(([g, rows]) => ({ heading: g === "Sketch" ? "Sketch (while sketching)" : g, rows }));
  return { groups, empty: groups.length === 0 ? `No shortcuts match “${query.trim()}”.` : null };
}
