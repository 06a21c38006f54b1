import { describe, expect, it, vi } from "vitest";
import { createUiStore } from "../store/ui_store";
import { boxWithEdges } from "../viewport/test_meshes";
import { ViewerEngine, type PointerSample, type RendererLike } from "../viewport/viewer_engine";
import { installDragTool } from "./drag_viewport";

function engine() {
  const renderer: RendererLike = { domElement: { style: {} }, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() }, {}, {
    createRenderer: () => renderer,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  });
  e.loadBody("a1/c2/b0", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.setView("top", { fit: true, animate: false });
  return e;
}

const press = (x: number, y: number, extra: Partial<PointerSample> = {}): PointerSample => ({
  x, y, pointerType: "mouse", button: 0, pressed: true, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...extra,
});

describe("move mode over the viewport", () => {
  it("drags the component under a press in the view plane through the grabbed point, and leaves other presses to the viewport", async () => {
    const e = engine();
    const store = createUiStore();
    const calls: unknown[][] = [];
    const state = { report: { bodies: [{ bodyId: "c2/b0", componentId: "c2" }] } };
    const controller = {
      state: () => state as never,
      dragStart: (_m: string, c: string, p: number[]) => (calls.push(["start", c, p.map((v) => Math.round(v * 1000) / 1000)]), true),
      dragMove: (p: number[]) => void calls.push(["move", p.map((v) => Math.round(v * 1000) / 1000)]),
      dragEnd: async () => void calls.push(["end"]),
      dragCancel: () => void calls.push(["cancel"]),
    };
    const remove = installDragTool(e, "a1", controller, store);
    const tool = e.getPointerInterceptor()!;
    expect(tool.down(press(2, 2))).toBe(false);
    const grab = e.projectPoint([2, 3, 10])!;
    expect(tool.down(press(grab.x, grab.y, { ctrlKey: true }))).toBe(false);
    expect(tool.down(press(grab.x, grab.y))).toBe(true);
    expect(store.getState().selectedComponentId).toBe("c2");
    const to = e.projectPoint([5, -4, 10])!;
    tool.move(press(to.x, to.y));
    tool.up(press(to.x, to.y));
    await Promise.resolve();
    expect(calls).toEqual([["start", "c2", [2, 3, 10]], ["move", [5, -4, 10]], ["end"]]);
    remove();
    expect(e.getPointerInterceptor()).toBeNull();
  });

  it("a removal after another tool took the pointer leaves that tool", () => {
    const e = engine();
    const remove = installDragTool(e, "a1", { state: () => null, dragStart: () => false, dragMove() {}, dragEnd: async () => {}, dragCancel() {} } as never, createUiStore());
    const other = { down: () => true, move() {}, up() {}, cancel() {} };
    e.setPointerInterceptor(other);
    remove();
    expect(e.getPointerInterceptor()).toBe(other);
  });
});
