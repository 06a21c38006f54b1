import { describe, expect, it } from "vitest";
import { buildCommands, commandMap, type Command } from "./catalogue";
import {
  chordToSpec, CommandDispatcher, decorateCommands, displaySpec, focusInfoOf, kBlockedReason, kSheetReason, menuAccelerators, menuItemCommand, modalDialogOpen,
  pressChord, shortcutLabel, type FocusInfo, type KeyPress,
} from "./dispatch";
import { buildKeymap } from "./keymap";
import { paletteChoice, paletteList } from "./palette";
import { part, withModels } from "./situation_fixture";

const press = (key: string, code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});
const noFocus: FocusInfo = { textField: false, inModal: false, canvas: false, pointerOverView: false, inWidget: false, activatable: false };

/** A catalogue of stand-in commands that record their runs. */
function stubs(ids: string[], disabled: string[] = []) {
  const ran: string[] = [];
  const commands = commandMap(ids.map((id): Command => ({ id, title: id, group: "X", disabled: disabled.includes(id), run: () => ran.push(id) })));
  return { commands, ran };
}

describe("key presses", () => {
  it.each([
    [press("S", "KeyS", { ctrlKey: true, shiftKey: true }), false, "ctrl+shift+s"],
    [press("?", "Slash", { shiftKey: true }), false, "shift+/"],
    [press("å", "KeyA", { altKey: true }), true, "alt+a"],
    [press("1", "Numpad1"), false, "1"],
    [press("+", "NumpadAdd", { ctrlKey: true }), false, "ctrl+="],
    [press(" ", "Space"), false, "space"],
    [press("ArrowLeft", "ArrowLeft", { metaKey: true }), true, "meta+arrowleft"],
    [press("Control", "ControlLeft", { ctrlKey: true }), false, ""],
    [press("Dead", "BracketLeft"), false, ""],
    // WebKitGTK's Ctrl+Shift+Tab: the key is unnamed, the code is the Tab key's.
    [press("Unidentified", "Tab", { ctrlKey: true, shiftKey: true }), false, "ctrl+shift+tab"],
    [press("Unidentified", "Tab", { shiftKey: true }), false, "shift+tab"],
    [press("Unidentified", "KeyQ", { ctrlKey: true }), false, ""],
  ])("%j (mac %s) is %j", (e, mac, chord) => {
    expect(pressChord(e, mac)).toBe(chord);
  });
});

