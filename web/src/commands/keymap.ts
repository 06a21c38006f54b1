// Key bindings of commands: key texts ("Mod+Shift+S") become chords
// ("ctrl+shift+s" in the order ctrl, alt, shift, meta) for the platform;
// presets plus the user's overrides make the keymap; lookup orders the
// candidates of a chord; conflicts are pairs of bindings that would compete.
import type { KeymapPreset } from "../store/defaults";

export type Context = "sketch" | "nosketch" | null;

export interface Binding {
  id: string;
  spec: string;
  chord: string;
  context: Context;
  user: boolean;
}

const kKeyAliases: Record<string, string> = {
  esc: "escape", del: "delete", return: "enter", " ": "space", spacebar: "space",
  left: "arrowleft", right: "arrowright", up: "arrowup", down: "arrowdown", plus: "=",
};

/** The canonical chord of a key text on this platform, or "" for an invalid text. */
export function specToChord(spec: string, mac: boolean): string {
  const parts = spec.split("+");
  const key = parts.pop();
  if (key === undefined) return "";
  const mods = { ctrl: false, alt: false, shift: false, meta: false };
  for (const raw of parts) {
    const m = raw.trim().toLowerCase();
    if (m === "mod") mods[mac ? "meta" : "ctrl"] = true;
    else if (m === "ctrl" || m === "control") mods.ctrl = true;
    else if (m === "alt" || m === "option" || m === "opt") mods.alt = true;
    else if (m === "shift") mods.shift = true;
    else if (m === "meta" || m === "cmd" || m === "command" || m === "win") mods.meta = true;
    else return "";
  }
  const k = key === " " ? "space" : key.trim().toLowerCase();
  if (k === "") return "";
  const name = kKeyAliases[k] ?? k;
  return `${mods.ctrl ? "ctrl+" : ""}${mods.alt ? "alt+" : ""}${mods.shift ? "shift+" : ""}${mods.meta ? "meta+" : ""}${name}`;
}

export const kReservedMac = ["meta+q", "meta+h", "alt+meta+h", "meta+m", "meta+tab", "meta+`", "meta+space", "ctrl+space", "alt+meta+escape", "ctrl+meta+f", "ctrl+meta+q", "ctrl+arrowleft", "ctrl+arrowright", "ctrl+arrowup", "ctrl+arrowdown", "shift+meta+3", "shift+meta+4", "shift+meta+5"];
export const kReservedOther = ["alt+f4", "alt+tab", "ctrl+alt+delete", "meta+l"];
export const isReserved = (chord: string, mac: boolean) => (mac ? kReservedMac : kReservedOther).includes(chord);

export function contextOf(id: string): Context {
  if (id.startsWith("sketch.")) return "sketch";
  if (id === "confirm.toPointer" || id === "drawing.dimension" || id.startsWith("select.toggle")) return "nosketch";
  return null;
}

