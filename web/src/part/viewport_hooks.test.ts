import { describe, expect, it, vi } from "vitest";
import { createUiStore } from "../store/ui_store";
import { boxWithEdges } from "../viewport/test_meshes";
import { ViewerEngine, type PointerSample, type RendererLike } from "../viewport/viewer_engine";
import type { ViewportPointer } from "./panels/part_context";
import { captureHooks, partViewportHooks, polylineSegments } from "./viewport_hooks";

function engine() {
  const renderer: RendererLike = { domElement: { style: {} }, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() }, {}, {
    createRenderer: () => renderer,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  });
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.loadBody("mm/b", boxWithEdges([30, 30, 30], [31, 31, 32]));
  e.setView("top", { fit: true, animate: false });
  return e;
}

const sample = (x: number, y: number, extra: Partial<PointerSample> = {}): PointerSample => ({
  x, y, pointerType: "mouse", button: 0, pressed: true, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...extra,
});

describe("part editing over the viewport", () => {
  it("projects, sizes and lists the planar faces of one model only", () => {
    const e = engine();
    const hooks = partViewportHooks(e);
    const centre = hooks.project([0, 0, 10])!;
    expect(centre[0]).toBeCloseTo(e.projectPoint([0, 0, 10])!.x, 9);
    expect(hooks.size()).toEqual([800, 600]);
    expect(hooks.pixelSize()).toBeGreaterThan(0);
    const faces = hooks.planarFaces("m");
    expect(faces).toHaveLength(6);
    expect(faces.every((f) => Math.abs(f.point[0]) <= 10)).toBe(true);
    const topId = e.pick(centre[0], centre[1])!.id!;
    expect(hooks.planarFace("m/b", topId)?.normal).toEqual([0, 0, 1]);
    expect(hooks.planarFace("nobody/b", topId)).toBeNull();
  });

  it("offers presses with the pointer ray and the planar surface under them, and cancels with the last ray", () => {
    const e = engine();
    const hooks = partViewportHooks(e);
    const seen: ViewportPointer[] = [];
    hooks.setPointerInterceptor!((p) => (seen.push(p), p.phase === "down" && !p.shift));
    const at = e.projectPoint([2, 3, 10])!;
    const interceptor = e.getPointerInterceptor()!;
    expect(interceptor.down(sample(at.x, at.y))).toBe(true);
    expect(interceptor.down(sample(at.x, at.y, { shiftKey: true, pointerType: "touch" }))).toBe(false);
    interceptor.move(sample(2, 2));
    interceptor.cancel();
    expect(seen.map((p) => p.phase)).toEqual(["down", "down", "move", "cancel"]);
    const [down, shifted, off, cancel] = seen as [ViewportPointer, ViewportPointer, ViewportPointer, ViewportPointer];
    expect(down.hit!.bodyKey).toBe("m/b");
    down.hit!.point.forEach((v, i) => expect(v).toBeCloseTo([2, 3, 10][i]!, 4));
    expect(down.hit!.planarNormal).toEqual([0, 0, 1]);
    down.rayDirection.forEach((v, i) => expect(v).toBeCloseTo([0, 0, -1][i]!, 4));
    expect(shifted).toMatchObject({ shift: true, touch: true });
    expect(off.hit).toBeNull();
    expect(cancel).toMatchObject({ hit: null, rayOrigin: off.rayOrigin });
  });

  it("takes away only its own interceptor", () => {
    const e = engine();
    const hooks = partViewportHooks(e);
    hooks.setPointerInterceptor!(() => true);
    const other = { down: () => true, move() {}, up() {}, cancel() {} };
    e.setPointerInterceptor(other);
    hooks.setPointerInterceptor!(null);
    expect(e.getPointerInterceptor()).toBe(other);
    hooks.setPointerInterceptor!(() => true);
    hooks.setPointerInterceptor!(null);
    expect(e.getPointerInterceptor()).toBeNull();
  });

  it("lets each of two editors sharing the hooks remove only its own interceptor", () => {
    const e = engine();
    const hooks = partViewportHooks(e);
    const got: string[] = [];
    const press = () => e.getPointerInterceptor()?.down(sample(1, 1));
    const removeForm = hooks.setPointerInterceptor!(() => (got.push("form"), true))!;
    const removeReference = hooks.setPointerInterceptor!(() => (got.push("reference"), true))!;
    press();
    removeForm();
    press();
    removeForm();
    press();
    const removeAgain = hooks.setPointerInterceptor!(() => (got.push("form"), true))!;
    removeReference();
    press();
    const other = { down: () => true, move() {}, up() {}, cancel() {} };
    e.setPointerInterceptor(other);
    removeAgain();
    expect(e.getPointerInterceptor()).toBe(other);
    expect(got).toEqual(["reference", "reference", "reference", "form"]);
  });

  it("highlights a feature's bodies and clears only that highlight", () => {
    const e = engine();
    const hooks = partViewportHooks(e);
    hooks.highlightBodies!(["m/b"]);
    expect(e.getSelection()).toEqual([{ bodyId: "m/b", kind: "body" }]);
    hooks.highlightBodies!([]);
    expect(e.getSelection()).toEqual([]);
    hooks.highlightBodies!(["m/b"]);
    e.setSelection([{ bodyId: "mm/b", kind: "body" }]);
    hooks.highlightBodies!([]);
    expect(e.getSelection()).toEqual([{ bodyId: "mm/b", kind: "body" }]);
  });

  it("draws thread polylines as segments and reference images with the placement's defaults", () => {
    expect(Array.from(polylineSegments([[[0, 0, 0]], [], [[0, 0, 0], [1, 0, 0], [1, 2, 0]]]))).toEqual([0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 0]);
    const e = engine();
    const set = vi.spyOn(e, "setReferenceImages");
    const frame = { origin: [0, 0, 0], u: [1, 0, 0], v: [0, 1, 0], normal: [0, 0, 1] };
    partViewportHooks(e).setReferenceImages!([{ key: "m/r1", url: "", frame, placement: { width: 40 }, opacity: 1, visible: true, mode: "behind", active: false, label: "" }]);
    expect(set.mock.calls[0]![0][0]).toMatchObject({ key: "m/r1", url: null, placement: { origin: [0, 0], width: 40, rotation: 0 } });
  });
});

