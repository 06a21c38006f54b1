import { describe, expect, it } from "vitest";
import { buildCommands, commandMap, type Command, type Situation } from "./catalogue";
import { assembly, drawing, imported, part, situation, withModels } from "./situation_fixture";

const catalogue = (s: Situation) => commandMap(buildCommands(s));
const get = (s: Situation, id: string): Command => {
  const c = catalogue(s).get(id);
  if (!c) throw new Error(`no ${id}`);
  return c;
};
const state = (c: Command | undefined) => (c ? (c.disabled ? c.disabledReason : "enabled") : "absent");

describe("command catalogue", () => {
  it("keeps the later of two commands with one id, in the place of the later", () => {
    const run = () => undefined;
    const map = commandMap([
      { id: "a", title: "first", group: "X", run },
      { id: "b", title: "b", group: "X", run },
      { id: "a", title: "second", group: "X", run },
    ]);
    expect([...map.values()].map((c) => c.title)).toEqual(["b", "second"]);
  });

  it.each([
    ["view.front", "Open a model first", "enabled"],
    ["display.shaded", "enabled", "enabled"],
    ["view.section", "Open a model first", "enabled"],
    ["part.save", "Create or open a part or assembly first", "enabled"],
    ["part.parameters", "Create or open a part first", "enabled"],
    ["edit.delete", "Select a feature or a body of a part first", "Select a feature or a body of a part first"],
    ["window.nextModel", "Open another model first", "Open another model first"],
    ["account.signOut", "Not signed in", "Not signed in"],
  ])("%s without a model: %s; with a part: %s", (id, empty, withPart) => {
    expect(state(catalogue(situation()).get(id))).toBe(empty);
    expect(state(catalogue(withModels([part()])).get(id))).toBe(withPart);
  });

  it.each([
    ["part.save", "Imported STEP files are view-only. Use Edit as Part to save as a .vtpt part"],
    ["part.parameters", "Needs an editable part: click Edit as Part"],
    ["edit.undo", "Needs an editable part: click Edit as Part"],
    ["part.export", "enabled"],
    ["part.convert", "enabled"],
    ["part.export.sketchDxf", "Create or open a part first"],
  ])("a view-only model: %s is %s", (id, expected) => {
    expect(state(catalogue(withModels([imported()])).get(id))).toBe(expected);
  });

  it("with a drawing active and a part open behind it, says to switch to the part, not to make one", () => {
    const s = withModels([part(), drawing()], { activeModelId: drawing().modelId });
    expect(state(get(s, "part.feature.extrude"))).toBe("Switch to a part first: the active document is a drawing");
    expect(state(get(s, "edit.undo"))).toBe("Switch to a part or assembly first: the active document is a drawing");
    expect(state(get(withModels([drawing()]), "part.feature.extrude"))).toBe("Create or open a part first");
  });

  it("names the active model in the close title and offers close-all only with several models", () => {
    expect(get(situation(), "file.close").title).toBe("Close model");
    const one = catalogue(withModels([part()]));
    expect(one.get("file.close")!.title).toBe("Close Bracket");
    expect(one.has("file.closeAll")).toBe(false);
    expect(catalogue(withModels([part(), assembly()])).has("file.closeAll")).toBe(true);
  });

  it("saves and undoes the active assembly as an assembly", () => {
    const s = withModels([assembly(), part()]);
    const save = get(s, "part.save");
    expect([save.title, save.hint]).toEqual(["Save assembly", "Save the active assembly (.vtasm)"]);
    expect(get(s, "part.saveAs").title).toBe("Save assembly as…");
    save.run();
    get(s, "edit.undo").run();
    expect(s.effects).toEqual([["save", assembly(), false], ["undo", assembly()]]);
  });

  it("undoes and redoes inside a sketch the sketch's own edits, never the part's history under it", () => {
    const ran: string[] = [];
    const sketchCommands = ["sketch.undo", "sketch.redo"].map((id): Command => ({ id, title: id, group: "Sketch", run: () => ran.push(id) }));
    const s = withModels([part()], { sketching: { featureId: null }, sketchCommands });
    get(s, "edit.undo").run();
    get(s, "edit.redo").run();
    expect([ran, s.effects]).toEqual([["sketch.undo", "sketch.redo"], []]);
    const outside = withModels([part()], { sketchCommands });
    get(outside, "edit.undo").run();
    expect([ran.length, outside.effects]).toEqual([2, [["undo", part()]]]);
  });

  it("lists the first eight recent files with their folder as hint", () => {
    const recent = Array.from({ length: 10 }, (_, i) => ({ path: `/home/u/cad/f${i}.vtpt`, name: `f${i}.vtpt` }));
    const s = situation({ recent });
    const ids = buildCommands(s).filter((c) => c.id.startsWith("file.recent:"));
    expect(ids).toHaveLength(8);
    expect([ids[0]!.title, ids[0]!.hint]).toEqual(["Open recent: f0.vtpt", "/home/u/cad"]);
    ids[7]!.run();
    expect(s.effects).toEqual([["open", "/home/u/cad/f7.vtpt"]]);
    expect(state(catalogue(situation({ recent, opening: true })).get(ids[0]!.id))).toBe("Not ready yet");
  });

  it("says beside a recent file that does not open from the list why, and offers it disabled", () => {
    const recent = [{ path: "/home/u/cad/rig.vtasm", name: "rig.vtasm", blocked: "Opened by an assistant" }];
    const entry = catalogue(situation({ recent })).get("file.recent:/home/u/cad/rig.vtasm")!;
    expect([entry.hint, entry.disabled, entry.disabledReason]).toEqual(["/home/u/cad · Opened by an assistant", true, "Opened by an assistant"]);
  });

  it("opens the surface tool with the zebra and curvature modes", () => {
    const s = withModels([part()], { displayMode: "zebra" });
    expect(get(s, "display.zebra").checked).toBe(true);
    get(s, "display.curvature").run();
    get(s, "display.wireframe").run();
    expect(s.effects).toEqual([["display", "curvature"], ["tool", "surface"], ["display", "wireframe"]]);
  });

  it("cycles the active model with wrapping and says which is active", () => {
    const s = withModels([part(), assembly(), drawing()]);
    get(s, "window.previousModel").run();
    expect(s.effects).toEqual([["activate", "d1"], ["status", "Active: Sheet"]]);
  });

  it.each([
    ["any", "face", "select.toggleFilter", "Turn selection filter back on", "face"],
    ["any", "edge", "select.toggleFilter", "Turn selection filter back on", "edge"],
    ["vertex", "vertex", "select.toggleFilter", "Clear selection filter", "any"],
    ["edge", "edge", "select.toggleEdges", "Filter edges", "any"],
    ["edge", "edge", "select.toggleFaces", "Filter faces", "face"],
  ] as const)("filter %s (last %s): %s reads %j and sets %s", (filter, last, id, title, next) => {
    const s = withModels([part()], { selectionFilter: filter, lastFilter: last });
    const c = get(s, id);
    expect(c.title).toBe(title);
    c.run();
    expect(s.effects).toEqual([["filter", next]]);
  });

  it.each([
    [{ pointerMenu: true, magnifier: true, navTool: "pan" as const, commandOpen: true }, [["closePointerMenu"]]],
    [{ magnifier: true, navTool: "pan" as const, commandOpen: true }, [["closeMagnifier"]]],
    [{ navTool: "roll" as const, commandOpen: true }, [["navTool", "roll"]]],
    [{ commandOpen: true, movingComponents: true }, [["cancelCommand"]]],
    [{ movingComponents: true }, [["clearSelection"], ["endMoving"]]],
  ])("escape closes the first open thing of %j", (patch, effects) => {
    const s = withModels([part()], patch);
    get(s, "app.escape").run();
    expect(s.effects).toEqual(effects);
  });

  it("repeats the remembered command or confirms the open one", () => {
    expect(state(get(situation(), "edit.repeat"))).toBe("Nothing to repeat yet");
    const remembered = withModels([part()], { lastRepeatable: { id: "part.feature.extrude", title: "Extrude" } });
    expect(get(remembered, "edit.repeat").title).toBe("Repeat Extrude");
    const open = withModels([part()], { lastRepeatable: { id: "x", title: "X" }, commandOpen: true, confirmOnEnter: true });
    const c = get(open, "edit.repeat");
    c.run();
    expect([c.title, open.effects]).toEqual(["OK (confirm the open command)", [["confirm"]]]);
  });

  it("tells when there is no previous view or nothing under the pointer", () => {
    const s = withModels([part()], {}, (e) => (e[0] === "previousView" || e[0] === "selectOther" ? false : undefined));
    get(s, "view.previous").run();
    get(s, "select.other").run();
    expect(s.effects.filter((e) => e[0] === "toast").map((e) => e[1])).toEqual([
      { kind: "info", title: "No previous view", timeoutMs: 2500 },
      { kind: "info", title: "Nothing under the pointer", message: "Point at the model and try again (or right-click ▸ Select Other).", timeoutMs: 3000 },
    ]);
  });

  it.each([
    [() => Promise.resolve(), { kind: "info", title: "Signed out" }],
    [() => Promise.reject(new Error("offline")), { kind: "error", title: "Could not sign out", message: "offline" }],
  ])("signing out reports its outcome", async (signOut, toast) => {
    const s = situation({ signedIn: true }, (e) => (e[0] === "signOut" ? signOut() : undefined));
    get(s, "account.signOut").run();
    await new Promise((r) => setTimeout(r, 0));
    expect(s.effects).toEqual([["signOut"], ["toast", toast]]);
  });

  it("leaves the account commands out of a build without an account service", () => {
    expect(catalogue(situation({ accountConfigured: false })).has("account.signIn")).toBe(false);
    expect(catalogue(situation({ accountConfigured: true })).has("account.signOut")).toBe(true);
  });

  it("uses the arrow step in rotation titles and turns left and up positive", () => {
    const s = withModels([part()], { arrowStepDeg: 5 });
    const left = get(s, "view.rotateLeft");
    expect([left.title, left.hidden]).toEqual(["Rotate left 5°", true]);
    left.run();
    get(s, "view.rotateDown90").run();
    get(s, "view.panUp").run();
    expect(s.effects).toEqual([["turn", 5, 0, 0], ["turn", 0, -90, 0], ["pan", 0, -0.1]]);
  });

  it("exports the sketch being edited, else the selected sketch feature", () => {
    const selected = withModels([part()], { selectedFeature: { id: "s2", kind: "sketch" } });
    get(selected, "part.export.sketchDxf").run();
    expect(selected.effects).toEqual([["exportSketchDxf", "p1", "s2"]]);
    const editing = withModels([part()], { sketching: { featureId: "s9" }, selectedFeature: { id: "s2", kind: "sketch" } });
    get(editing, "part.export.sketchDxf").run();
    expect(editing.effects).toEqual([["exportSketchDxf", "p1", "s9"]]);
    expect(state(get(withModels([part()], { selectedFeature: { id: "e1", kind: "extrude" } }), "part.export.sketchDxf"))).toBe("Select a sketch in the history first");
  });

  it("orders the catalogue and keeps sketch commands out of sight outside a sketch", () => {
    const run = () => undefined;
    const sketchCommands = [{ id: "sketch.tool.line", title: "Sketch: Line", group: "Sketch", run }];
    const assemblyCommands = [{ id: "asm.new", title: "New Assembly", group: "Assembly", run }];
    const ids = buildCommands(situation({ sketchCommands, assemblyCommands })).map((c) => c.id);
    expect(ids.indexOf("part.feature.linear_pattern")).toBeLessThan(ids.indexOf("asm.new"));
    expect(ids.indexOf("asm.new")).toBeLessThan(ids.indexOf("file.open"));
    expect(ids.at(-1)).toBe("sketch.tool.line");
    expect(state(get(situation({ sketchCommands }), "sketch.tool.line"))).toBe("Only while sketching");
    expect(get(situation({ sketchCommands }), "sketch.tool.line").hidden).toBe(true);
    expect(state(get(situation({ sketchCommands, sketching: { featureId: null } }), "sketch.tool.line"))).toBe("enabled");
    expect(catalogue(situation({ assemblyCommands, supports: { ...situation().supports, assemblies: false } })).has("asm.new")).toBe(false);
  });
});
