import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createUiStore, type UiStore } from "../store/ui_store";
import { FeatureEditorSession, type EditorController } from "./editor_session";
import type { PartDocument, PartReport } from "./part_state";

const document: PartDocument = { features: [{ id: "s1", type: "sketch" }, { id: "e1", type: "extrude", sketch: "s1", distance: 10 }] };
const report: PartReport = { revision: 1, features: [{ id: "s1", status: "ok" }, { id: "e1", status: "ok" }], bodies: [] };

class Controller implements EditorController {
  previews: unknown[][] = [];
  applies: unknown[][] = [];
  ended = 0;
  previewAnswer: (ops: unknown[]) => unknown = () => ({ document, report });
  applyAnswer: () => unknown = () => ({ ok: true, state: { document, report } });
  async apply(_m: string, ops: unknown[]) {
    this.applies.push(ops);
    return this.applyAnswer() as never;
  }
  async preview(_m: string, ops: unknown[]) {
    this.previews.push(ops);
    return this.previewAnswer(ops) as never;
  }
  async endPreview() {
    this.ended++;
  }
  superseded = 0;
  supersedePreview() {
    this.superseded++;
  }
}

let store: UiStore;
let controller: Controller;
beforeEach(() => {
  vi.useFakeTimers();
  store = createUiStore();
  store.getState().setPart("p", { document, report });
  controller = new Controller();
});
afterEach(() => vi.useRealTimers());

describe("live preview", () => {
  it("waits 250 ms after the last change and previews only the newest draft", async () => {
    const s = new FeatureEditorSession({ modelId: "p", type: "extrude", featureId: "e1" }, controller, store);
    expect(s.status.state).toBe("idle");
    s.set("distance", 11);
    vi.advanceTimersByTime(200);
    s.set("distance", 12);
    expect(s.status.state).toBe("busy");
    await vi.advanceTimersByTimeAsync(250);
    expect(controller.previews).toEqual([[{ op: "update_feature", id: "e1", patch: { distance: 12 } }]]);
    expect(s.status).toEqual({ state: "ok" });
    s.set("distance", 10); // back to the stored value: no operation, the preview ends
    expect(s.status.state).toBe("idle");
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.ended).toBe(1);
  });

  it("previews a form waiting for picks only once it has them", async () => {
    controller.previewAnswer = () => ({ ok: false, error: { message: "empty edge selector", code: "bad_request" } });
    const s = new FeatureEditorSession({ modelId: "p", type: "fillet" }, controller, store);
    await vi.advanceTimersByTimeAsync(500);
    expect(controller.previews).toEqual([]);
    expect(s.status).toEqual({ state: "idle" });
    controller.previewAnswer = () => ({ document, report });
    s.set("edges", { near: [[0, 0, 5]] });
    await vi.advanceTimersByTimeAsync(250);
    expect(controller.previews).toHaveLength(1);
    expect(s.status.state).toBe("ok");
  });

  it("previews a form opened with a selection at once", async () => {
    const s = new FeatureEditorSession({ modelId: "p", type: "chamfer", initial: { type: "chamfer", edges: { near: [[0, 0, 5]] }, distance: 1 } }, controller, store);
    await vi.advanceTimersByTimeAsync(250);
    expect(controller.previews).toHaveLength(1);
    expect(s.status.state).toBe("ok");
  });

  it("blocks OK on a preview error until live preview is turned off", async () => {
    controller.previewAnswer = () => ({ ok: false, error: { message: "distance must be positive", code: "bad_request" } });
    const s = new FeatureEditorSession({ modelId: "p", type: "extrude", featureId: "e1" }, controller, store);
    s.set("distance", -1);
    await vi.advanceTimersByTimeAsync(250);
    expect(s.blocked).toBe(true);
    s.setLive(false);
    expect(s.blocked).toBe(false);
  });
});

