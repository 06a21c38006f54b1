import { describe, expect, it } from "vitest";
import * as THREE from "three";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import { captureEngine as engine } from "./test_meshes";
import { captureSize, captureViews, currentCaptureSize, renderSettings, supersampling } from "./render_settings";

describe("capture arguments", () => {
  it("names the bad view before anything changes", () => {
    expect(() => captureViews(["iso", "diagonal"])).toThrow('capture: unknown view "diagonal" (expected front, back, left, right, top, bottom, iso)');
    for (const from of [[0, 0, 0], [1, Number.NaN, 0], [1, 2], "x"]) {
      expect(() => captureViews([{ from }])).toThrow("capture: a custom view needs a non-zero finite direction `from: [x, y, z]`");
    }
    expect(captureViews([{ from: [0, 0, 2], name: "up" }])).toEqual([{ name: "up", direction: [0, 0, 1] }]);
  });

  it.each([
    [10, { width: 16, height: 16 }],
    [300.4, { width: 300, height: 300 }],
    [{ width: 4096, height: 20 }, { width: 4096, height: 20 }],
    [undefined, { width: 768, height: 768 }],
  ])("size %j → %j", (size, out) => {
    expect(captureSize(size)).toEqual(out);
  });

  it.each([[Number.POSITIVE_INFINITY], [5000], [{ width: 100, height: Number.NaN }], [{ width: "800", height: 600 }]])("refuses %j", (size) => {
    expect(() => captureSize(size)).toThrow(/^(width|height) must be between 16 and 4096 pixels$/);
  });

  it("clamps the current-view capture to the texture limit and supersamples only when twice the size fits", () => {
    expect(currentCaptureSize(10000, 10000, 16384)).toEqual({ width: 8192, height: 8192 });
    expect(currentCaptureSize(10000, 5, 4096)).toEqual({ width: 4096, height: 16 });
    expect([supersampling(true, 2048, 100, 4096), supersampling(true, 2049, 100, 4096), supersampling(false, 10, 10, 4096)]).toEqual([2, 1, 1]);
  });

  it("fills render settings from the defaults", () => {
    expect(renderSettings({ environment: "outdoor", exposure: -1, edges: "yes" })).toEqual({ environment: "outdoor", background: "environment", groundShadow: true, edges: false, exposure: 1 });
  });
});

describe("render mode", () => {
  it("hides edges without the edges setting and restores the modelling lights when it ends", () => {
    const { e } = engine();
    const events: unknown[] = [];
    e.on("rendermodechange", (s) => events.push(s));
    e.setRenderMode({ environment: "warehouse" });
    expect(e.getBodyDrawState("m/b")!.edges).toBe(false);
    expect(e.getLightIntensities()).toEqual({ hemisphere: 0, fill: 0, key: 1.3 });
    expect(e.getEnvironment()).toBe("warehouse");
    e.setRenderMode({ edges: true });
    expect(e.getBodyDrawState("m/b")!.edges).toBe(true);
    e.setRenderMode(null);
    e.setRenderMode(null);
    expect(e.getLightIntensities()).toEqual({ hemisphere: 0.4, fill: 0.35, key: 0.95 });
    expect(events).toEqual([expect.objectContaining({ environment: "warehouse", edges: false }), expect.objectContaining({ environment: "studio", edges: true }), null]);
  });
});

