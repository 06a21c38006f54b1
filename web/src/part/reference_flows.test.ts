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
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toEqual([["Could not add broken.png", "cannot read the file"]]);
  });
});