describe("keyboard dispatch", () => {
  const all = ["view.fit", "part.feature.fillet", "sketch.tool.dimension", "confirm.toPointer", "drawing.dimension", "edit.redo", "drawing.redo", "help.palette", "part.save", "edit.repeat", "view.hideUnderPointer"];
  const dispatch = (e: KeyPress, opts: { preset?: "classic" | "single-key"; mac?: boolean; sketching?: boolean; focus?: Partial<FocusInfo>; disabled?: string[] } = {}) => {
    const { commands, ran } = stubs(all, opts.disabled);
    const keymap = buildKeymap({ preset: opts.preset ?? "classic", overrides: {} }, !!opts.mac);
    let stopped = false;
    const took = new CommandDispatcher(() => 0).key(e, { ...noFocus, ...opts.focus }, { commands, keymap, sketching: !!opts.sketching, mac: !!opts.mac }, () => (stopped = true));
    return { took, ran, stopped };
  };

  it("gives F to the fit with Classic keys and to fillet with single keys", () => {
    expect(dispatch(press("f", "KeyF")).ran).toEqual(["view.fit"]);
    expect(dispatch(press("f", "KeyF"), { preset: "single-key" }).ran).toEqual(["part.feature.fillet"]);
  });

  it("gives D to the sketch dimension while sketching, else to the first enabled of the others", () => {
    expect(dispatch(press("d", "KeyD"), { sketching: true }).ran).toEqual(["sketch.tool.dimension"]);
    expect(dispatch(press("d", "KeyD"), { disabled: ["drawing.dimension"] }).ran).toEqual(["confirm.toPointer"]);
    expect(dispatch(press("d", "KeyD"), { disabled: ["confirm.toPointer"] }).ran).toEqual(["drawing.dimension"]);
    const none = dispatch(press("d", "KeyD"), { disabled: ["confirm.toPointer", "drawing.dimension"] });
    expect([none.took, none.stopped]).toEqual([null, false]);
  });

  it("redoes with Ctrl+Y on Windows and leaves it unbound on a Mac", () => {
    expect(dispatch(press("y", "KeyY", { ctrlKey: true })).ran).toEqual(["edit.redo"]);
    expect(dispatch(press("y", "KeyY", { ctrlKey: true }), { mac: true }).ran).toEqual([]);
    expect(dispatch(press("z", "KeyZ", { metaKey: true, shiftKey: true }), { mac: true }).ran).toEqual(["edit.redo"]);
  });

  it.each([
    ["Mod+K in a text field opens the palette", press("k", "KeyK", { ctrlKey: true }), { textField: true }, ["help.palette"]],
    ["Mod+S in a text field stays with the field", press("s", "KeyS", { ctrlKey: true }), { textField: true }, []],
    ["Mod+S in a modal dialog stays with the dialog", press("s", "KeyS", { ctrlKey: true }), { inModal: true }, []],
    ["Mod+S behind a modal dialog runs nothing", press("s", "KeyS", { ctrlKey: true }), { modalOpen: true }, []],
    ["Mod+K behind a modal dialog opens no palette", press("k", "KeyK", { ctrlKey: true }), { modalOpen: true, textField: true }, []],
    ["F over the view behind a modal dialog runs nothing", press("f", "KeyF"), { modalOpen: true, canvas: true, pointerOverView: true }, []],
    ["Enter on a button presses the button", press("Enter", "Enter"), { activatable: true }, []],
    ["Enter on the 3-D canvas repeats", press("Enter", "Enter"), { canvas: true, activatable: true, inWidget: true }, ["edit.repeat"]],
    ["Enter on nothing repeats", press("Enter", "Enter"), {}, ["edit.repeat"]],
    ["an arrow in a list box stays with the list", press("Enter", "Enter"), { inWidget: true }, []],
    ["Tab away from the view moves the focus", press("Tab", "Tab"), {}, []],
    ["Tab over the view hides the body", press("Tab", "Tab"), { pointerOverView: true }, ["view.hideUnderPointer"]],
  ])("%s", (_name, e, focus, ran) => {
    expect(dispatch(e, { focus }).ran).toEqual(ran);
  });

  it("runs a command once when the menu's accelerator and the page both see the key", () => {
    const { commands, ran } = stubs(["part.save"]);
    let now = 0;
    const d = new CommandDispatcher(() => now);
    const keymap = buildKeymap({ preset: "classic", overrides: {} }, false);
    const menu = { commands, sheetShown: false, textFieldFocused: false, textEdit: () => undefined };
    expect(d.menu("save", menu)).toBe(true);
    now = 150;
    expect(d.key(press("s", "KeyS", { ctrlKey: true }), noFocus, { commands, keymap, sketching: false, mac: false }, () => undefined)).toBe("part.save");
    now = 900;
    d.menu("save", menu);
    expect(ran).toEqual(["part.save", "part.save"]);
  });

  it("sends Edit > Undo and Redo inside a sketch to the sketch, once when its key arrives too", () => {
    const { commands, ran } = stubs(["edit.undo", "edit.redo", "sketch.undo", "sketch.redo"]);
    let now = 0;
    const d = new CommandDispatcher(() => now);
    const keymap = buildKeymap({ preset: "classic", overrides: {} }, false);
    const menu = { commands, sheetShown: false, sketching: true, textFieldFocused: false, textEdit: () => undefined };
    d.menu("undo", menu);
    now = 100;
    expect(d.key(press("z", "KeyZ", { ctrlKey: true }), noFocus, { commands, keymap, sketching: true, mac: false }, () => undefined)).toBe("sketch.undo");
    now = 1000;
    d.menu("redo", menu);
    d.menu("undo", { ...menu, sketching: false });
    expect(ran).toEqual(["sketch.undo", "sketch.redo", "edit.undo"]);
    expect([menuItemCommand("undo", false, true), menuItemCommand("undo", true, false), menuItemCommand("save", false, true)]).toEqual(["sketch.undo", "drawing.undo", "part.save"]);
  });

  it("says why a menu item's command cannot run", () => {
    const { commands, ran } = stubs(["drawing.export.pdf"], ["drawing.export.pdf"]);
    const told: string[] = [];
    const ctx = { commands, sheetShown: false, textFieldFocused: false, textEdit: () => undefined, unavailable: (c: { id: string }) => told.push(c.id) };
    expect(new CommandDispatcher(() => 0).menu("export_pdf", ctx)).toBe(true);
    expect([ran, told]).toEqual([[], ["drawing.export.pdf"]]);
  });

  it("takes a menu item behind a modal dialog and runs nothing", () => {
    const { commands, ran } = stubs(["part.save"]);
    const ctx = { commands, sheetShown: false, textFieldFocused: false, textEdit: () => undefined, modalOpen: true };
    expect(new CommandDispatcher(() => 0).menu("save", ctx)).toBe(true);
    expect(ran).toEqual([]);
  });

  it("tells a modal dialog up from the palette and from none", () => {
    const root = (...labels: Array<string | null>) => ({ querySelectorAll: () => labels.map((l) => ({ getAttribute: () => l })) });
    expect([modalDialogOpen(root()), modalDialogOpen(root("Command palette")), modalDialogOpen(root("Recover unsaved work")), modalDialogOpen(root(null))]).toEqual([false, false, true, true]);
  });

  it("leaves unknown and disabled menu items unhandled and sends undo in a text field to the text", () => {
    const { commands, ran } = stubs(["edit.undo", "drawing.undo", "part.rebuild"], ["part.rebuild"]);
    const edits: boolean[] = [];
    const ctx = { commands, sheetShown: false, textFieldFocused: false, textEdit: (redo: boolean) => edits.push(redo) };
    const d = new CommandDispatcher(() => 0);
    expect([d.menu("website", ctx), d.menu("rebuild", ctx), d.menu("undo", { ...ctx, sheetShown: true }), d.menu("redo", { ...ctx, textFieldFocused: true })]).toEqual([false, false, true, true]);
    d.menu("undo", { ...ctx, sheetShown: true, textFieldFocused: true });
    expect([ran, edits]).toEqual([["drawing.undo"], [true, false]]);
  });
});