type Row = [id: string, spec: string, platform?: "mac" | "other"];
const arrows = ["Left", "Right", "Up", "Down"];
const kCommon: Row[] = [
  ["help.palette", "Mod+K"], ["help.shortcuts", "Mod+/"], ["help.shortcuts", "Shift+/"], ["app.preferences", "Mod+,"],
  ["file.open", "Mod+O"], ["part.new", "Mod+N"], ["asm.new", "Mod+Shift+N"], ["file.close", "Mod+W"], ["part.save", "Mod+S"],
  ["part.saveAs", "Mod+Shift+S"], ["select.all", "Mod+A"], ["part.export", "Mod+E"], ["edit.undo", "Mod+Z"], ["edit.redo", "Mod+Shift+Z", "mac"],
  ["edit.redo", "Ctrl+Y", "other"], ["panel.left", "Mod+Alt+1"], ["panel.right", "Mod+Alt+2"],
  ["view.front", "Mod+1"], ["view.back", "Mod+2"], ["view.left", "Mod+3"], ["view.right", "Mod+4"], ["view.top", "Mod+5"],
  ["view.bottom", "Mod+6"], ["view.iso", "Mod+7"], ["view.normalTo", "Mod+8"],
  ...arrows.map((a): Row => [`view.rotate${a}`, `Arrow${a}`]),
  ...arrows.map((a): Row => [`view.rotate${a}90`, `Shift+Arrow${a}`]),
  ["view.rollLeft", "Alt+ArrowLeft"], ["view.rollRight", "Alt+ArrowRight"],
  ...arrows.map((a): Row => [`view.pan${a}`, `Mod+Arrow${a}`]),
  ["view.toolbox", "S"], ["edit.repeat", "Enter"], ["feature.rename", "F2"], ["edit.delete", "Delete"], ["edit.delete", "Backspace"],
  ["app.escape", "Escape"], ["part.feature.extrude", "E"], ["part.feature.hole", "H"], ["part.feature.thread", "Shift+H"],
  ["window.nextModel", "Ctrl+Tab"], ["window.previousModel", "Ctrl+Shift+Tab"], ["part.rebuild", "Mod+B"], ["part.forceRebuild", "Mod+Shift+B"],
  ["view.fullScreen", "F11", "other"], ["drawing.save", "Mod+S"], ["drawing.saveAs", "Mod+Shift+S"], ["drawing.export", "Mod+E"],
  ["drawing.undo", "Mod+Z"], ["drawing.redo", "Mod+Shift+Z", "mac"], ["drawing.redo", "Ctrl+Y", "other"], ["drawing.dimension", "D"],
  ["sketch.commit", "Mod+Enter"], ["sketch.escape", "Escape"], ["sketch.undo", "Mod+Z"], ["sketch.redo", "Mod+Shift+Z", "mac"],
  ["sketch.redo", "Ctrl+Y", "other"], ["sketch.delete", "Delete"], ["sketch.delete", "Backspace"], ["sketch.construction", "X"],
  ["sketch.tool.line", "L"], ["sketch.tool.rect", "R"], ["sketch.tool.circle", "C"], ["sketch.tool.dimension", "D"], ["sketch.finish", "Enter"],
];
const kPresets: Record<KeymapPreset, Row[]> = {
  classic: [
    ["view.fit", "F"], ["view.zoomOut", "Z"], ["view.zoomIn", "Shift+Z"], ["view.previous", "Ctrl+Shift+Z"], ["view.orientation", "Space"],
    ["view.hideUnderPointer", "Tab"], ["view.showUnderPointer", "Shift+Tab"], ["confirm.toPointer", "D"], ["inspect.measure", "M"],
    ["sketch.tool.arc3", "A"], ["sketch.tool.point", "P"], ["view.magnifier", "G"], ["select.filterBar", "F5"], ["select.toggleFilter", "F6"],
    ["select.toggleFaces", "X"], ["select.toggleVertices", "V"],
  ],
  "single-key": [
    ["view.zoomIn", "Mod+="], ["view.zoomOut", "Mod+-"], ["view.toggleVisibility", "V"], ["part.feature.fillet", "F"], ["inspect.measure", "I"],
    ["part.feature.offset_face", "Q"], ["part.feature.move_face", "M"], ["sketch.tool.trim", "T"], ["sketch.tool.offset", "O"], ["sketch.tool.project", "P"],
  ],
};

/** Pairs of commands that share a chord on purpose. */
const kSharedPairs = [
  ["drawing.save", "part.save"], ["drawing.saveAs", "part.saveAs"], ["drawing.export", "part.export"], ["drawing.undo", "edit.undo"],
  ["drawing.redo", "edit.redo"], ["confirm.toPointer", "drawing.dimension"],
].map((p) => p.sort().join("|"));

export interface Keymap {
  bindings: Binding[];
  lookup(chord: string, sketching: boolean): string[];
  specsFor(id: string): string[];
  primary(id: string): string | null;
}

export function buildKeymap(pref: { preset: string; overrides: Record<string, string[]> }, mac: boolean): Keymap {
  const preset: KeymapPreset = pref.preset === "single-key" ? "single-key" : "classic";
  const bindings: Binding[] = [];
  const add = (id: string, spec: string, user: boolean) => {
    const chord = specToChord(spec, mac);
    if (chord === "" || isReserved(chord, mac)) return;
    bindings.push({ id, spec, chord, context: contextOf(id), user });
  };
  for (const [id, spec, platform] of [...kCommon, ...kPresets[preset]]) {
    if (platform && (platform === "mac") !== mac) continue;
    if (Object.hasOwn(pref.overrides, id)) continue;
    add(id, spec, false);
  }
  for (const [id, specs] of Object.entries(pref.overrides)) for (const spec of specs) add(id, spec, true);
  const byChord = new Map<string, Binding[]>();
  for (const b of bindings) byChord.set(b.chord, [...(byChord.get(b.chord) ?? []), b]);
  const specs = new Map<string, string[]>();
  for (const b of bindings) {
    const list = specs.get(b.id) ?? [];
    if (!list.includes(b.spec)) list.push(b.spec);
    specs.set(b.id, list);
  }
  return {
    bindings,
    lookup(chord, sketching) {
      const applies = (c: Context) => c === null || (c === "sketch") === sketching;
      const candidates = (byChord.get(chord) ?? [])
        .filter((b) => applies(b.context))
        .map((b, i) => ({ b, i }))
        .sort((x, y) => Number(x.b.context === null) - Number(y.b.context === null) || Number(y.b.user) - Number(x.b.user) || x.i - y.i);
      return [...new Set(candidates.map((c) => c.b.id))];
    },
    specsFor: (id) => specs.get(id) ?? [],
    primary: (id) => specs.get(id)?.[0] ?? null,
  };
}

