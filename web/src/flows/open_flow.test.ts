import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore, isModelDirty } from "../store/ui_store";
import { folderOf, OpenFlow, OpenProgress, proposedExportPath, proposedSavePath, safeFileName, viewOnlyNotice, type OpenDeps } from "./open_flow";
import { RecentFiles } from "./recent_files";

const model = (extra: Partial<ModelSummary> = {}): ModelSummary => ({ modelId: "m1", name: "Bracket", kind: "part", bodies: [{ bodyId: "b", name: "B", meshPath: "p" }], revision: 3, loadMs: 12, ...extra });

function setup(open: OpenDeps["openFile"], listed: ModelSummary[] = []) {
  const store = createUiStore();
  const recent = new RecentFiles(null);
  const loads: string[] = [];
  let fits = 0;
  const deps: OpenDeps = {
    store,
    recent,
    openFile: open,
    listModels: async () => listed,
    loadMeshes: async (s) => void loads.push(s.modelId),
    viewportReady: () => true,
    fitAll: () => void fits++,
    now: () => 0,
  };
  return { flow: new OpenFlow(deps), store, recent, loads, fits: () => fits };
}

describe("opening files", () => {
  it("loads the opened part, records it and reports the load", async () => {
    const { flow, store, recent, loads, fits } = setup(async () => model({ sourcePath: "/w/bracket.vtpt" }));
    await flow.openDocument("/w/bracket.vtpt");
    expect(loads).toEqual(["m1"]);
    expect(store.getState().activeModelId).toBe("m1");
    expect([store.getState().models[0]!.revision, isModelDirty(store.getState().models[0]!)]).toEqual([3, false]);
    expect(store.getState().status).toEqual({ state: "ready", message: "Loaded Bracket (1 body)", kernelMs: 12, clientMs: 0 });
    expect(recent.list()[0]).toMatchObject({ path: "/w/bracket.vtpt", name: "Bracket" });
    expect(fits()).toBe(1);
    expect(flow.isRunning).toBe(false);
  });

  it("stays quiet for a dismissed chooser and reports other failures", async () => {
    const dismissed = setup(async () => {
      throw { code: "cancelled", message: "no file selected" };
    });
    await dismissed.flow.openDocument();
    expect(dismissed.store.getState().status).toMatchObject({ state: "idle", message: "Ready" });
    expect(dismissed.store.getState().toasts).toEqual([]);
    const broken = setup(async () => {
      throw { code: "parse", message: "not a STEP file", hint: "line 3" };
    });
    await broken.flow.openDocument("/w/x.step");
    expect(broken.store.getState().status).toMatchObject({ state: "error", message: "Open failed: not a STEP file (line 3)" });
    expect(broken.store.getState().toasts[0]).toMatchObject({ kind: "error", title: "Could not open x.step" });
  });

  it("closes a model the shell opened when its meshes cannot be shown", async () => {
    const { flow, store } = setup(async () => model());
    const discarded: string[] = [];
    flow.deps.loadMeshes = async () => {
      throw { code: "io", message: "mesh gone" };
    };
    flow.deps.discard = async (id) => void discarded.push(id);
    await flow.openDocument("/w/bracket.vtpt");
    expect(discarded).toEqual(["m1"]);
    expect(store.getState().models).toEqual([]);
    expect(store.getState().status).toMatchObject({ state: "error", message: "Open failed: mesh gone" });
  });

  it("drops a second open while one runs", async () => {
    let release: (m: ModelSummary) => void = () => undefined;
    const { flow, loads } = setup(() => new Promise((r) => (release = r)));
    const first = flow.openDocument("/a.vtpt");
    await flow.openDocument("/b.vtpt");
    release(model());
    await first;
    expect(loads).toEqual(["m1"]);
  });

  it("notes import warnings of a view-only model", async () => {
    const { flow, store } = setup(async () => model({ kind: "imported", warnings: ["face 3 healed", "edge 9 dropped"] }));
    await flow.openDocument("/w/in.step");
    expect(store.getState().toasts[0]).toMatchObject({ kind: "warning", title: "Imported with 2 warnings", message: "Bracket: face 3 healed, …", details: ["face 3 healed", "edge 9 dropped"] });
  });

  it("loads an assistant's open once it is done, and words its failure", async () => {
    const { flow, store, loads } = setup(async () => model(), [model({ modelId: "m9", name: "Nine" })]);
    await flow.onOpenEvent({ phase: "started", operationId: "op1", path: "/w/nine.vtpt" });
    expect(store.getState().status.message).toBe("Opening nine.vtpt…");
    expect(flow.isRunning).toBe(true);
    await flow.onOpenEvent({ phase: "done", operationId: "op1", ok: true, modelId: "m9" });
    expect(loads).toEqual(["m9"]);
    await flow.onOpenEvent({ phase: "done", operationId: "op2", ok: false, path: "/w/bad.step" });
    expect(store.getState().status.message).toBe("Open failed: unknown error");
    expect(store.getState().toasts.map((t) => t.title)).toEqual(["AI assistant opened Nine", "Could not open bad.step"]);
    expect(store.getState().toasts[1]).toMatchObject({ message: "unknown error" });
  });

  // Every way a user opens a file (Open, Open Recent, a second start, a drop) comes through openDocument.
  it("brings an open model forward when its file is opened again, making no second copy", async () => {
    const held = model({ modelId: "m1", name: "Mine", sourcePath: "/w/mine.vtpt" });
    const cases = [
      { what: "the window shows it", inStore: true, loads: [] as string[] },
      { what: "the shell holds it, the window has not taken it in", inStore: false, loads: ["m1"] },
    ];
    for (const c of cases) {
      const { flow, store, loads, recent } = setup(async () => ({ ...held, alreadyOpen: true }));
      store.getState().addModel(model({ modelId: "m7", name: "Block" }));
      if (c.inStore) store.getState().addModel(held);
      store.getState().setActiveModel("m7");
      const discarded: string[] = [];
      flow.deps.discard = async (id) => void discarded.push(id);
      await flow.openDocument("/w/./mine.vtpt");
      expect(loads, c.what).toEqual(c.loads);
      expect(store.getState().activeModelId, c.what).toBe("m1");
      expect(store.getState().models.map((m) => m.modelId).sort(), c.what).toEqual(["m1", "m7"]);
      expect(store.getState().models.some((m) => "alreadyOpen" in m), c.what).toBe(false);
      if (c.inStore) expect(store.getState().toasts.at(-1), c.what).toMatchObject({ kind: "info", title: "Mine is already open" });
      expect(recent.list()[0], c.what).toMatchObject({ path: "/w/mine.vtpt" });
      expect(discarded, c.what).toEqual([]);
    }
    // The model of a failed first load was open before this open: it is not taken back.
    const { flow, store } = setup(async () => ({ ...held, alreadyOpen: true }));
    const discarded: string[] = [];
    flow.deps.discard = async (id) => void discarded.push(id);
    flow.deps.loadMeshes = async () => {
      throw { code: "io", message: "mesh gone" };
    };
    await flow.openDocument("/w/mine.vtpt");
    expect(discarded).toEqual([]);
    expect(store.getState().status.state).toBe("error");
  });

  it("leaves the user's model active when an assistant opens a file the window shows", async () => {
    const { flow, store, loads } = setup(async () => model(), [model({ modelId: "m1", name: "Mine" })]);
    store.getState().addModel(model({ modelId: "m1", name: "Mine" }));
    store.getState().addModel(model({ modelId: "m7", name: "Block" }));
    await flow.onOpenEvent({ phase: "done", operationId: "op1", ok: true, modelId: "m1" });
    expect(loads).toEqual([]);
    expect(store.getState().activeModelId).toBe("m7");
  });
});