describe("commit", () => {
  it("sends nothing and just closes for an unchanged edit", async () => {
    store.getState().openFeatureEditor({ modelId: "p", type: "extrude", featureId: "e1" });
    const s = new FeatureEditorSession({ modelId: "p", type: "extrude", featureId: "e1" }, controller, store);
    expect(await s.commit()).toBe(true);
    expect(controller.applies).toEqual([]);
    expect(store.getState().featureEditor).toBeNull();
  });

  it("keeps the editor open with the shell's message when the apply is refused, and ignores a second OK", async () => {
    let release: (v: unknown) => void = () => undefined;
    controller.applyAnswer = () => new Promise((r) => (release = r));
    const s = new FeatureEditorSession({ modelId: "p", type: "box" }, controller, store);
    const first = s.commit();
    expect(await s.commit()).toBe(false);
    release({ ok: false, error: { message: "", code: "bad_request" } });
    expect(await first).toBe(false);
    expect(s.commitError).toBe("The change was rejected");
    expect(controller.applies).toHaveLength(1);
    s.set("size", [1, 2, 3]);
    expect(s.commitError).toBeNull();
  });

  it("commits before a waiting preview runs: none runs after, and a refused commit previews the draft again", async () => {
    let release: (v: unknown) => void = () => undefined;
    controller.applyAnswer = () => new Promise((r) => (release = r));
    const s = new FeatureEditorSession({ modelId: "p", type: "extrude", featureId: "e1" }, controller, store);
    s.set("distance", 12);
    const commit = s.commit();
    expect(controller.superseded).toBe(1);
    await vi.advanceTimersByTimeAsync(500);
    expect(controller.previews).toEqual([]);
    release({ ok: false, error: { message: "too deep", code: "bad_request" } });
    expect(await commit).toBe(false);
    await vi.advanceTimersByTimeAsync(250);
    expect(controller.previews).toEqual([[{ op: "update_feature", id: "e1", patch: { distance: 12 } }]]);
    expect(s.commitError).toBe("too deep");
  });

  it("chains a new sketch into the extrude it was made for", async () => {
    const withSketch = { document: { features: [...document.features!, { id: "s2", type: "sketch" }] }, report };
    controller.applyAnswer = () => ({ ok: true, state: withSketch });
    const s = new FeatureEditorSession({ modelId: "p", type: "sketch", then: "extrude" }, controller, store);
    await s.commit();
    expect(controller.applies[0]).toEqual([{ op: "add_feature", feature: { type: "sketch", plane: { base: "XY" }, profiles: [{ kind: "rect", center: [0, 0], width: 40, height: 30 }] } }]);
    expect(store.getState().selectedFeatureId).toBe("s2");
    expect(store.getState().featureEditor).toMatchObject({ type: "extrude", initial: { type: "extrude", sketch: "s2", distance: 10 } });
  });

  it("sets the edge filter while a fillet editor is open and restores it on close", async () => {
    store.getState().setSelectionFilter("body");
    const s = new FeatureEditorSession({ modelId: "p", type: "fillet" }, controller, store);
    expect(store.getState().selectionFilter).toBe("edge");
    await s.close();
    expect(store.getState().selectionFilter).toBe("body");
  });
});

describe("detaching", () => {
  it("leaves no preview or filter behind when the panel goes away, and picks up again when shown", async () => {
    const s = new FeatureEditorSession({ modelId: "p", type: "fillet", initial: { type: "fillet", edges: { parallel: "Z" }, radius: 2 } }, controller, store);
    await vi.advanceTimersByTimeAsync(250);
    expect(controller.previews).toHaveLength(1);
    s.detach();
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.ended).toBe(1);
    expect(store.getState().selectionFilter).toBe("any");
    s.attach();
    expect(store.getState().selectionFilter).toBe("edge");
    await vi.advanceTimersByTimeAsync(250);
    expect(controller.previews).toHaveLength(2);
  });
});
