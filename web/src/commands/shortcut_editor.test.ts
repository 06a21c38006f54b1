import { describe, expect, it } from "vitest";
import type { Command } from "./catalogue";
import { buildKeymap } from "./keymap";
import { addKey, conflictLines, editorNote, editorRows, keepBothKey, reassignKey, removeKey, resetAll, resetLabels, shortcutSheet, type KeymapPref } from "./shortcut_editor";

const titles: Record<string, string> = { "inspect.measure": "Measure", "view.iso": "Isometric view", "sketch.tool.dimension": "Sketch: Dimension", "sketch.tool.line": "Sketch: Line", "view.fit": "Zoom to fit" };
const titleOf = (id: string) => titles[id] ?? id;
const classic: KeymapPref = { preset: "classic", overrides: {} };
const km = (pref: KeymapPref, mac = false) => buildKeymap(pref, mac);

describe("shortcut editor", () => {
  it.each([
    ["Alt+F4", false, "Alt+F4 is reserved by the system and cannot be used."],
    ["Mod+Q", true, "⌘Q is reserved by the system and cannot be used."],
  ])("refuses %s (mac %s) and changes nothing", (spec, mac, message) => {
    expect(addKey(classic, km(classic, mac), "view.iso", spec, mac, titleOf)).toEqual({ kind: "reserved", message });
  });

  it("offers to reassign a key another command uses, or to keep both", () => {
    const outcome = addKey(classic, km(classic), "view.iso", "M", false, titleOf);
    expect(outcome).toEqual({ kind: "conflict", others: ["inspect.measure"], message: "M is already used by “Measure”.", reassignLabel: "Reassign to “Isometric view”" });
    const reassigned = reassignKey(classic, km(classic), "view.iso", "M", false);
    expect(reassigned.overrides).toEqual({ "inspect.measure": [], "view.iso": ["Mod+7", "M"] });
    expect(km(reassigned).lookup("m", false)).toEqual(["view.iso"]);
    expect(keepBothKey(classic, km(classic), "view.iso", "M", false).overrides).toEqual({ "view.iso": ["Mod+7", "M"] });
  });

  it("counts only overlapping contexts as users of a chord", () => {
    const outcome = addKey(classic, km(classic), "sketch.tool.line", "D", false, titleOf);
    expect(outcome.kind === "conflict" && outcome.others).toEqual(["sketch.tool.dimension"]);
    const free = addKey(classic, km(classic), "sketch.tool.line", "Shift+L", false, titleOf);
    expect(free).toEqual({ kind: "added", pref: { preset: "classic", overrides: { "sketch.tool.line": ["L", "Shift+L"] } } });
  });

  it("adds a chord once, removes keys, and resets to the preset", () => {
    const again = addKey(classic, km(classic), "view.iso", "ctrl+7", false, titleOf);
    expect(again.kind === "added" && again.pref.overrides["view.iso"]).toEqual(["ctrl+7"]);
    const none = removeKey(classic, km(classic), "view.fit", "F");
    expect(km(none).lookup("f", false)).toEqual([]);
    expect(km(resetAll(none)).lookup("f", false)).toEqual(["view.fit"]);
    expect(resetLabels(none, "view.fit", "Zoom to fit", false)).toEqual({ label: "Reset Zoom to fit to F", tip: "Reset to preset (F)" });
    expect(resetLabels(none, "view.capture", "Capture image…", false)).toEqual({ label: "Reset Capture image… to no keys", tip: "Reset to preset (none)" });
  });

  it("lists each command once by group and title and finds shown keys", () => {
    const run = () => undefined;
    const commands: Command[] = [
      { id: "view.iso", title: "Isometric view", group: "View", run },
      { id: "file.open", title: "Open…", group: "File", run },
      { id: "file.recent:/a", title: "Open recent: a", group: "File", run },
      { id: "nav.classic", title: "Mouse navigation: Classic", group: "Settings", run },
      { id: "view.rotateLeft", title: "Rotate left 15°", group: "View", hidden: true, run },
      { id: "view.fit", title: "Zoom to fit", group: "View", run },
      { id: "view.iso", title: "Isometric view", group: "View", run },
    ];
    const pref: KeymapPref = { preset: "classic", overrides: { "view.fit": [] } };
    const rows = editorRows(commands, km(pref), pref, "", false);
    expect(rows.map((r) => [r.command.id, r.specs, r.overridden])).toEqual([
      ["file.open", ["Mod+O"], false],
      ["view.iso", ["Mod+7"], false],
      ["view.fit", [], true],
    ]);
    expect(editorRows(commands, km(pref), pref, "ctrl+7", false).map((r) => r.command.id)).toEqual(["view.iso"]);
  });

  it("describes the conflicts left and the platform's note", () => {
    const pref: KeymapPref = { preset: "classic", overrides: { "view.iso": ["M"] } };
    expect(conflictLines(km(pref), titleOf, false)).toEqual([{ text: "M runs the first enabled of: Measure, Isometric view", ids: ["inspect.measure", "view.iso"] }]);
    expect(editorNote(false)).toBe("Click + and press the new keys (Esc cancels). Sketch keys only work while sketching. System shortcuts cannot be assigned.");
    expect(editorNote(true)).toBe("On macOS, Windows “Ctrl” shortcuts use ⌘. Click + and press the new keys (Esc cancels). Sketch keys only work while sketching. System shortcuts (⌘Q, ⌘H, ⌘M, ⌃ arrows …) cannot be assigned.");
  });
});

describe("shortcut reference", () => {
  it("groups commands with keys in reading order, other groups last by name", () => {
    const run = () => undefined;
    const commands: Command[] = [
      { id: "file.open", title: "Open…", group: "File", run },
      { id: "asm.new", title: "New Assembly", group: "Assembly", run },
      { id: "sketch.tool.line", title: "Sketch: Line", group: "Sketch", run },
      { id: "view.rotateLeft", title: "Rotate left 15°", group: "View", hidden: true, run },
      { id: "view.capture", title: "Capture image…", group: "View", run },
    ];
    const sheet = shortcutSheet(commands, km(classic), "", false);
    expect(sheet.groups.map((g) => [g.heading, g.rows.map((r) => `${r.title}=${r.keys.join("/")}`)])).toEqual([
      ["View", ["Rotate left 15°=←"]],
      ["Sketch (while sketching)", ["Sketch: Line=L"]],
      ["File", ["Open…=Ctrl+O"]],
      ["Assembly", ["New Assembly=Ctrl+Shift+N"]],
    ]);
    expect(shortcutSheet(commands, km(classic), "zzz", false).empty).toBe("No shortcuts match “zzz”.");
  });
});