describe("proposed paths", () => {
  it.each([
    ["Bracket", null, null, "/last", "/last/Bracket.vtpt"],
    ["in.step", null, "C:\\parts\\in.step", "/last", "C:\\parts\\in.vtpt"],
    ["a/b: c?", "/w/old.vtpt", null, "", "/w/b- c-.vtpt"],
    ["  ", null, null, "", "Part.vtpt"],
  ])("%j from %j / %j", (name, sourcePath, originPath, last, path) => {
    expect(proposedSavePath({ name, sourcePath, originPath }, last)).toBe(path);
  });

  it("keeps an export off its own source file", () => {
    expect(proposedExportPath({ name: "in.step", sourcePath: "/w/in.step" }, "step", "")).toBe("/w/in-export.step");
    expect(proposedExportPath({ name: "Bracket", sourcePath: "/w/bracket.vtpt" }, "stl", "")).toBe("/w/Bracket.stl");
    expect(safeFileName("x.STEP")).toBe("x");
    expect([folderOf("/a"), folderOf("a"), folderOf("C:\\x\\y.step")]).toEqual(["/", "", "C:\\x"]);
  });
});

describe("long-open card", () => {
  it("names the open, polls its stage every second, cancels it and goes away at the end", async () => {
    const flow = { isRunning: true, openingName: null as string | null, assistantNames: () => ["pump.step"] };
    const polled: unknown[] = [[{ tool: "measure" }, { tool: "open_file", operationId: "op7", stage: "Reading STEP", elapsedS: 3.5 }]];
    const cancelled: string[] = [];
    const intervals: number[] = [];
    const stopped: unknown[] = [];
    const p = new OpenProgress(flow, async () => polled[0], async (id) => void cancelled.push(id), { every: (_f, ms) => (intervals.push(ms), 1), cancel: (h) => void stopped.push(h) });
    p.update();
    expect(p.card).toMatchObject({ title: "Opening model…", name: "pump.step" });
    flow.openingName = null;
    flow.assistantNames = () => [];
    p.update();
    expect(p.card).toMatchObject({ title: "Waiting for a file…", name: null, detail: "Choose a STEP file in the dialog" });
    await p.tick();
    expect(p.card).toMatchObject({ stage: "Reading STEP", elapsedS: 3.5, operationId: "op7", cancelling: false });
    await p.cancelOpen();
    expect([cancelled, p.card?.cancelling]).toEqual([["op7"], true]);
    flow.isRunning = false;
    p.update();
    expect([p.card, intervals, stopped]).toEqual([null, [1000], [1]]);
  });
});

describe("view-only notice", () => {
  it.each([
    ["imported", false, true, "View-only STEP model. Click Edit as Part to modify it."],
    ["imported", false, false, "View-only STEP model: you can orbit, section and measure it."],
    ["imported", true, true, null],
    ["part", false, true, null],
  ] as const)("%s (dismissed %s, convertible %s)", (kind, dismissed, convert, text) => {
    expect(viewOnlyNotice(kind, dismissed, convert)).toBe(text);
  });
});
