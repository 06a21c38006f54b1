import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { createUiStore } from "../store/ui_store";
import { pick, seededRandom } from "../testing/fuzz";
import { FakeRequestViewport } from "./fake_viewport";
import { createUiRequestHandler } from "./ui_requests";

const methods = ["render_views", "set_view", "set_selection", "set_display_mode", "fit", "close_model", "get_selection", "active_model", "bogus"];
const values: unknown[] = [null, undefined, 0, -1, 1e9, NaN, "", "x", "iso", "m", "a", "curvature", "zebra", "off", true, false, [], [0, 0, 0], [1, 2, 3], { axis: "x" }, { bodies: ["a"] }, { from: [0, 1, 0] }, [{ modelId: "m", bodyId: "a", kind: "face", id: 1 }]];
const keys = ["views", "view", "from", "projection", "width", "height", "modelId", "scene", "isolate", "hide", "items", "mode", "kind", "min", "max", "stripes", "direction", "section", "fit"];
const codes = new Set(["bad_request", "not_found", "internal", "unknown_method", "io"]);

describe("assistant requests under random parameters", () => {
  it("answers every request exactly once with a result or a known code", async () => {
    const random = seededRandom(41109);
    const host = new FakeHost({ ui_response: () => null, list_models: () => [], close_model: () => null });
    const store = createUiStore();
    const vp = new FakeRequestViewport();
    let clock = 0;
    const handler = createUiRequestHandler({ host, store, viewport: () => vp, sleep: async (ms) => void (clock += ms), now: () => clock });
    for (let i = 0; i < 1500; i++) {
      if (store.getState().models.length === 0) {
        store.getState().addModel({ modelId: "m", name: "M", kind: "part", bodies: [{ bodyId: "a", name: "A", meshPath: "p" }] });
      }
      const params: Record<string, unknown> = {};
      for (let k = Math.floor(random() * 4); k > 0; k--) params[pick(random, keys)] = pick(random, values);
      const before = host.calls("ui_response").length;
      await handler.handle({ requestId: i, method: pick(random, methods), params: random() < 0.1 ? pick(random, values) : params });
      const answers = host.calls("ui_response");
      expect(answers.length).toBe(before + 1);
      const a = answers[answers.length - 1]! as { requestId: number; ok: boolean; error?: { code: string; message: string } };
      expect(a.requestId).toBe(i);
      if (!a.ok) {
        expect(codes.has(a.error!.code), JSON.stringify(a)).toBe(true);
        expect(a.error!.message.length).toBeGreaterThan(0);
      }
    }
    for (const c of vp.captures) {
      expect(c.options.width).toBeGreaterThanOrEqual(16);
      expect(c.options.width).toBeLessThanOrEqual(4096);
      expect(Number.isFinite(c.options.height)).toBe(true);
    }
  });
});
