import { describe, expect, it, vi } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import type { ModelSummary } from "../bridge/model_source";
import { assemblyCommands, type AssemblyCommandActions } from "../assembly/commands";
import { buildCommands, commandMap, type Command } from "../commands/catalogue";
import { CommandDispatcher, decorateCommands, type FocusInfo, type KeyPress } from "../commands/dispatch";
import { buildKeymap } from "../commands/keymap";
import { paletteList } from "../commands/palette";
import { createChromeStore } from "../chrome/chrome_store";
import { ConfirmRegistry } from "../overlay/confirm_corner";
import { featureConfirmTarget, type FeatureFormLike } from "../overlay/confirm_target";
import { ribbonGroups } from "../chrome/ribbon";
import { kAddableKinds } from "../part/catalogue";
import { createUiStore } from "../store/ui_store";
import { situationOf, type CommandCenterDeps, type CommandViewport } from "./command_center";
import {
  assemblyPanelOf, CommandWiring, confirmDeps, featureKindInfos, followToolConditions, panelSetter, partToolOf,
  sketchEditorOf, sketchNormalOf, type SketchControllerLike, type SketchStoreLike,
} from "./command_wiring";

const part: ModelSummary = { modelId: "p1", name: "Bracket", kind: "part", bodies: [] };
const asm: ModelSummary = { modelId: "a1", name: "Robot", kind: "assembly", bodies: [] };

/** A sketch controller that records what it was asked and lets a test move its tool. */
function fakeSketch(normal: [number, number, number] | null = [0, 1, 0]) {
  const calls: string[] = [];
  const listeners = new Set<() => void>();
  let state = { tool: { tool: "select" }, frame: normal ? { normal } : null, other: 0 };
  const controller: SketchControllerLike = {
    getState: () => state,
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    setTool: (t: never) => void calls.push(`tool ${t}`),
    finishSpline: async () => void calls.push("finish"),
    enter: async () => void calls.push("enter"),
    toggleConstruction: async () => void calls.push("construction"),
    undo: async () => void calls.push("undo"),
    redo: async () => void calls.push("redo"),
    deleteSelection: async () => void calls.push("delete"),
    escape: async () => void calls.push("escape"),
  };
  const outer = new Set<() => void>();
  let held: ReturnType<SketchStoreLike["getState"]> = { controller: null };
  const store: SketchStoreLike = { getState: () => held, subscribe: (l) => (outer.add(l), () => outer.delete(l)) };
  return {
    calls,
    store,
    open: () => {
      held = { controller, commit: () => calls.push("commit"), cancel: () => calls.push("cancel") };
      outer.forEach((l) => l());
    },
    close: () => {
      held = { controller: null };
      outer.forEach((l) => l());
    },
    change: (patch: Partial<typeof state>) => {
      state = { ...state, ...patch };
      listeners.forEach((l) => l());
    },
  };
}

