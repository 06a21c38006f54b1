// From keys and menu items to commands: the window's decoration of the
// catalogue (drawing-sheet and blocked-version disabling, shown shortcuts,
// the command to repeat), the chord of a key press, whose a press is (the
// focused element's or the window's), the keyboard dispatcher, the native
// menu's runner and accelerators, and the texts of key specs.
import type { Command, CommandMap } from "./catalogue";
import { acceleratorText, buildKeymap, specToChord, type Keymap } from "./keymap";
import { disabledOnDrawingSheet, kDrawingMenuCommands } from "../drawing/commands";

export const kSheetReason = "Not available on a drawing sheet";
export const kBlockedReason = "This version is no longer supported";

export function isMacPlatform(platform: string, userAgent = ""): boolean {
  return /mac|iphone|ipad|ipod/i.test(platform || userAgent);
}

// The drawing editor decides which window commands a sheet leaves standing and which menu items it takes over.
const offOnSheet = (id: string): boolean => disabledOnDrawingSheet(id) !== null;

function allowedWhenBlocked(id: string): boolean {
  if (/^(part|assembly|drawing)\.(save|saveAs|export)(\..+)?$/.test(id)) return true;
  return ["file.close", "file.closeAll", "app.quit", "app.escape"].includes(id) || id.startsWith("help.") || id.startsWith("account.");
}

export function isRepeatable(id: string): boolean {
  return id.startsWith("part.feature.") || id.startsWith("view.tool.") || ["inspect.measure", "inspect.mass", "view.section", "select.other", "part.parameters"].includes(id);
}

export interface Decoration {
  sheetShown: boolean;
  versionBlocked: boolean;
  keymap: Keymap;
  /** Called with a repeatable command before it runs. */
  remember(command: Command): void;
}

/** The catalogue as the window offers it. */
export function decorateCommands(commands: Command[], d: Decoration): Command[] {
  return commands.map((c) => {
    const out: Command = { ...c };
    const primary = d.keymap.primary(c.id);
    if (primary) out.shortcut = primary;
    else delete out.shortcut;
    if (d.sheetShown && offOnSheet(c.id)) Object.assign(out, { disabled: true, disabledReason: kSheetReason });
    if (d.versionBlocked && !allowedWhenBlocked(c.id)) Object.assign(out, { disabled: true, disabledReason: kBlockedReason });
    if (isRepeatable(c.id)) {
      out.run = () => {
        d.remember(out);
        c.run();
      };
    }
    return out;
  });
}

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  defaultPrevented?: boolean;
}

const kCodeKeys: Record<string, string> = {
  Slash: "/", Backslash: "\\", Comma: ",", Period: ".", Equal: "=", Minus: "-", BracketLeft: "[", BracketRight: "]", Backquote: "`",
  Semicolon: ";", Quote: "'", Space: "space", NumpadAdd: "=", NumpadSubtract: "-", NumpadEnter: "enter",
};
// WebKitGTK names Shift+Tab (GDK's ISO_Left_Tab) "Unidentified"; the physical key still says which it is.
const kUnnamedKeys: Record<string, string> = { Tab: "tab" };
const kModifierKeys = ["control", "shift", "alt", "meta", "os", "dead", "altgraph", "capslock", "fn", "hyper", "super", "symbol"];

/** The chord of a key press, or "" for a press that names no key. */
export function pressChord(e: KeyPress, mac: boolean): string {
  const lower = e.key.toLowerCase();
  const unnamed = e.key === "Unidentified" && Object.hasOwn(kUnnamedKeys, e.code);
  if (e.key === "" || kModifierKeys.includes(lower) || (e.key === "Unidentified" && !unnamed)) return "";
  let key: string;
  if (unnamed) key = kUnnamedKeys[e.code]!;
  else if (/^[a-z0-9]$/i.test(e.key) && !e.altKey) key = lower;
  else if (/^Key[A-Z]$/.test(e.code)) key = e.code.slice(3).toLowerCase();
  else if (/^(Digit|Numpad)[0-9]$/.test(e.code)) key = e.code.slice(-1);
  else if (Object.hasOwn(kCodeKeys, e.code)) key = kCodeKeys[e.code]!;
  else key = e.key === " " ? "space" : lower;
  const mods = [e.ctrlKey && "Ctrl", e.altKey && "Alt", e.shiftKey && "Shift", e.metaKey && "Meta"].filter(Boolean);
  // "+" as a key text would split as a separator; the chord of "=" stands for it.
  return specToChord([...mods, key === "+" ? "plus" : key].join("+"), mac);
}