describe("menu items", () => {
  it.each([
    ["connect_claude", false, "ai.connect"],
    ["claude_help", false, "ai.connect"],
    ["save_as", true, "drawing.saveAs"],
    ["export_step", true, "part.export.step"],
    ["drawing.view.front", false, "drawing.view.front"],
    ["check_updates", false, null],
    ["clear_recent", false, null],
  ])("%s (sheet %s) runs %s", (item, sheet, id) => {
    expect(menuItemCommand(item, sheet)).toBe(id);
  });

  it("gives every item but quit an accelerator a menu can show", () => {
    const acc = menuAccelerators(buildKeymap({ preset: "classic", overrides: { "view.fit": ["Mod+F"] } }, false));
    expect(acc.save).toBe("CmdOrCtrl+S");
    expect(acc.fit_all).toBe("CmdOrCtrl+F");
    expect(acc.toggle_full_screen).toBe("F11");
    expect(acc.view_magnifier).toBeNull();
    expect("quit" in acc).toBe(false);
  });
});

describe("decorated catalogue", () => {
  const keymap = buildKeymap({ preset: "classic", overrides: { "view.fit": ["Shift+F"] } }, false);
  const base = buildCommands(withModels([part()], { lastRepeatable: { id: "x", title: "X" } }));
  const decorate = (sheetShown: boolean, versionBlocked: boolean, remember: (c: Command) => void = () => undefined) =>
    commandMap(decorateCommands(base, { sheetShown, versionBlocked, keymap, remember }));
  const reason = (m: Map<string, Command>, id: string) => (m.get(id)!.disabled ? m.get(id)!.disabledReason : "enabled");

  it.each([
    ["view.front", kSheetReason, kBlockedReason],
    ["view.fullScreen", "enabled", kBlockedReason],
    ["edit.repeat", kSheetReason, kBlockedReason],
    ["part.export.stl", "enabled", "enabled"],
    ["file.close", "enabled", "enabled"],
    ["help.about", "enabled", "enabled"],
    ["part.new", "enabled", kBlockedReason],
  ])("%s on a sheet: %s; in a blocked version: %s", (id, sheet, blocked) => {
    expect(reason(decorate(true, false), id)).toBe(sheet);
    expect(reason(decorate(false, true), id)).toBe(blocked);
  });

  it("shows the keymap's first key and remembers repeatable commands when they run", () => {
    const remembered: string[] = [];
    const m = decorate(false, false, (c) => remembered.push(c.id));
    expect(m.get("view.fit")!.shortcut).toBe("Shift+F");
    expect(m.get("view.capture")!.shortcut).toBeUndefined();
    m.get("inspect.mass")!.run();
    m.get("view.fit")!.run();
    expect(remembered).toEqual(["inspect.mass"]);
  });
});

