import { describe, expect, it } from "vitest";
import { createUiStore } from "../../store/ui_store";
import { baseFrame } from "../geometry";
import { finishSession, framingBox, framingBox3, openSketchOnFace, sketchOnFaceOffer, planeFrame, sessionFrame, sessionPlane, type SelectedFace } from "./session";

const face: SelectedFace = { modelId: "m1", bodyId: "b2", point: [1.23456, -0.00001, 10], normal: [0, 0, 2] };

describe("the plane and frame a session starts with", () => {
  it("takes the edited plane, the session's, the selected face of this model, else XY", () => {
    const session = { modelId: "m1" };
    expect(sessionPlane(session, { plane: { base: "YZ" } }, face)).toEqual({ base: "YZ" });
    expect(sessionPlane({ ...session, plane: { ref: "datum1" } }, null, face)).toEqual({ ref: "datum1" });
    expect(sessionPlane(session, null, face)).toEqual({ face: { near: [[1.235, 0, 10]] }, body: "b2" });
    expect(sessionPlane(session, null, { ...face, modelId: "m2" })).toEqual({ base: "XY" });
  });

  it("frames a face plane from the face until the first solve, and computes base and explicit planes", () => {
    const plane = sessionPlane({ modelId: "m1" }, null, face);
    expect(sessionFrame({ plane, featureId: null, report: null, face, parameters: [] })).toEqual({
      origin: [0, 0, 10], u: [1, 0, 0], v: [0, 1, 0], normal: [0, 0, 1],
    });
    expect(sessionFrame({ plane: { ref: "datum1" }, featureId: null, report: null, face: null, parameters: [] })).toBeNull();
    const reported = { sketches: [{ id: "s1", frame: { origin: [0, 0, 3], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] } }] };
    expect(sessionFrame({ plane: { base: "XY" }, featureId: "s1", report: reported, face: null, parameters: [] })!.origin).toEqual([0, 0, 3]);
    const params = [{ name: "h", value: 4 }];
    expect(planeFrame({ base: "XZ", offset: "h+1" }, params)).toEqual(baseFrame("XZ", 5));
    expect(planeFrame({ base: "XY", offset: "missing*2" }, params)).toEqual(baseFrame("XY", 0));
    expect(planeFrame({ origin: [0, 0, 0], normal: [1, 0, 0], offset: 2 }, params)).toEqual({ origin: [2, 0, 0], u: [0, 1, 0], v: [0, 0, 1], normal: [1, 0, 0] });
    expect(planeFrame({ origin: [0, 0, 0], normal: [0, 0, 0] }, params)).toBeNull();
  });

  it("frames the key points with circles' squares, or the default box of an empty sketch", () => {
    expect(framingBox([])).toEqual({ min: [-80, -70], max: [80, 70] });
    expect(framingBox3(baseFrame("XZ", 5), [])).toEqual({ min: [-80, -5, -70], max: [80, -5, 70] });
    expect(framingBox([{ id: "c1", type: "circle", center: [0, 0], radius: 10 }, { id: "p1", type: "point", at: [30, 0] }])).toEqual({
      min: [-10 - 15, -10 - 15], max: [30 + 15, 10 + 15],
    });
  });
});

describe("after the part accepted the sketch", () => {
  const result = { document: { features: [{ id: "f1", type: "extrude", sketch: "s0" }, { id: "s0", type: "sketch" }, { id: "s7", type: "sketch" }] } };

  it("closes the session, selects the new sketch and offers the sketch-ready hint", () => {
    const store = createUiStore();
    store.getState().openSketch({ modelId: "m1" });
    finishSession(store, { modelId: "m1" }, result, [{ id: "f1" }, { id: "s0" }], 1);
    expect(store.getState()).toMatchObject({ sketchSession: null, selectedFeatureId: "s7", sketchHint: { modelId: "m1", sketchId: "s7" } });
    const noRegions = createUiStore();
    finishSession(noRegions, { modelId: "m1" }, result, [{ id: "f1" }, { id: "s0" }], 0);
    expect(noRegions.getState().sketchHint).toBeNull();
  });

  it("opens the follow-up editor, handing the sketch only to extrude and revolve", () => {
    for (const [then, initial] of [["extrude", { sketch: "s7" }], ["sweep", null]] as const) {
      const store = createUiStore();
      finishSession(store, { modelId: "m1", then }, result, [{ id: "f1" }, { id: "s0" }], 1);
      expect(store.getState().featureEditor).toMatchObject({ modelId: "m1", type: then, initial });
    }
  });
});

describe("the sketch-on-face offer", () => {
  const part = { modelId: "m1", name: "P", kind: "part" as const, bodies: [] };
  const faceRef = { bodyId: "m1/b2", kind: "face" as const, id: 4 };
  const planar = () => ({ point: [1, 2, 3] as [number, number, number], normal: [0, 0, 1] as [number, number, number] });
  const base = { models: [part], selection: [faceRef], sketchSession: null, featureEditor: null };

  it("offers exactly one planar face of a part while nothing is being edited", () => {
    expect(sketchOnFaceOffer(base, planar)).toEqual({ modelId: "m1", bodyId: "b2", point: [1, 2, 3], normal: [0, 0, 1] });
    const refused = [
      { ...base, selection: [faceRef, faceRef] },
      { ...base, selection: [{ ...faceRef, kind: "edge" as const }] },
      { ...base, models: [{ ...part, kind: "assembly" as const }] },
      { ...base, sketchSession: { modelId: "m1" } },
      { ...base, featureEditor: { modelId: "m1", type: "extrude" } },
    ];
    for (const state of refused) expect(sketchOnFaceOffer(state, planar)).toBeNull();
    expect(sketchOnFaceOffer(base, () => null)).toBeNull();
  });

  it("opens a new sketch on the face of the activated model", () => {
    const store = createUiStore();
    store.getState().addModel({ ...part, modelId: "m0" });
    store.getState().addModel(part);
    store.getState().setActiveModel("m0");
    const face = sketchOnFaceOffer(base, planar)!;
    openSketchOnFace(store, face);
    expect(store.getState().activeModelId).toBe("m1");
    expect(store.getState().sketchSession).toEqual({ modelId: "m1", featureId: null, face });
  });
});