/** What the dispatcher needs to know of the focused element and the pointer. */
export interface FocusInfo {
  /** The focused element is a text field, text area or editable element that takes typing. */
  textField: boolean;
  inModal: boolean;
  /** A modal dialog other than the command palette is up (the focus may lie outside it, on the page behind). */
  modalOpen?: boolean;
  canvas: boolean;
  pointerOverView: boolean;
  /** The element or an ancestor carries one of the widget roles that take navigation keys (or is a select, input or text area). */
  inWidget: boolean;
  /** The element takes Enter and Space itself (button, link, summary, or a role of that kind). */
  activatable: boolean;
}

const kNavKeys = ["arrowleft", "arrowright", "arrowup", "arrowdown", "enter", "space", "tab", "escape", "delete", "backspace", "home", "end", "pageup", "pagedown"];

const baseKey = (chord: string) => chord.split("+").pop()!;

/** Whether a press with these candidates is the focused element's to handle. */
export function belongsToFocus(chord: string, candidates: string[], f: FocusInfo): boolean {
  // While a modal dialog is up only its own keys act: no command runs behind it.
  if (f.modalOpen) return true;
  if ((f.textField || f.inModal) && !candidates.includes("help.palette")) return true;
  const key = baseKey(chord);
  if ((chord === "tab" || chord === "shift+tab") && !(f.pointerOverView || f.canvas)) return true;
  if (kNavKeys.includes(key) && !f.canvas) {
    if (f.inWidget) return true;
    if ((key === "enter" || key === "space") && f.activatable) return true;
  }
  return false;
}

/** Whether a modal dialog other than the command palette is up in `root`. */
export function modalDialogOpen(root: { querySelectorAll(selector: string): ArrayLike<{ getAttribute(name: string): string | null }> }): boolean {
  return Array.from(root.querySelectorAll('[role="dialog"][aria-modal="true"], dialog[open]')).some((d) => d.getAttribute("aria-label") !== kPaletteLabel);
}

export const kPaletteLabel = "Command palette";

const kTextInputTypes = ["button", "checkbox", "radio", "range", "color", "file", "submit", "reset", "image", "hidden"];
const kWidgetRoles = ["menu", "menubar", "listbox", "tree", "treeitem", "tablist", "radiogroup", "slider", "grid", "combobox", "spinbutton"];
const kActivatableRoles = ["button", "menuitem", "option", "switch", "checkbox"];

interface ElementLike {
  tagName: string;
  getAttribute(name: string): string | null;
  closest(selector: string): unknown;
  isContentEditable?: boolean;
  readOnly?: boolean;
  disabled?: boolean;
  type?: string;
}

/** The focus facts of a DOM element (null: nothing focused). */
export function focusInfoOf(el: ElementLike | null, canvas: unknown, pointerOverView: boolean): FocusInfo {
  if (!el) return { textField: false, inModal: false, canvas: false, pointerOverView, inWidget: false, activatable: false };
  const tag = el.tagName.toLowerCase();
  const role = el.getAttribute("role") ?? "";
  const editable = (tag === "input" && !kTextInputTypes.includes((el.type ?? "text").toLowerCase())) || tag === "textarea" || !!el.isContentEditable;
  return {
    textField: editable && !el.readOnly && !el.disabled,
    inModal: !!el.closest('[role="dialog"][aria-modal="true"], dialog[open]'),
    canvas: el === canvas,
    pointerOverView,
    inWidget: ["select", "input", "textarea"].includes(tag) || !!el.closest(kWidgetRoles.map((r) => `[role="${r}"]`).join(", ")),
    activatable: ["button", "a", "summary"].includes(tag) || kActivatableRoles.includes(role),
  };
}

export const kMenuSameCommandMs = 400;