/** Whether two bindings of one chord would compete. */
export function bindingsConflict(a: Binding, b: Binding): boolean {
  if (a.id === b.id || a.chord !== b.chord) return false;
  if (kSharedPairs.includes([a.id, b.id].sort().join("|"))) return false;
  if (a.context === b.context) return true;
  return a.context !== "sketch" && b.context !== "sketch" && (a.context === null) !== (b.context === null) ? true : false;
}

/** Every chord with competing commands, and those commands in binding order. */
export function keymapConflicts(bindings: Binding[]): Array<{ chord: string; ids: string[] }> {
  const out: Array<{ chord: string; ids: string[] }> = [];
  const chords = [...new Set(bindings.map((b) => b.chord))];
  for (const chord of chords) {
    const of = bindings.filter((b) => b.chord === chord);
    const ids = new Set<string>();
    for (let i = 0; i < of.length; i++) for (let j = i + 1; j < of.length; j++) if (bindingsConflict(of[i]!, of[j]!)) ids.add(of[i]!.id).add(of[j]!.id);
    if (ids.size) out.push({ chord, ids: [...ids] });
  }
  return out;
}

const kNavigationKeys = ["arrowleft", "arrowright", "arrowup", "arrowdown", "enter", "space", "tab", "escape", "delete", "backspace", "home", "end", "pageup", "pagedown"];
const kAcceleratorKeys: Record<string, string> = { "=": "Equal", "-": "Minus", "/": "Slash", ",": "Comma", ".": "Period", "[": "BracketLeft", "]": "BracketRight", "`": "Backquote", ";": "Semicolon", "'": "Quote", "\\": "Backslash" };

/** The native menu's accelerator for the first convertible spec, or null. */
export function acceleratorText(specs: string[]): string | null {
  for (const spec of specs) {
    const parts = spec.split("+");
    const key = parts.pop() ?? "";
    const mods: string[] = [];
    let ok = true;
    let hasModifier = false;
    let hasMod = false;
    for (const raw of parts) {
      const m = raw.toLowerCase();
      if (m === "mod") {
        mods.push("CmdOrCtrl");
        hasModifier = hasMod = true;
      } else if (m === "ctrl" || m === "control") {
        mods.push("Ctrl");
        hasModifier = true;
      } else if (m === "cmd" || m === "meta") {
        mods.push("Super");
        hasModifier = true;
      } else if (m === "alt" || m === "option") mods.push("Alt");
      else if (m === "shift") mods.push("Shift");
      else ok = false;
    }
    const k = key.toLowerCase();
    const fKey = /^f([1-9]|1[0-9]|2[0-4])$/.test(k);
    if (!ok || (!hasModifier && !fKey)) continue;
    if (hasModifier && kNavigationKeys.includes(k) && !(k === "tab" && hasMod)) continue;
    const name = kAcceleratorKeys[key] ?? (key.length === 1 ? key.toUpperCase() : key);
    return [...mods, name].join("+");
  }
  return null;
}

function wordStart(text: string, i: number) {
  return i === 0 || " -_/.(".includes(text[i - 1]!);
}

/** Palette score of a query against one text; null when it does not match, 0 without a query. */
export function searchScore(query: string, text: string): number | null {
  const q = query.toLowerCase();
  const t = text.toLowerCase();
  if (q === "") return 0;
  const at = t.indexOf(q);
  if (at >= 0) return 1000 + (wordStart(t, at) ? 200 : 0) + (at === 0 ? 100 : 0) - Math.floor(at / 8) - Math.floor((t.length - q.length) / 24);
  let score = 0;
  let prev = -1;
  for (const c of q) {
    if (c === " ") continue;
    const i = t.indexOf(c, prev + 1);
    if (i < 0) return null;
    score += 10 + (prev >= 0 && i === prev + 1 ? 15 : 0) + (wordStart(t, i) ? 20 : 0) - Math.min(10, prev >= 0 ? i - prev - 1 : i);
    prev = i;
  }
  return score;
}

export interface PaletteCommand {
  id: string;
  title: string;
  group: string;
  keywords?: string[];
}

export function commandScore(query: string, c: PaletteCommand): number | null {
  let best = searchScore(query, c.title);
  for (const alt of [`${c.group} ${c.title}`, ...(c.keywords ?? [])]) {
    const s = searchScore(query, alt);
    if (s !== null && (best === null || 0.9 * s > best)) best = 0.9 * s;
  }
  return best;
}

export function rankCommands<T extends PaletteCommand>(query: string, commands: T[]): T[] {
  return commands
    .map((c, i) => ({ c, i, s: commandScore(query, c) }))
    .filter((x): x is { c: T; i: number; s: number } => x.s !== null)
    .sort((a, b) => b.s - a.s || a.i - b.i)
    .map((x) => x.c);
}
