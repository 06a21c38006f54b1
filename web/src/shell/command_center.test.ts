import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import type { ModelSummary } from "../bridge/model_source";
import { buildCommands, commandMap } from "../commands/catalogue";
import { createChromeStore } from "../chrome/chrome_store";
import { createUiStore } from "../store/ui_store";
import { runEffect, situationOf, type CommandCenterDeps, type CommandViewport } from "./command_center";

function setup(models: ModelSummary[] = [], host = new FakeHost()) {
  const store = createUiStore();
  for (const m of models) store.getState().addModel(m);
  const chrome = createChromeStore();
  const calls: string[] = [];
  const log: string[] = [];
  const viewport = new Proxy({} as CommandViewport, {
    get: (_t, name: string) => (...args: unknown[]) => {
      calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(",")})`);
      return name === "viewDirection" ? [0, 0, -1] : name === "previousView" ? false : undefined;
    },
  });
  const deps: CommandCenterDeps = {
    store, chrome, host,
    log: (level, message) => log.push(`${level}: ${message}`),
    viewport: () => viewport,
    open: async (path) => void calls.push(`open(${path})`),
    opening: () => false,
    recent: () => [],
    shell: {} as CommandCenterDeps["shell"],
    files: null,
    source: {
      undo: async (id) => calls.push(`undo ${id}`),
      redo: async (id) => calls.push(`redo ${id}`),
      rebuildPart: async (id, force) => calls.push(`rebuildPart ${id} ${force}`),
      applyAssemblyOperations: async (id, ops) => calls.push(`asm ${id} ${JSON.stringify(ops)}`),
    },
    supports: { assemblies: true, drawings: true, modeling: true, importDxf: false, exportSketch: true, convert: true },
    featureKinds: [],
  };
  const run = (id: string) => commandMap(buildCommands(situationOf(deps))).get(id)!.run();
  return { store, chrome, calls, log, deps, run };
}

const part: ModelSummary = { modelId: "p1", name: "Bracket", kind: "part", bodies: [], bbox: { min: [0, 0, 0], max: [10, 20, 30] } };
const asm: ModelSummary = { modelId: "a1", name: "Robot", kind: "assembly", bodies: [] };

describe("command effects", () => {
  it("starts the section across the middle of the models and ends it on the second run", () => {
    const t = setup([part]);
    t.run("view.section");
    expect(t.chrome.getState().tool).toBe("section");
    expect(t.store.getState().section).toMatchObject({ enabled: true, normal: [0, 0, 1], offset: 15, flip: false });
    t.run("view.section");
    expect([t.chrome.getState().tool, t.store.getState().section.enabled]).toEqual([null, false]);
  });

  it("remembers the last real filter so the toggle can bring it back", () => {
    const t = setup([part]);
    t.run("select.edge");
    t.run("select.toggleFilter");
    expect(t.store.getState().selectionFilter).toBe("any");
    t.run("select.toggleFilter");
    expect(t.store.getState().selectionFilter).toBe("edge");
  });

  it("selects every body of the active model, and only of it, on Select all", () => {
    const plate: ModelSummary = { ...part, bodies: [{ bodyId: "b0", name: "Body 1", meshPath: "" }, { bodyId: "b1", name: "Body 2", meshPath: "" }] } as ModelSummary;
    const other: ModelSummary = { modelId: "p2", name: "Other", kind: "part", bodies: [{ bodyId: "b0", name: "Body 1", meshPath: "" }] } as ModelSummary;
    const t = setup([plate, other]);
    t.store.getState().setActiveModel("p1");
    t.run("select.all");
    expect(t.store.getState().selection).toEqual([{ bodyId: "p1/b0", kind: "body" }, { bodyId: "p1/b1", kind: "body" }]);
  });

  it("rebuilds a part by itself and an assembly with its rebuild operation", async () => {
    const t = setup([part, asm]);
    t.store.getState().setActiveModel("p1");
    t.run("part.forceRebuild");
    t.store.getState().setActiveModel("a1");
    t.run("part.rebuild");
    t.run("edit.undo");
    await Promise.resolve();
    expect(t.calls).toEqual(["rebuildPart p1 true", 'asm a1 [{"op":"rebuild"}]', "undo a1"]);
  });

  it("reports a failed undo and says nothing about a dismissed chooser", async () => {
    const t = setup([part]);
    t.deps.source.undo = () => Promise.reject({ code: "kernel", message: "nothing to undo" });
    t.deps.source.redo = () => Promise.reject({ code: "cancelled", message: "" });
    t.run("edit.undo");
    t.run("edit.redo");
    await new Promise((r) => setTimeout(r, 0));
    expect(t.store.getState().toasts.map((x) => [x.title, x.message])).toEqual([["Could not undo", "nothing to undo"]]);
  });

  it("toggles full screen through the window and reads the state back", async () => {
    const host = new FakeHost();
    const t = setup([], host);
    t.run("view.fullScreen");
    await new Promise((r) => setTimeout(r, 0));
    expect([await host.isFullscreen(), t.chrome.getState().fullScreen]).toEqual([true, true]);
    host.setFullscreen = () => Promise.reject(new Error("denied"));
    t.run("view.fullScreen");
    await new Promise((r) => setTimeout(r, 0));
    expect(t.log).toEqual(["warning: full screen: denied"]);
  });

  it("opens dialogs by toggling and tools only for the models that have them", () => {
    const t = setup([asm]);
    t.run("help.palette");
    expect(t.chrome.getState().dialog).toEqual({ kind: "palette" });
    t.run("help.palette");
    expect(t.chrome.getState().dialog).toBeNull();
    t.run("part.export");
    expect(t.chrome.getState().dialog).toEqual({ kind: "export", modelId: "a1" });
    t.run("inspect.mass");
    expect(t.chrome.getState().tool).toBe("mass");
    runEffect(t.deps, ["tool", "parameters"]);
    expect(t.chrome.getState().tool).toBe("mass");
  });

  it("turns the view and says so when there is no previous one", () => {
    const t = setup([part]);
    t.run("view.rotateUp90");
    t.run("view.previous");
    expect(t.calls).toEqual(["turnView(0,90,0)", "previousView()"]);
    expect(t.store.getState().toasts.map((x) => x.title)).toEqual(["No previous view"]);
  });
});
