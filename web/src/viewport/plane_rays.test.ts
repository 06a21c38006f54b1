import { describe, expect, it } from "vitest";
import { asSketchViewport } from "../sketch/editor/viewport_port";
import { boxWithEdges } from "./test_meshes";
import { ViewerEngine, type RendererLike } from "./viewer_engine";

function engine(projection: "ortho" | "persp") {
  const canvas = Object.assign(new EventTarget(), { style: {} as Record<string, string>, getBoundingClientRect: () => ({ left: 0, top: 0 }) });
  const renderer: RendererLike = { domElement: canvas as never, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: () => undefined }, { projection }, {
    createRenderer: () => renderer,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  });
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.setView("iso", { fit: true, animate: false });
  return e;
}

describe("rays from the canvas onto a plane", () => {
  it.each(["ortho", "persp"] as const)("meets the plane at the point that projects to the pixel (%s)", (projection) => {
    const e = engine(projection);
    expect(e.canvasSize()).toEqual({ width: 800, height: 600 });
    for (const [p, origin, normal] of [
      [[3, -4, 0], [0, 0, 0], [0, 0, 1]],
      [[5, 2, 7], [0, 0, 7], [0, 0, -1]],
      [[1, 6, -2], [1, 0, 0], [1, 0, 0]],
    ] as const) {
      const px = e.projectPoint([...p])!;
      const hit = e.rayPlane(px.x, px.y, [...origin], [...normal])!;
      for (let i = 0; i < 3; i++) expect(hit[i]).toBeCloseTo(p[i]!, 6);
    }
  });

  it("finds no point on a plane that the view ray runs along, and offers the sketch overlay its port", () => {
    const e = engine("ortho");
    e.setView("top", { fit: true, animate: false });
    expect(e.rayPlane(400, 300, [0, 0, 0], [1, 0, 0])).toBeNull();
    expect(asSketchViewport(e)).toBe(e);
  });
});
