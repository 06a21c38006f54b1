import { describe, expect, it } from "vitest";
import { acceleratorText, buildKeymap, keymapConflicts, rankCommands, specToChord } from "./keymap";

describe("key texts", () => {
  it.each([
    ["Mod+Shift+S", false, "ctrl+shift+s"],
    ["Mod+Shift+S", true, "shift+meta+s"],
    ["shift+CTRL+z", false, "ctrl+shift+z"],
    ["Opt+Left", true, "alt+arrowleft"],
    ["Esc", false, "escape"],
    ["Hyper+K", false, ""],
    ["Win+L", false, "meta+l"],
  ])("%s (mac %s) → %j", (spec, mac, chord) => {
    expect(specToChord(spec, mac)).toBe(chord);
  });
});

describe("keymaps", () => {
  const classic = buildKeymap({ preset: "classic", overrides: {} }, false);
  const single = buildKeymap({ preset: "single-key", overrides: {} }, false);

  it("gives F to the fit in the classic preset and to fillet with single keys", () => {
    expect(classic.lookup("f", false)).toEqual(["view.fit"]);
    expect(single.lookup("f", false)).toEqual(["part.feature.fillet"]);
  });

  it("puts sketch keys first while sketching and keeps them out otherwise", () => {
    expect(classic.lookup("d", true)).toEqual(["sketch.tool.dimension"]);
    expect(classic.lookup("d", false)).toEqual(["drawing.dimension", "confirm.toPointer"]);
    expect(classic.lookup("escape", true)).toEqual(["sketch.escape", "app.escape"]);
  });

  it("binds redo by platform", () => {
    expect(classic.lookup("ctrl+y", false)).toEqual(["edit.redo", "drawing.redo"]);
    const mac = buildKeymap({ preset: "classic", overrides: {} }, true);
    expect(mac.lookup("ctrl+y", false)).toEqual([]);
    expect(mac.lookup("shift+meta+z", false)).toEqual(["edit.redo", "drawing.redo"]);
  });

  it("lets an override replace a command's keys, user bindings first, and drops reserved ones", () => {
    const k = buildKeymap({ preset: "classic", overrides: { "view.fit": [], "view.iso": ["F", "Alt+F4"] } }, false);
    expect(k.specsFor("view.fit")).toEqual([]);
    expect(k.lookup("f", false)).toEqual(["view.iso"]);
    expect(k.specsFor("view.iso")).toEqual(["F"]);
    expect(classic.primary("help.shortcuts")).toBe("Mod+/");
  });

  it("reports real conflicts only", () => {
    expect(keymapConflicts(classic.bindings)).toEqual([]);
    const clash = buildKeymap({ preset: "classic", overrides: { "view.iso": ["M"], "sketch.tool.line": ["F"] } }, false);
    expect(keymapConflicts(clash.bindings)).toEqual([{ chord: "m", ids: ["inspect.measure", "view.iso"] }]);
  });

  it("writes menu accelerators only for keys a menu can show", () => {
    expect(acceleratorText(["Mod+Shift+S"])).toBe("CmdOrCtrl+Shift+S");
    expect(acceleratorText(["F", "F11"])).toBe("F11");
    expect(acceleratorText(["Mod+ArrowLeft"])).toBeNull();
    expect(acceleratorText(["Mod+="])).toBe("CmdOrCtrl+Equal");
    expect(acceleratorText(["Ctrl+Tab"])).toBeNull();
    expect(acceleratorText(["Mod+Tab"])).toBe("CmdOrCtrl+Tab");
  });
});

describe("palette search", () => {
  it("ranks a word-start substring above scattered letters", () => {
    const commands = [
      { id: "a", title: "Next model", group: "Window" },
      { id: "b", title: "Extrude", group: "Part" },
      { id: "c", title: "Text", group: "Sketch" },
      { id: "d", title: "Fillet", group: "Part" },
    ];
    expect(rankCommands("ext", commands).map((c) => c.id)).toEqual(["b", "a", "c"]);
    expect(rankCommands("", commands).map((c) => c.id)).toEqual(["a", "b", "c", "d"]);
  });
});