/** The native menu's items and the commands they run. */
export const kMenuItems: Record<string, string> = {
  about: "help.about", preferences: "app.preferences", quit: "app.quit", sign_in: "account.signIn", sign_out: "account.signOut",
  new_part: "part.new", new_drawing: "drawing.new", new_assembly: "asm.new", open: "file.open", close: "file.close", save: "part.save",
  save_as: "part.saveAs", export_step: "part.export.step", export_stl: "part.export.stl", export_3mf: "part.export.3mf", export_obj: "part.export.obj",
  export_sketch_dxf: "part.export.sketchDxf", import_dxf: "file.importDxf", export_pdf: "drawing.export.pdf", export_dxf: "drawing.export.dxf", export_svg: "drawing.export.svg",
  undo: "edit.undo", redo: "edit.redo", rebuild: "part.rebuild", force_rebuild: "part.forceRebuild", view_front: "view.front", view_back: "view.back",
  view_left: "view.left", view_top: "view.top", view_right: "view.right", view_bottom: "view.bottom", view_iso: "view.iso", view_normal_to: "view.normalTo",
  view_previous: "view.previous", view_orientation: "view.orientation", fit_all: "view.fit", zoom_in: "view.zoomIn", zoom_out: "view.zoomOut",
  zoom_to_area: "view.tool.zoomArea", zoom_to_selection: "view.zoomToSelection", view_magnifier: "view.magnifier", nav_rotate: "view.tool.rotate",
  nav_pan: "view.tool.pan", nav_zoom: "view.tool.zoom", nav_roll: "view.tool.roll", display_shaded_edges: "display.shaded-edges",
  display_shaded: "display.shaded", display_wireframe: "display.wireframe", display_hidden_lines: "display.hidden-lines",
  toggle_projection: "view.toggleProjection", toggle_section: "view.section", toggle_silhouettes: "view.silhouettes", toggle_left_panel: "panel.left",
  toggle_right_panel: "panel.right", toggle_touch_mode: "view.touchMode", command_palette: "help.palette", next_model: "window.nextModel",
  previous_model: "window.previousModel", toggle_full_screen: "view.fullScreen", connect_ai: "ai.connect", ai_help: "ai.connect",
  shortcuts: "help.shortcuts", licenses: "help.licenses",
};
const kMenuAliases: Record<string, string> = { connect_claude: "connect_ai", claude_help: "ai_help" };
const kOnSheet = kDrawingMenuCommands;
// Inside a sketch, Edit > Undo and Redo step through the sketch's own edits (the part's history waits until
// the sketch is confirmed or left); the same ids as the sketch's keys, so a key the menu also sees runs once.
const kInSketch: Record<string, string> = { "edit.undo": "sketch.undo", "edit.redo": "sketch.redo" };

/** The command id of a menu item, or null for an item that names none. */
export function menuItemCommand(item: string, sheetShown: boolean, sketching = false): string | null {
  const id = kMenuAliases[item] ?? item;
  const command = Object.hasOwn(kMenuItems, id) ? kMenuItems[id]! : /^\w+\..+/.test(id) ? id : null;
  if (command && sheetShown && Object.hasOwn(kOnSheet, command)) return kOnSheet[command]!;
  if (command && sketching && Object.hasOwn(kInSketch, command)) return kInSketch[command]!;
  return command;
}

/** The accelerators of every native menu item but quit, for `set_menu_accelerators`. */
export function menuAccelerators(keymap: Keymap): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const [item, id] of Object.entries(kMenuItems)) if (item !== "quit") out[item] = acceleratorText(keymap.specsFor(id));
  return out;
}

export interface DispatchContext {
  commands: CommandMap;
  keymap: Keymap;
  sketching: boolean;
  mac: boolean;
}

/**
 * One dispatcher for keys and menu items, so a key that both the native
 * menu's accelerator and the page see runs its command once.
 */
export class CommandDispatcher {
  private lastKey: { id: string; at: number } | null = null;
  private lastMenu: { id: string; at: number } | null = null;

  constructor(private now: () => number = () => performance.now()) {}

  /** Handles a key press; the id of the command it took (run or not), or null when the press was left alone. */
  key(e: KeyPress, focus: FocusInfo, ctx: DispatchContext, stop: () => void): string | null {
    if (e.defaultPrevented || e.isComposing) return null;
    const chord = pressChord(e, ctx.mac);
    if (!chord) return null;
    const candidates = ctx.keymap.lookup(chord, ctx.sketching);
    if (candidates.length === 0 || belongsToFocus(chord, candidates, focus)) return null;
    for (const id of candidates) {
      if (focus.textField && id !== "help.palette") continue;
      const command = ctx.commands.get(id);
      if (!command || command.disabled) continue;
      stop();
      const at = this.now();
      if (!(this.lastMenu && this.lastMenu.id === id && at - this.lastMenu.at < kMenuSameCommandMs)) command.run();
      this.lastKey = { id, at };
      return id;
    }
    return null;
  }