describe("key texts on screen", () => {
  it.each([
    ["Mod+Shift+S", true, "⇧⌘S"],
    ["Mod+Shift+S", false, "Ctrl+Shift+S"],
    ["Alt+ArrowLeft", false, "Alt+←"],
    ["Delete", true, "⌦"],
    ["F11", false, "F11"],
    ["Mod+/", false, "Ctrl+/"],
    ["Win+pageup", false, "Win+Pageup"],
  ])("%s (mac %s) reads %s", (spec, mac, text) => {
    expect(displaySpec(spec, mac)).toBe(text);
  });

  it.each([
    [{ preset: "classic", overrides: {} }, false, "Ctrl+Z"],
    [{ preset: "classic", overrides: {} }, true, "⌘Z"],
    [{ preset: "single-key", overrides: { "edit.undo": ["Alt+Backspace", "Mod+Z"] } }, false, "Alt+Backspace"],
    [{ preset: "classic", overrides: { "edit.undo": [] } }, false, null],
  ])("reads the user's undo shortcut under %j (mac %s) as %s", (pref, mac, text) => {
    expect(shortcutLabel(pref, "edit.undo", mac)).toBe(text);
  });

  it("reads the shortcut under the preferences as they are now, when the same record is changed in place", () => {
    const pref: { preset: string; overrides: Record<string, string[]> } = { preset: "classic", overrides: {} };
    const steps: Array<[() => void, boolean, string | null]> = [
      [() => undefined, false, "Ctrl+Z"],
      [() => void (pref.overrides["edit.undo"] = ["Alt+Backspace"]), false, "Alt+Backspace"],
      [() => undefined, true, "⌥⌫"],
      [() => void (pref.overrides["edit.undo"] = []), true, null],
      [() => void delete pref.overrides["edit.undo"], false, "Ctrl+Z"],
      [() => void (pref.preset = "single-key"), false, "Ctrl+Z"],
    ];
    for (const [change, mac, text] of steps) {
      change();
      expect(shortcutLabel(pref, "edit.undo", mac)).toBe(text);
    }
    expect(shortcutLabel(pref, "part.feature.fillet", false)).toBe("F");
  });

  it("turns a captured chord back into a spec with Mod", () => {
    expect(chordToSpec("ctrl+shift+s", false)).toBe("Mod+Shift+S");
    expect(chordToSpec("ctrl+meta+arrowleft", true)).toBe("Ctrl+Mod+ArrowLeft");
  });
});

describe("focus facts", () => {
  const el = (tagName: string, attrs: Record<string, string> = {}, extra: Record<string, unknown> = {}, inside: string[] = []) => ({
    tagName,
    getAttribute: (n: string) => attrs[n] ?? null,
    closest: (sel: string) => (inside.some((s) => sel.includes(s)) ? {} : null),
    ...extra,
  });
  it.each([
    [el("INPUT", {}, { type: "text" }), { textField: true, inWidget: true }],
    [el("INPUT", {}, { type: "checkbox" }), { textField: false, inWidget: true }],
    [el("INPUT", {}, { type: "text", readOnly: true }), { textField: false }],
    [el("DIV", {}, { isContentEditable: true }), { textField: true, inWidget: false }],
    [el("BUTTON", {}, {}, ['aria-modal="true"']), { inModal: true, activatable: true }],
    [el("DIV", { role: "switch" }, {}, ['role="tree"']), { activatable: true, inWidget: true }],
  ])("%#", (element, facts) => {
    expect(focusInfoOf(element, null, false)).toMatchObject(facts);
  });
});

describe("palette list", () => {
  const run = () => undefined;
  const catalogue: Command[] = [
    { id: "a", title: "Open…", group: "File", run },
    { id: "b", title: "Extrude", group: "Model", run, disabled: true },
    { id: "c", title: "Rotate left", group: "View", hidden: true, run },
    { id: "d", title: "Next model", group: "Window", run },
  ];
  it("groups the unfiltered list and ranks a query", () => {
    expect(paletteList(catalogue, "").rows.map((r) => (r.kind === "heading" ? `#${r.group}` : r.command.id))).toEqual(["#File", "a", "#Model", "b", "#Window", "d"]);
    const ranked = paletteList(catalogue, "ext");
    expect([ranked.commands.map((c) => c.id), ranked.footer]).toEqual([["b", "d"], "2 commands"]);
    expect(paletteChoice(ranked, 0)).toBeNull();
    expect(paletteChoice(ranked, 1)?.id).toBe("d");
    expect(paletteList(catalogue, "zzz").empty).toBe("No commands match “zzz”.");
  });
});