describe("capture from the render bar", () => {
  const png = "data:image/png;base64,AAAA";
  const fakeEngine = () => ({ canvasSize: () => ({ width: 700, height: 500 }), captureCurrent: vi.fn(async () => png) });

  it("renders the current view at the asked size and saves through the shell, reporting where", async () => {
    const store = createUiStore();
    const engine = fakeEngine();
    const saveImageFile = vi.fn(async () => ({ path: "/home/u/pics/Bracket render.png" }));
    const download = vi.fn();
    const hooks = captureHooks({ engine, store, saveImageFile, download });
    expect(hooks.viewportSize()).toEqual([700, 500]);
    expect(await hooks.capture([1400, 1000], { transparent: true })).toBe(png);
    expect(engine.captureCurrent).toHaveBeenCalledWith({ width: 1400, height: 1000 }, { transparent: true, format: "dataURL" });
    await hooks.save("Bracket render.png", png);
    expect(saveImageFile).toHaveBeenCalledWith("Bracket render.png", png);
    expect(download).not.toHaveBeenCalled();
    expect(store.getState().toasts.at(-1)).toMatchObject({ kind: "success", title: "Saved Bracket render.png", message: "/home/u/pics/Bracket render.png" });
    expect(store.getState().status.message).toBe("Saved /home/u/pics/Bracket render.png");
  });

  it("downloads without the shell's saver and lets a cancelled save fail to the dialog", async () => {
    const store = createUiStore();
    const download = vi.fn();
    await captureHooks({ engine: fakeEngine(), store, download }).save("Vantorel render.png", png);
    expect(download).toHaveBeenCalledWith("Vantorel render.png", png);
    const cancelled = { code: "cancelled", message: "cancelled" };
    const hooks = captureHooks({ engine: fakeEngine(), store, saveImageFile: async () => Promise.reject(cancelled), download });
    await expect(hooks.save("x render.png", png)).rejects.toBe(cancelled);
    expect(store.getState().toasts).toHaveLength(0);
  });
});
