import { describe, expect, it } from "vitest";
import { kKdmClosedOutward, type KdmMesh } from "../mesh/kdm";
import { boxWithEdges, captureEngine } from "./test_meshes";
import type { ViewerEngine } from "./viewer_engine";

type V3 = [number, number, number];

const closed = (mesh: KdmMesh): KdmMesh => ({ ...mesh, flags: mesh.flags | kKdmClosedOutward });
const small = (): KdmMesh => boxWithEdges([-10, -10, -10], [10, 10, 10]);
/** A closed box whose first vertex is not a number: its triangles collapse and the box has holes. */
const holed = (): KdmMesh => {
  const m = closed(small());
  const positions = Float32Array.from(m.positions);
  positions[0] = NaN;
  return { ...m, positions };
};

/** An engine showing `mesh` as "m/a" through a fitted camera, after `then`; how its faces were drawn, a frame later. */
function sides(mesh: KdmMesh, then: (e: ViewerEngine) => void = () => {}): ReturnType<ViewerEngine["getFaceSides"]> {
  const { e } = captureEngine();
  e.removeBody("m/b");
  e.loadBody("m/a", mesh, { fit: true });
  then(e);
  e.renderNow();
  return e.getFaceSides("m/a");
}

describe("back faces skipped", () => {
  const cut = { normal: [1, 0, 0] as V3, offset: 0, flip: false };
  const cases: Array<{ what: string; mesh: () => KdmMesh; then?: (e: ViewerEngine) => void; drawn: "front" | "both" }> = [
    { what: "a closed outward solid seen from outside", mesh: () => closed(small()), drawn: "front" },
    { what: "in perspective too", mesh: () => closed(small()), then: (e) => e.setProjection("persp"), drawn: "front" },
    { what: "with opaque looks on some faces", mesh: () => closed(small()), then: (e) => e.setBodyAppearance("m/a", { color: "#ff0000" }, [{ faceIds: [2], appearance: { color: "#00ff00" } }]), drawn: "front" },
    { what: "in curvature or heat colours", mesh: () => closed(small()), then: (e) => e.setDisplayMode("curvature"), drawn: "front" },
    { what: "a mesh that does not say it is closed (sheet, import, invalid body)", mesh: small, drawn: "both" },
    { what: "a closed mesh with triangles dropped on the way", mesh: holed, drawn: "both" },
    { what: "a section cutting the view", mesh: () => closed(small()), then: (e) => e.setSection(cut), drawn: "both" },
    { what: "a section put away again", mesh: () => closed(small()), then: (e) => (e.setSection(cut), e.renderNow(), e.setSection(null)), drawn: "front" },
    { what: "a see-through look", mesh: () => closed(small()), then: (e) => e.setBodyAppearance("m/a", { color: "#ff0000", opacity: 0.5 }), drawn: "both" },
    { what: "one see-through face", mesh: () => closed(small()), then: (e) => e.setBodyAppearance("m/a", null, [{ faceIds: [3], appearance: { opacity: 0.4 } }]), drawn: "both" },
    { what: "zebra stripes, which every body shares", mesh: () => closed(small()), then: (e) => e.setDisplayMode("zebra"), drawn: "both" },
  ];
  for (const c of cases) {
    it(c.what, () => {
      expect(sides(c.mesh(), c.then)).toBe(c.drawn);
    });
  }

  it("keeps both sides of a body the perspective camera is inside, and only of that one", () => {
    const { e } = captureEngine();
    e.removeBody("m/b");
    e.setProjection("persp");
    e.loadBody("m/near", closed(small()), { fit: true });
    // Around the camera, wherever the fit put it.
    e.loadBody("m/room", closed(boxWithEdges([-5000, -5000, -5000], [5000, 5000, 5000])));
    e.renderNow();
    expect([e.getFaceSides("m/near"), e.getFaceSides("m/room")]).toEqual(["front", "both"]);
    // In orthographic view the near plane lies before the whole scene: nothing is seen from inside.
    e.setProjection("ortho");
    e.renderNow();
    expect([e.getFaceSides("m/near"), e.getFaceSides("m/room")]).toEqual(["front", "front"]);
  });

  it("draws a capture by the same rule, with the capture's own section", async () => {
    const during: Array<string | null> = [];
    let engine: ViewerEngine | null = null;
    const { e } = captureEngine(4096, () => engine && during.push(engine.getFaceSides("m/a")));
    engine = e;
    e.removeBody("m/b");
    e.loadBody("m/a", closed(small()), { fit: true });
    during.length = 0;
    await e.capture(["iso"], 16, { section: cut, axes: false });
    await e.capture(["iso"], 16, { section: null, axes: false });
    // Each capture draws once, then the view is drawn again as it was.
    expect(during).toEqual(["both", "front", "front", "front"]);
  });
});