  /**
   * Runs a native menu item's command; false when it is not handled (no such
   * command, or a disabled one). Undo and redo in a text field go to the text.
   */
  menu(
    item: string,
    ctx: { commands: CommandMap; sheetShown: boolean; sketching?: boolean; textFieldFocused: boolean; textEdit(redo: boolean): void; modalOpen?: boolean; unavailable?(command: Command): void },
  ): boolean {
    const id = menuItemCommand(item, ctx.sheetShown, ctx.sketching ?? false);
    if (!id) return false;
    // A menu accelerator behind a modal dialog is a key like any other: taken, and nothing runs.
    if (ctx.modalOpen) return true;
    if (ctx.textFieldFocused && /^(edit|drawing|sketch)\.(undo|redo)$/.test(id)) {
      ctx.textEdit(id.endsWith("redo"));
      return true;
    }
    const command = ctx.commands.get(id);
    if (!command) return false;
    // A menu item cannot be greyed like a button: picking one whose command cannot run says why.
    if (command.disabled) {
      if (!ctx.unavailable) return false;
      ctx.unavailable(command);
      return true;
    }
    const at = this.now();
    if (!(this.lastKey && this.lastKey.id === id && at - this.lastKey.at < kMenuSameCommandMs)) command.run();
    this.lastMenu = { id, at };
    return true;
  }
}

const kMacKeys: Record<string, string> = {
  arrowleft: "←", arrowright: "→", arrowup: "↑", arrowdown: "↓", enter: "↩", escape: "Esc", delete: "⌦", backspace: "⌫", tab: "⇥", space: "Space",
};
const kOtherKeys: Record<string, string> = {
  arrowleft: "←", arrowright: "→", arrowup: "↑", arrowdown: "↓", enter: "Enter", escape: "Esc", delete: "Del", backspace: "Backspace", tab: "Tab", space: "Space",
};

/** A key spec as the user reads it on this platform ("" for an invalid one). */
export function displaySpec(spec: string, mac: boolean): string {
  const chord = specToChord(spec, mac);
  if (!chord) return "";
  const parts = chord.split("+");
  const key = parts.pop()!;
  const names = mac ? kMacKeys : kOtherKeys;
  const keyText = names[key] ?? (/^f\d{1,2}$/.test(key) || key.length === 1 ? key.toUpperCase() : key.charAt(0).toUpperCase() + key.slice(1));
  if (mac) return parts.map((m) => ({ ctrl: "⌃", alt: "⌥", shift: "⇧", meta: "⌘" })[m] ?? "").join("") + keyText;
  return [...parts.map((m) => ({ ctrl: "Ctrl", alt: "Alt", shift: "Shift", meta: "Win" })[m] ?? m), keyText].join("+");
}

let lastKeymap: { key: string; keymap: Keymap } | null = null;

/**
 * The keymap of these preferences, built again only when they differ from the last asked for: panels label each
 * of their buttons on every render, and a keymap built for each label made about a megabyte of garbage each time
 * a part's panels were drawn.
 */
function keymapFor(pref: { preset: string; overrides: Record<string, string[]> }, mac: boolean): Keymap {
  const key = `${mac}\n${pref.preset}\n${JSON.stringify(pref.overrides)}`;
  if (lastKeymap?.key !== key) lastKeymap = { key, keymap: buildKeymap(pref, mac) };
  return lastKeymap.keymap;
}

/** The first shortcut of a command under the user's keymap, as the user reads it; null when it has none. */
export function shortcutLabel(pref: { preset: string; overrides: Record<string, string[]> }, id: string, mac: boolean): string | null {
  const spec = keymapFor(pref, mac).primary(id);
  return (spec && displaySpec(spec, mac)) || null;
}

const kSpecKeys: Record<string, string> = {
  arrowleft: "ArrowLeft", arrowright: "ArrowRight", arrowup: "ArrowUp", arrowdown: "ArrowDown", pageup: "PageUp", pagedown: "PageDown",
};

/** A captured chord as a spec, with "Mod" for the platform's main modifier. */
export function chordToSpec(chord: string, mac: boolean): string {
  const parts = chord.split("+");
  const key = parts.pop()!;
  const main = mac ? "meta" : "ctrl";
  const mods = parts.map((m) => (m === main ? "Mod" : m.charAt(0).toUpperCase() + m.slice(1)));
  const keyText = kSpecKeys[key] ?? (key.length === 1 ? key.toUpperCase() : key.charAt(0).toUpperCase() + key.slice(1));
  return [...mods, keyText].join("+");
}
