import { describe, expect, it } from "vitest";
import { baseFrame, type P3 } from "../geometry";
import { harness } from "./test_support";
import { asSketchViewport, overlayView, pointerSample, sketchInterceptor, type SketchViewportPort, type ViewportPointer } from "./viewport_port";

/** A top view of the XZ plane: 1 px = 0.5 mm, the canvas centre on the origin; the top strip misses the plane. */
function fakePort(): SketchViewportPort & { interceptor: unknown } {
  const port = {
    interceptor: null as unknown,
    setPointerInterceptor(i: unknown) {
      port.interceptor = i;
    },
    rayPlane: (x: number, y: number, origin: P3): P3 | null => (y < 10 ? null : [(x - 100) * 0.5, origin[1], (100 - y) * 0.5]),
    pixelSize: () => 0.5,
    projectPoint: (p: P3) => ({ x: 100 + p[0] * 2, y: 100 - p[2] * 2 }),
    canvasSize: () => ({ width: 200, height: 200 }),
    on: () => () => undefined,
    pick: () => ({ kind: "edge", bodyId: "b1", id: 3 }),
    getEdgePolyline: (): P3[] => [[0, 0, 0], [1, 0, 0], [2, 0, 5]],
  };
  return port;
}
const pointer = (x: number, y: number, extra: Partial<ViewportPointer> = {}): ViewportPointer => ({ x, y, pointerType: "mouse", shiftKey: false, metaKey: false, ctrlKey: false, ...extra });

describe("the viewport link of the sketch overlay", () => {
  it("maps pointers onto the sketch plane with the tolerance of the pointer kind", () => {
    const port = fakePort();
    const frame = baseFrame("XZ");
    expect(pointerSample(pointer(120, 80, { metaKey: true }), port, frame, false, false)).toEqual({ at: [10, 10], tol: 4, shift: true, grid: 10 });
    expect(pointerSample(pointer(120, 80, { pointerType: "pen" }), port, frame, false, false)!.tol).toBe(6);
    expect(pointerSample(pointer(120, 80), port, frame, true, true)).toMatchObject({ tol: 9, modelEdge: [1, 0, 0] });
    expect(pointerSample(pointer(120, 5), port, frame, false, false)).toBeNull();
    expect(pointerSample(pointer(120, 80), port, null, false, false)).toBeNull();
  });

  it("claims presses on the plane for the controller and leaves misses to the viewport", async () => {
    const port = fakePort();
    const { controller } = harness(null);
    const interceptor = sketchInterceptor(controller, { ...port, rayPlane: (x, y) => (y < 10 ? null : [(x - 100) * 0.5, (100 - y) * 0.5, 0]) }, () => false);
    expect(interceptor.down(pointer(100, 5))).toBe(false);
    controller.setTool("point");
    expect(interceptor.down(pointer(130, 60))).toBe(true);
    interceptor.up(pointer(130, 60));
    await controller.idle();
    expect(controller.getState().content.entities).toEqual([{ id: "p1", type: "point", at: [15, 20] }]);
  });

  it("offers the port only when the viewport has every member, and draws within the visible box", () => {
    expect(asSketchViewport({ pixelSize: () => 1 })).toBeNull();
    const port = fakePort();
    expect(asSketchViewport(port)).toBe(port);
    const view = overlayView({ ...port, rayPlane: (x, y, origin) => [(x - 100) * 0.5, origin[1], (100 - y) * 0.5] }, baseFrame("XZ"), "dark", "#00f", "#888");
    expect(view.visible).toEqual({ min: [-50, -50], max: [50, 50] });
    expect(view.gridStep).toBe(20);
    expect(view.project([10, 5])).toEqual([120, 90]);
  });
});