describe("capture", () => {
  it("makes a 16 × 16 image for a size of 10 and leaves the view as it was", async () => {
    const { e, targets } = engine();
    e.setSelection([{ bodyId: "m/b", kind: "face", id: 6 }]);
    e.setSection({ normal: [0, 0, 1], offset: 1, flip: false });
    e.setBodyVisible("m/b", true);
    const before = [e.getCameraState(), e.getSection(), e.getSelection(), e.getRenderMode()];
    const images = await e.capture(["iso"], 10, { section: null, bodies: ["m/b"] });
    expect(images).toEqual(["data:image/png;base64,16x16"]);
    expect(targets[0]).toEqual({ width: 16, height: 16 });
    expect([e.getCameraState(), e.getSection(), e.getSelection(), e.getRenderMode()]).toEqual(before);
  });

  it("draws the bodies it names whichever document the view shows, and shows that document again after", async () => {
    const seen: boolean[] = [];
    const { e } = engine(4096, (scene) => {
      const body = scene.getObjectByName("body:m/b");
      let visible = !!body;
      for (let o: THREE.Object3D | null = body ?? null; o; o = o.parent) visible &&= o.visible;
      seen.push(visible);
    });
    e.setShownModel("other");
    expect(e.isBodyVisible("m/b")).toBe(false);
    await e.capture(["iso"], 16, { bodies: ["m/b"] });
    expect(seen.some((v) => v)).toBe(true);
    expect([e.getShownModel(), e.isBodyVisible("m/b")]).toEqual(["other", false]);
  });

  it("refuses bad views and sizes with nothing drawn", async () => {
    const { e, targets } = engine();
    await expect(e.capture(["sideways"])).rejects.toThrow('capture: unknown view "sideways"');
    await expect(e.capture([{ from: [0, 0, 0] }])).rejects.toThrow("custom view");
    await expect(e.capture(["iso"], { width: 5000, height: 10 })).rejects.toThrow("width must be between 16 and 4096 pixels");
    expect(targets).toEqual([]);
  });

  it("renders at render quality with supersampling while render mode is off, and leaves it off", async () => {
    const { e, targets } = engine();
    const modes: unknown[] = [];
    e.on("rendermodechange", (s) => modes.push(s));
    const images = await e.capture(["front", { from: [1, 1, 0], name: "corner" }], { width: 400, height: 300 }, { quality: "render" });
    expect(images).toHaveLength(2);
    expect(targets.filter((t) => t.width === 800)).toEqual([
      { width: 800, height: 600 },
      { width: 800, height: 600 },
    ]);
    expect(modes).toEqual([expect.objectContaining({ background: "environment", environment: "studio" }), null]);
    expect(e.getRenderMode()).toBeNull();
  });

  it("widens every wide line of the picture for the image, not only the model edges, and puts them back", async () => {
    const drawn: number[][] = [];
    const widths = (scene: { traverse(f: (o: unknown) => void): void }) => {
      const out = new Set<number>();
      scene.traverse((o) => {
        const m = (o as { material?: unknown }).material;
        if (m instanceof LineMaterial) out.add(Math.round(m.linewidth * 1000) / 1000);
      });
      return [...out].sort((a, b) => a - b);
    };
    const { e } = engine(4096, (scene) => drawn.push(widths(scene as never)));
    e.setMeasureAnnotation({ segments: [[0, 0, 0], [10, 0, 0]], points: [] });
    drawn.length = 0;
    await e.capture(["front"], { width: 900, height: 900 });
    // E = min(3, max(1.5, 900 / 450)) = 2, times the supersampling factor.
    const image = drawn.find((w) => w.length > 0 && w[0]! > 1.2)!;
    expect(image).toBeDefined();
    const scale = image[0]! / 1.2;
    expect(scale).toBeGreaterThanOrEqual(2);
    expect(image).toEqual([1.2 * scale, 2.2 * scale].map((w) => Math.round(w * 1000) / 1000)); // edges, the measurement annotation
    expect(drawn[drawn.length - 1]).toEqual([1.2, 2.2]); // the view drawn again afterwards
  });

  it("puts everything back after a failed encoding too", async () => {
    const { e } = engine();
    e.setRenderMode({ environment: "outdoor" });
    await expect(e.capture(["top"], 64, { format: "blob" })).rejects.toThrow("capture: toBlob failed");
    expect(e.getRenderMode()).toMatchObject({ environment: "outdoor" });
  });

  it("captures the current view clamped to the texture limit", async () => {
    const { e, targets } = engine(8192);
    expect(await e.captureCurrent({ width: 10000, height: 10000 }, { transparent: true })).toBe("data:image/png;base64,8192x8192");
    expect(targets[0]).toEqual({ width: 8192, height: 8192 });
  });

  it("throws once the engine is disposed", async () => {
    const { e } = engine();
    e.dispose();
    expect(() => e.setRenderMode(null)).toThrow("ViewerEngine has been disposed");
    expect(() => e.getRenderMode()).toThrow("ViewerEngine has been disposed");
    await expect(e.capture(["iso"])).rejects.toThrow("ViewerEngine has been disposed");
    await expect(e.captureCurrent({ width: 100, height: 100 })).rejects.toThrow("ViewerEngine has been disposed");
  });
});