function setup(models: ModelSummary[] = [], extra: Partial<CommandCenterDeps> = {}) {
  const store = createUiStore();
  for (const m of models) store.getState().addModel(m);
  const chrome = createChromeStore();
  const viewportCalls: string[] = [];
  const viewport = new Proxy({} as CommandViewport, {
    get: (_t, name: string) => (...args: unknown[]) => {
      viewportCalls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(",")})`);
      return name === "viewDirection" ? [0, 0, -1] : undefined;
    },
  });
  const wiring = new CommandWiring();
  const deps: CommandCenterDeps = {
    store, chrome, host: new FakeHost(), log: () => undefined, viewport: () => viewport,
    open: async () => undefined, opening: () => false, recent: () => [], shell: {} as CommandCenterDeps["shell"], files: null,
    source: { undo: async () => 0, redo: async () => 0, rebuildPart: async () => 0, applyAssemblyOperations: async () => 0 },
    supports: { assemblies: true, drawings: true, modeling: true, importDxf: false, exportSketch: false, convert: false },
    featureKinds: featureKindInfos(),
    assemblyCommands: () => wiring.assemblyCommands(),
    drawingCommands: () => wiring.drawingCommands(),
    ...extra,
  };
  const keymap = buildKeymap({ preset: "classic", overrides: {} }, false);
  const catalogue = () => decorateCommands(buildCommands(situationOf(deps)), { sheetShown: false, versionBlocked: false, keymap, remember: () => undefined });
  const map = () => commandMap(catalogue());
  const noFocus: FocusInfo = { textField: false, inModal: false, canvas: false, pointerOverView: false, inWidget: false, activatable: false };
  const press = (key: string, code: string, mods: Partial<KeyPress> = {}) =>
    new CommandDispatcher(() => 0).key(
      { key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods },
      noFocus,
      { commands: map(), keymap, sketching: store.getState().sketchSession !== null, mac: false },
      () => undefined,
    );
  return { store, chrome, wiring, deps, catalogue, map, press, viewportCalls };
}

describe("feature commands", () => {
  it("offers every addable kind in menu order on the Model tab and in the palette, with the keymap's keys", () => {
    const t = setup([part]);
    const ids = t.catalogue().filter((c) => c.id.startsWith("part.feature.")).map((c) => c.id);
    expect(ids).toEqual(kAddableKinds.map((k) => `part.feature.${k}`));
    const map = t.map();
    expect([map.get("part.feature.extrude")?.shortcut, map.get("part.feature.hole")?.shortcut, map.get("part.feature.thread")?.shortcut]).toEqual(["E", "H", "Shift+H"]);
    const create = ribbonGroups("Model", map, { assemblies: true }).find((g) => g.caption === "Create")!;
    expect(create.items.map((i) => (i.kind === "button" ? `${i.label}:${i.command.disabled}` : i.menu))).toEqual([
      "Extrude:false", "Revolve:false", "Loft:false", "Boundary:false", "Sweep:false", "Hole:false", "Thread:false",
    ]);
    const found = paletteList(t.catalogue(), "pocket").commands[0]!;
    expect([found.id, found.hint]).toEqual(["part.feature.extrude", "Pull a sketch into a solid, or cut with it"]);
  });

  it.each([
    ["e", "KeyE", {}, "extrude"],
    ["h", "KeyH", {}, "hole"],
    ["H", "KeyH", { shiftKey: true }, "thread"],
  ])("the %s key opens the %s form on the active part", (key, code, mods, kind) => {
    const t = setup([part]);
    t.press(key, code, mods);
    expect(t.store.getState().featureEditor).toMatchObject({ modelId: "p1", type: kind });
  });

  it("opens no form while no part is active", () => {
    const t = setup([asm]);
    t.press("e", "KeyE");
    expect(t.store.getState().featureEditor).toBeNull();
    expect(t.map().get("part.feature.extrude")?.disabledReason).toBe("Create or open a part first");
  });
});

describe("assembly and drawing commands", () => {
  const actions = (log: string[]): AssemblyCommandActions => ({
    newAssembly: () => log.push("new"), openInsert: () => log.push("insert"), openMateEditor: () => log.push("mate"),
    toggleMove: () => log.push("move"), toggleFixed: () => log.push("fix"), rebuild: () => log.push("rebuild"), togglePanel: (p) => log.push(`panel ${p}`),
  });
  const ctx = { activeAssemblyId: "a1", viewportReady: true, opening: false, moveMode: false, panels: { bom: false, interference: false, explode: false }, selected: null };

  it("places the handed-in commands after the part commands, announces each change, and leaves them out when unsupported", () => {
    const t = setup([asm]);
    const log: string[] = [];
    const changed = vi.fn();
    t.wiring.subscribe(changed);
    t.wiring.setAssemblyCommands(assemblyCommands(ctx, actions(log)));
    const drawingNew: Command = { id: "drawing.new", title: "New Drawing…", group: "File", disabled: false, run: () => log.push("drawing") };
    t.wiring.setDrawingCommands([drawingNew]);
    expect(changed).toHaveBeenCalledTimes(2);
    const ids = t.catalogue().map((c) => c.id);
    expect(ids.indexOf("part.feature.resize_hole")).toBeLessThan(ids.indexOf("asm.new"));
    expect(ids.indexOf("asm.explode")).toBeLessThan(ids.indexOf("drawing.new"));
    expect(ids.indexOf("drawing.new")).toBeLessThan(ids.indexOf("file.open"));
    const map = t.map();
    map.get("asm.bom")!.run();
    map.get("drawing.new")!.run();
    expect(log).toEqual(["panel bom", "drawing"]);
    const groups = ribbonGroups("Assembly", map, { assemblies: true });
    expect(groups.find((g) => g.caption === "Evaluate")?.items.map((i) => (i.kind === "button" ? i.label : i.menu))).toEqual(["Interference", "BOM", "Mass"]);

    const without = setup([asm], { supports: { ...t.deps.supports, assemblies: false, drawings: false } });
    without.wiring.setAssemblyCommands(assemblyCommands(ctx, actions(log)));
    expect(without.catalogue().some((c) => c.id.startsWith("asm.") || c.id.startsWith("drawing."))).toBe(false);
  });

  it("reports moving components to the catalogue, and Escape ends them", () => {
    let moving = true;
    const t = setup([asm], { movingComponents: () => moving, hooks: { endMoving: () => void (moving = false) } });
    t.map().get("app.escape")!.run();
    expect(moving).toBe(false);
  });
});

describe("one tool panel", () => {
  it("opens one panel at a time; a panel's late close leaves the panel that replaced it", () => {
    const chrome = createChromeStore();
    const setPart = panelSetter(chrome, partToolOf);
    const setAssembly = panelSetter(chrome, assemblyPanelOf);
    setPart("parameters");
    setAssembly("bom");
    expect(chrome.getState().tool).toBe("bom");
    setPart(null);
    expect(chrome.getState().tool).toBe("bom");
    setAssembly(null);
    expect(chrome.getState().tool).toBeNull();
  });

  it("runs the inspect and part commands through the same place", () => {
    const t = setup([part]);
    t.map().get("part.parameters")!.run();
    expect(partToolOf(t.chrome.getState().tool)).toBe("parameters");
    t.map().get("inspect.measure")!.run();
    expect([t.chrome.getState().tool, partToolOf(t.chrome.getState().tool)]).toEqual(["measure", null]);
    expect(t.map().get("inspect.measure")!.checked).toBe(true);
    t.map().get("display.zebra")!.run();
    expect(t.chrome.getState().tool).toBe("surface");
  });

  it.each([
    ["parameters", "assembly becomes active", (s: ReturnType<typeof createUiStore>) => s.getState().setActiveModel("a1"), null],
    ["bom", "part becomes active", (s: ReturnType<typeof createUiStore>) => s.getState().setActiveModel("p1"), null],
    ["measure", "assembly becomes active", (s: ReturnType<typeof createUiStore>) => s.getState().setActiveModel("a1"), "measure"],
    ["measure", "every model closes", (s: ReturnType<typeof createUiStore>) => (s.getState().removeModel("p1"), s.getState().removeModel("a1")), null],
    ["reference", "a sketch opens", (s: ReturnType<typeof createUiStore>) => s.getState().openSketch({ modelId: "p1" }), null],
  ])("the %s panel after the %s", (tool, _when, change, expected) => {
    const store = createUiStore();
    store.getState().addModel(asm);
    store.getState().addModel(part);
    store.getState().setActiveModel(tool === "bom" ? "a1" : "p1");
    const chrome = createChromeStore();
    chrome.getState().set({ tool });
    const stop = followToolConditions(store, chrome);
    expect(chrome.getState().tool).toBe(tool);
    change(store);
    expect(chrome.getState().tool).toBe(expected);
    stop();
  });
});

describe("reference-image placement and its tool panel", () => {
  function placing() {
    const store = createUiStore();
    store.getState().addModel(part);
    const chrome = createChromeStore();
    chrome.getState().set({ tool: "measure" });
    const stop = followToolConditions(store, chrome);
    const place = () => store.getState().setReferenceEdit({ modelId: "p1", referenceId: "r1", mode: "move", points: [] });
    return { store, chrome, stop, place };
  }

  it("a started placement opens the reference panel in place of the open one", () => {
    const t = placing();
    t.place();
    expect(t.chrome.getState().tool).toBe("reference");
  });

  it.each([
    ["choosing another tool", (t: ReturnType<typeof placing>) => t.chrome.getState().set({ tool: "mass" }), "mass"],
    ["opening a sketch", (t: ReturnType<typeof placing>) => t.store.getState().openSketch({ modelId: "p1" }), null],
  ])("%s ends the placement", (_what, change, tool) => {
    const t = placing();
    t.place();
    change(t);
    expect([t.chrome.getState().tool, t.store.getState().referenceEdit]).toEqual([tool, null]);
  });

  it("the placement's own end closes the reference panel", () => {
    const t = placing();
    t.place();
    t.store.getState().setReferenceEdit(null);
    expect(t.chrome.getState().tool).toBeNull();
  });
});

describe("sketch editor in the catalogue", () => {
  it("runs the tools and actions on the open sketch, and nothing once it closed", () => {
    const sketch = fakeSketch();
    const t = setup([part], { sketchEditor: sketchEditorOf(sketch.store), sketchNormal: () => sketchNormalOf(sketch.store) });
    t.store.getState().openSketch({ modelId: "p1" });
    sketch.open();
    expect(t.map().get("sketch.tool.select")!.checked).toBe(true);
    // Enter (sketch.finish) goes to the tool: it finishes a spline or offsets to both sides; Mod+Enter commits.
    for (const id of ["sketch.tool.line", "sketch.finish", "sketch.construction", "sketch.delete", "sketch.escape", "sketch.commit", "sketch.cancel"]) t.map().get(id)!.run();
    expect(sketch.calls).toEqual(["tool line", "enter", "construction", "delete", "escape", "commit", "cancel"]);
    sketch.change({ tool: { tool: "circle" } });
    expect(t.map().get("sketch.tool.circle")!.checked).toBe(true);
    sketch.close();
    t.map().get("sketch.tool.line")!.run();
    expect(sketch.calls).toHaveLength(7);
  });

  it("Normal to without a selection looks at the sketch plane", () => {
    const sketch = fakeSketch([0, 1, 0]);
    const t = setup([part], { sketchNormal: () => sketchNormalOf(sketch.store) });
    sketch.open();
    t.map().get("view.normalTo")!.run();
    expect(t.viewportCalls.at(-1)).toBe("normalTo([0,1,0])");
  });

  it("announces a change of sketch or tool, not every change of the sketch's state", () => {
    const sketch = fakeSketch();
    const wiring = new CommandWiring();
    const changed = vi.fn();
    wiring.subscribe(changed);
    const stop = wiring.followSketch(sketch.store);
    changed.mockClear();
    sketch.open();
    sketch.change({ other: 1 });
    sketch.change({ other: 2 });
    sketch.change({ tool: { tool: "line" } });
    expect(changed).toHaveBeenCalledTimes(2);
    stop();
    sketch.change({ tool: { tool: "rect" } });
    expect(changed).toHaveBeenCalledTimes(2);
  });
});

describe("confirmation of the open form", () => {
  function form(blocked = false) {
    const calls: string[] = [];
    const f: FeatureFormLike & { blocked: boolean; committing: boolean } = {
      blocked,
      committing: false,
      commit: async () => (calls.push("commit"), true),
      close: async () => void calls.push("close"),
    };
    return { f, calls };
  }

  it("Enter commits the registered form and Escape cancels it through its own close", () => {
    const registry = new ConfirmRegistry();
    const { f, calls } = form();
    const confirm = confirmDeps(registry);
    const t = setup([part], { ...confirm });
    t.store.getState().openFeatureEditor({ modelId: "p1", type: "extrude" });
    const unregister = registry.registerConfirm(featureConfirmTarget(f, "New Extrude"));
    expect(t.map().get("edit.repeat")!.title).toBe("OK (confirm the open command)");
    t.press("Enter", "Enter");
    t.map().get("app.escape")!.run();
    expect(calls).toEqual(["commit", "close"]);
    unregister();
    expect(t.map().get("confirm.toPointer")!.disabledReason).toBe("No command is open");
  });

  it("OK does nothing while the form is blocked or already committing, and shows it busy", () => {
    const { f, calls } = form(true);
    const target = featureConfirmTarget(f, "New Fillet");
    expect(target.busy).toBe(true);
    target.ok();
    f.blocked = false;
    f.committing = true;
    target.ok();
    expect(calls).toEqual([]);
    f.committing = false;
    expect(target.busy).toBe(false);
    target.ok();
    expect(calls).toEqual(["commit"]);
  });

  it("shows a change of the form's state again without moving the corner back", () => {
    const registry = new ConfirmRegistry();
    const shown = vi.fn();
    registry.subscribe(shown);
    registry.registerConfirm(featureConfirmTarget(form().f, "New Box"));
    registry.moveConfirmTo({ x: 10, y: 20 });
    shown.mockClear();
    registry.refresh();
    expect([shown.mock.calls.length, registry.anchor]).toEqual([1, { x: 10, y: 20 }]);
  });
});
