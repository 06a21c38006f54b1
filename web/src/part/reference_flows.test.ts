import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { addReferenceImage, dropFiles, openAsReference, type DroppedFile } from "./reference_flows";

function setup(kind: "part" | "assembly" = "part") {
  const store = createUiStore();
  store.getState().addModel({ modelId: "p", name: "P", kind, bodies: [{ bodyId: "b", name: "b", meshPath: "m" }], bbox: { min: [0, 0, 0], max: [10, 20, 30] } });
  const applied: unknown[][] = [];
  const deps = {
    store,
    camera: () => ({ position: [0, 0, 100] as [number, number, number], target: [0, 0, 0] as [number, number, number] }),
    apply: async (_m: string, ops: unknown[]) => {
      applied.push(ops);
      return { ok: true as const, state: { document: { references: [{ id: "r0" }, { id: "r9" }] }, report: { revision: 2 } } as never };
    },
  };
  return { store, applied, deps };
}

describe("adding reference images", () => {
  it("adds on the plane facing the camera and starts moving the new image", async () => {
    const { store, applied, deps } = setup();
    expect(openAsReference(deps, "/photos/Front View.JPG")).toBe(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(applied[0]).toEqual([{ op: "add_reference", reference: { name: "Front View", image: { path: "/photos/Front View.JPG" }, plane: { base: "XY" }, placement: { origin: [5, 10], width: 36 }, opacity: 0.6 } }]);
    expect(store.getState().referenceEdit).toEqual({ modelId: "p", referenceId: "r9", mode: "move", points: [] });
    expect(openAsReference(deps, "/model.step")).toBe(false);
  });

  it("asks for a part first", async () => {
    const { store, applied, deps } = setup("assembly");
    expect(await addReferenceImage(deps, "x", { path: "/x.png" })).toBe(false);
    expect(applied).toEqual([]);
    expect(store.getState().toasts[0]).toMatchObject({ kind: "info", title: "Open or create a part first", message: "Reference images are placed in a part, as a tracing underlay." });
  });

  it("imports dropped images, reports the ones that fail and hands back the rest", async () => {
    const { store, applied, deps } = setup();
    const file = (name: string, type: string, size = 10) => ({ name, type, size }) as unknown as DroppedFile;
    const codec = {
      readDataUrl: async (f: Blob) => ((f as DroppedFile).name === "broken.png" ? Promise.reject(new Error("io")) : "data:image/png;base64,AA"),
      decode: async () => null,
      encodeJpeg: async () => "",
    };
    const rest = await dropFiles(deps, [file("a.png", "image/png"), file("broken.png", ""), file("part.step", "")], codec);
    expect(rest.map((f) => f.name)).toEqual(["part.step"]);
    expect(applied).toHaveLength(1);
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([
      ["Could not add broken.png", "cannot read the file"],
      ["Dropping files is not supported here", "Use Open… to choose a file."],
    ]);
    const opened: string[] = [];
    await dropFiles(deps, [file("part.step", "")], codec, (fs) => opened.push(...fs.map((f) => f.name)));
    expect(opened).toEqual(["part.step"]);
  });
});

import { ReferenceManipulator, type PointerSample } from "./reference_flows";
import type { Placement, ReferenceRecord } from "./references";

describe("direct manipulation", () => {
  const down = (x: number, y: number, shift = false): PointerSample => ({ rayOrigin: [x, y, 50], rayDirection: [0, 0, -1], shift, touch: false });
  function manipulator(mode: "move" | "calibrate" = "move") {
    const ref: ReferenceRecord = { id: "r", image: {}, plane: { base: "XY" }, placement: { origin: [0, 0], width: 40 } };
    const log: { drafts: Array<Placement | null>; points: number[][]; sent: unknown[] } = { drafts: [], points: [], sent: [] };
    const m = new ReferenceManipulator({
      reference: () => ref,
      report: () => null,
      mode: () => mode,
      aspect: () => 0.5,
      pixelSize: () => 0.5,
      project: (p) => [p[0] * 2, -p[1] * 2],
      showDraft: (p) => log.drafts.push(p),
      addPoint: (p) => log.points.push(p),
      send: async (patch) => log.sent.push(patch),
    });
    return { m, log };
  }
  it("moves the image from inside and sends the placement once on release", async () => {
    const { m, log } = manipulator();
    expect(m.press(down(5, 5))).toBe(true);
    m.move(down(8, 1));
    await m.release(down(8, 1));
    expect(log.sent).toEqual([{ placement: { origin: [3, -4], width: 40 } }]);
    expect(log.drafts.at(-1)).toBeNull();
  });
  it("leaves a press outside the image to the viewport and takes calibration points on release", async () => {
    const { m } = manipulator();
    expect(m.press(down(35, 0))).toBe(false);
    const cal = manipulator("calibrate");
    expect(cal.m.press(down(1.23456, 2))).toBe(true);
    await cal.m.release(down(1.23456, 2));
    expect(cal.log.points).toEqual([[1.23456, 2]]);
  });
});
