import { describe, expect, it, vi } from "vitest";
import { boxWithEdges } from "./test_meshes";
import { ViewerEngine, type RendererLike } from "./viewer_engine";
import type { Vec3 } from "./scene_math";

function engine(projection: "ortho" | "persp") {
  const renderer: RendererLike = { domElement: { style: {} }, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: vi.fn() }, { projection }, {
    createRenderer: () => renderer,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  });
  // A 20 mm box, looked at from an oblique direction so that no plane below is seen edge-on.
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.setViewDirection([1, -2, 3], { fit: true, animate: false });
  return e;
}

const close = (a: Vec3 | null, b: Vec3, digits = 6) => {
  expect(a).not.toBeNull();
  a!.forEach((v, i) => expect(v).toBeCloseTo(b[i]!, digits));
};

describe("screen and ray utilities", () => {
  it.each(["ortho", "persp"] as const)("a pixel's ray meets a plane at the point that projects to that pixel (%s)", (projection) => {
    const e = engine(projection);
    const planes: Array<{ origin: Vec3; normal: Vec3; point: Vec3 }> = [
      { origin: [0, 0, 3], normal: [0, 0, 1], point: [4, -7, 3] },
      { origin: [5, 0, 0], normal: [1, 0, 0], point: [5, 2, -6] },
      { origin: [1, 1, 1], normal: [0, 0.6, 0.8], point: [3, 1.8, 0.4] },
    ];
    for (const { origin, normal, point } of planes) {
      const screen = e.projectPoint(point)!;
      expect(screen.x).toBeGreaterThan(0);
      expect(screen.x).toBeLessThan(800);
      close(e.rayPlane(screen.x, screen.y, origin, normal), point, 4);
    }
    const ray = e.pointerRay(400, 300);
    expect(Math.hypot(...ray.direction)).toBeCloseTo(1, 9);
    expect(e.canvasSize()).toEqual({ width: 800, height: 600 });
  });

  it("a ray along the plane meets nothing; a point behind the perspective camera has no pixel", () => {
    const top = engine("persp");
    top.setView("top", { fit: true, animate: false });
    expect(top.rayPlane(400, 300, [0, 0, 0], [1, 0, 0])).toBeNull();
    const camera = top.getCameraState().position as Vec3;
    const behind: Vec3 = [camera[0], camera[1], camera[2] + 50];
    expect(top.projectPoint(behind)).toBeNull();
    expect(top.projectPoint([NaN, 0, 0])).toBeNull();
    top.setProjection("ortho");
    expect(top.projectPoint(behind)).not.toBeNull();
  });

  it("picks the first face point under a pixel and tells planar faces from others", () => {
    const e = engine("ortho");
    e.setView("top", { fit: true, animate: false });
    const centre = e.projectPoint([2, 3, 10])!;
    const hit = e.pickPoint(centre.x, centre.y)!;
    expect(hit.bodyId).toBe("m/b");
    close(hit.point, [2, 3, 10], 4);
    expect(e.pickPoint(2, 2)).toBeNull();
    const top = e.pick(centre.x, centre.y)!;
    expect(top.kind).toBe("face");
    const plane = e.planarFace(top)!;
    close(plane.normal, [0, 0, 1]);
    expect(plane.point[2]).toBeCloseTo(10, 6);
    expect(e.planarFace({ bodyId: "m/b", kind: "face", id: 9999 })).toBeNull();
    expect(e.planarFace({ bodyId: "m/b", kind: "edge", id: 111 })).toBeNull();
  });
});
