import { describe, expect, it } from "vitest";
import { createUiRequestHandler } from "../assistant/ui_requests";
import { FakeHost } from "../bridge/fake_host";
import { createUiStore } from "../store/ui_store";
import { requestViewport } from "./request_viewport";
import { captureEngine } from "./test_meshes";

function setup() {
  const { e, targets } = captureEngine();
  const host = new FakeHost({ ui_response: () => null, list_models: () => [] });
  const store = createUiStore();
  store.getState().addModel({ modelId: "m", name: "M", kind: "part", bodies: [{ bodyId: "b", name: "Body", meshPath: "m/b@1" }] });
  const handler = createUiRequestHandler({ host, store, viewport: () => requestViewport(e), sleep: async () => undefined, now: () => 0 });
  const ask = async (method: string, params?: unknown) => {
    await handler.handle({ requestId: 1, method, params });
    return host.calls("ui_response").at(-1) as { ok: boolean; result?: Record<string, unknown>; error?: { message: string } };
  };
  return { e, ask, targets };
}

describe("assistant requests on the real viewport", () => {
  it("selects and reports entities with their measures", async () => {
    const { ask } = setup();
    expect(await ask("set_selection", { items: [{ modelId: "m", bodyId: "b", kind: "face", id: 6 }, { modelId: "m", bodyId: "b", kind: "edge", id: 999 }] })).toMatchObject({ ok: true, result: { selected: 1, requested: 2 } });
    expect((await ask("get_selection")).result).toEqual({ items: [{ modelId: "m", bodyId: "b", bodyName: "Body", kind: "face", id: 6, area: 400 }] });
  });

  it("renders views at the asked size and refuses unbounded ones unchanged", async () => {
    const { ask, targets, e } = setup();
    const a = await ask("render_views", { views: ["iso", { from: [0, 0, 1], name: "up" }], width: 64, height: 32 });
    expect(a.result).toEqual({ images: [{ view: "iso", mimeType: "image/png", data: "64x32" }, { view: "up", mimeType: "image/png", data: "64x32" }] });
    expect(targets.length).toBeGreaterThan(0);
    const before = targets.length;
    const refused = await ask("render_views", { width: 1e9 });
    expect(refused).toMatchObject({ ok: false, error: { message: "width must be between 16 and 4096 pixels" } });
    expect(targets.length).toBe(before);
    expect(e.getRenderMode()).toBeNull();
  });

  it("cuts with the asked section only for the capture", async () => {
    const { ask, e } = setup();
    e.setSection({ normal: [1, 0, 0], offset: 3, flip: false });
    await ask("render_views", { views: ["top"], section: { axis: "z" }, width: 32, height: 32 });
    expect(e.getSection()).toEqual({ normal: [1, 0, 0], offset: 3, flip: false });
  });
});
