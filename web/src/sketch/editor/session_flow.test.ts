import { describe, expect, it } from "vitest";
import { FakeHost } from "../../bridge/fake_host";
import { createModelSource } from "../../bridge/model_source";
import type { Parameter } from "../../expr/parameters";
import { createUiStore } from "../../store/ui_store";
import { solveSketchInPage } from "../solve_fallback";
import type { DragRequest } from "../solver";
import { sketchCommands } from "./panel_texts";
import { confirmationTarget, sessionActions, startSession } from "./session";
import { clicks } from "./test_support";

const parameters: Parameter[] = [{ name: "w", value: 40 }];

/** A shell whose solver is the page's own, and whose part accepts a sketch as feature "s1". */
function shell(refuse = false) {
  const host = new FakeHost()
    .answer("solve_sketch", (args) => solveSketchInPage(parameters, args.sketch as never, args.dragged as DragRequest | null))
    .answer("apply_operations", (args) => {
      if (refuse) throw { code: "invalid", message: "nothing was applied", featureId: "s1" };
      const op = (args.ops as Array<{ feature: Record<string, unknown> }>)[0]!;
      return { document: { features: [{ id: "f0", type: "extrude", sketch: "s0" }, { ...op.feature, id: "s1" }], parameters }, report: { revision: 2 } };
    });
  const store = createUiStore();
  store.getState().setPart("m1", { document: { features: [{ id: "f0", type: "extrude", sketch: "s0" }], parameters } });
  store.getState().openFeatureEditor({ modelId: "m1", type: "sketch" });
  return { host, store, started: startSession(store, createModelSource(host), store.getState().sketchSession!) };
}

describe("a sketch session over the shell's commands", () => {
  it("draws a rectangle dimensioned with a parameter and adds it to the part as one strict operation", async () => {
    const { host, store, started } = shell();
    const c = started.controller;
    expect([started.title, started.isNew, c.getState().canEdit]).toEqual(["New Sketch 1", true, true]);
    expect(confirmationTarget(started)).toMatchObject({ label: "New Sketch 1", kind: "sketch", enterCommits: false, busy: false });
    await c.resolve();
    c.setTool("rect");
    await clicks(c, [[0, 0], [30, 20]]);
    c.setTool("dimension");
    await clicks(c, [[15, 0], [15, -8]]);
    expect(await c.applyDimensionText("d1", "w")).toBeNull();
    await clicks(c, [[40, 10], [48, 10]]);
    expect(c.getState().report).toMatchObject({ status: "fully_constrained" });
    expect((c.getState().content.entities[0]!.end as number[])[0]).toBeCloseTo(40, 6);
    expect(host.calls("solve_sketch")[0]).toEqual({ modelId: "m1", sketch: { type: "sketch", plane: { base: "XY" }, profiles: [], entities: [], constraints: [], dimensions: [] }, dragged: null });

    expect(await started.commit()).toBe(true);
    const [apply] = host.calls("apply_operations");
    expect(apply).toMatchObject({ modelId: "m1", dryRun: false, strict: true, ops: [{ op: "add_feature", feature: { type: "sketch", plane: { base: "XY" } } }] });
    const feature = (apply!.ops as Array<{ feature: { entities: unknown[]; dimensions: unknown[] } }>)[0]!.feature;
    expect(feature.entities).toHaveLength(4);
    expect(feature.dimensions).toEqual([
      { id: "d1", type: "length", refs: ["l1"], value: "w", label: [15, -8] },
      { id: "d2", type: "length", refs: ["l2"], value: 20, label: [48, 10] },
    ]);
    expect(store.getState()).toMatchObject({ sketchSession: null, selectedFeatureId: "s1", sketchHint: { modelId: "m1", sketchId: "s1" } });
    expect(store.getState().parts.m1!.document.features).toHaveLength(2);
  });

  it("keeps the session open with the part's message when the sketch is refused", async () => {
    const { store, started } = shell(true);
    await started.controller.resolve();
    const commands = new Map(sketchCommands(sessionActions(started)).map((k) => [k.id, k]));
    commands.get("sketch.tool.point")!.run();
    await clicks(started.controller, [[5, 5]]);
    commands.get("sketch.undo")!.run();
    await started.controller.idle();
    expect(started.controller.getState().content.entities).toEqual([]);
    commands.get("sketch.redo")!.run();
    await started.controller.idle();
    expect(await started.commit()).toBe(false);
    expect(started.controller.getState().commitError).toBe("nothing was applied");
    expect(store.getState().sketchSession).not.toBeNull();
  });

  it("asks before leaving a changed sketch without saving, and leaves an unchanged one at once", async () => {
    for (const answer of ["keep", "escape", "discard"] as const) {
      const { store, started } = shell();
      const c = started.controller;
      await c.resolve();
      const commands = new Map(sketchCommands(sessionActions(started)).map((k) => [k.id, k]));
      c.setTool("line");
      await clicks(c, [[0, 0], [25, 5]]);
      commands.get("sketch.cancel")!.run();
      confirmationTarget(started).cancel();
      expect([store.getState().sketchSession !== null, c.getState().leaving]).toEqual([true, true]);
      if (answer === "keep") c.keepEditing();
      if (answer === "escape") await c.escape();
      if (answer === "discard") started.discard();
      expect(store.getState().sketchSession !== null).toBe(answer !== "discard");
      expect(c.getState().leaving).toBe(answer === "discard");
      expect(c.getState().content.entities).toHaveLength(1);
    }
    const { store, started } = shell();
    await started.controller.resolve();
    started.cancel();
    expect(store.getState().sketchSession).toBeNull();
  });

  it("sketches on a selected face with the face's frame until the first solve answers the plane's frame", async () => {
    const frame = { origin: [0, 0, 12], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] };
    const host = new FakeHost().answer("solve_sketch", (args) => ({ ...solveSketchInPage([], args.sketch as never), frame }));
    const store = createUiStore();
    store.getState().openSketch({ modelId: "m1" });
    const face = { modelId: "m1", bodyId: "b1", point: [3.00049, 4, 11.9996] as [number, number, number], normal: [0, 0, 1] as [number, number, number] };
    const { controller: c } = startSession(store, createModelSource(host), store.getState().sketchSession!, face);
    expect(c.getState().plane).toEqual({ face: { near: [[3, 4, 12]] }, body: "b1" });
    expect(c.getState().frame!.origin[2]).toBeCloseTo(11.9996, 9);
    await c.resolve();
    expect(c.getState().frame).toEqual({ origin: [0, 0, 12], u: [1, 0, 0], v: [0, 1, 0], normal: [0, 0, 1] });
  });
});
