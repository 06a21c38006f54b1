import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource } from "../bridge/model_source";
import { readKdmMesh } from "../mesh/kdm";
import { createUiStore, type EntityRef } from "../store/ui_store";
import { AssemblyController } from "./controller";
import { buildPatch, edgeMidPoint, faceSamplePoint, initialForm, kTwoComponents, MateEditorSession, needsTwoComponents, offeredTypes, readNumber, recordedPick } from "./mate_editor";
import { assembly, meshBytes } from "./test_fixtures";
import type { AsmMate } from "./types";

const mesh = readKdmMesh(meshBytes());
const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(mates: AsmMate[] = []) {
  const host = new FakeHost();
  const store = createUiStore();
  const ctl = new AssemblyController({ store, source: createModelSource(host), viewport: () => null, settleMs: 0 });
  store.getState().addModel({ modelId: "a1", name: "Box", kind: "assembly", bodies: [] });
  store.getState().setAssembly("a1", assembly([{ id: "c1", name: "Base" }, { id: "c2", at: [30, 0, 0] }], { mates }));
  const open = (request: { mateId?: string; type?: string } = {}) => new MateEditorSession({ modelId: "a1", ...request }, { store, controller: ctl, meshOf: () => mesh });
  let picked: EntityRef[] = [];
  const pick = (bodyId: string, kind: "face" | "edge", id: number) => {
    picked = [...picked, { bodyId, kind, id }];
    store.getState().setSelection(picked);
  };
  return { host, store, ctl, open, pick };
}

describe("sample points", () => {
  it("takes the centroid of a face's largest triangle and the middle of an edge by length", () => {
    expect(faceSamplePoint(mesh, 10)).toEqual([1 / 3, 1 / 3, 0]);
    const mid = edgeMidPoint(mesh, 7)!;
    expect(mid[0]).toBeCloseTo(0.375, 6);
    expect(mid[1]).toBeCloseTo(0.375, 6);
    expect(faceSamplePoint(mesh, 99)).toBeNull();
  });
});

describe("mate editor", () => {
  it("fills slots from picks and warns when both name the same component", () => {
    const t = setup();
    const ed = t.open();
    t.pick("a1/c1/b0", "face", 10);
    t.pick("a1/c1/b0", "edge", 7);
    t.pick("other/x/b0", "face", 10);
    expect(ed.form.slots.a).toEqual({ component: "c1", face: { near: [[0.3333, 0.3333, 0]] } });
    expect(ed.form.slots.b).toEqual({ component: "c1", edge: { near: [[0.375, 0.375, 0]] } });
    ed.chooseType("parallel");
    expect(needsTwoComponents(ed.form)).toBe(true);
    expect(ed.enabled).toBe(false);
    expect(kTwoComponents).toBe("Pick entities on at least two different components.");
    expect(ed.slotText("a")).toEqual({ text: "Base · face", detail: null });
  });

  it("chooses the first suggested type and ignores answers for an older pair", async () => {
    const t = setup();
    const answers: Array<(v: unknown) => void> = [];
    t.host.answer("mate_options", () => new Promise((r) => answers.push(r)));
    const ed = t.open();
    t.pick("a1/c1/b0", "face", 10);
    t.pick("a1/c2/b0", "face", 11);
    ed.clear("b");
    t.pick("a1/c2/b0", "face", 12);
    answers[1]!({ types: ["concentric", "coincident"], a: { kind: "face", surface: "cylinder", radius: 4 }, b: { kind: "face", surface: "datum" } });
    await flush();
    answers[0]!({ types: ["distance"] });
    await flush();
    expect(ed.form.type).toBe("concentric");
    expect(offeredTypes(ed.form.options).slice(0, 3)).toEqual(["concentric", "coincident", "gear"]);
    expect(ed.suggestion()).toBe("Suggested for face + face: Concentric");
    expect(ed.slotText("a").detail).toBe("cylinder · r 4.00 mm");
    expect(ed.slotText("b").detail).toBe("datum face");
    expect(ed.form.slots.b!.face!.near[0]![0]).toBeCloseTo(-30, 3);
  });

  it("records the kind and size of each picked face from the answer for its own pair", async () => {
    const t = setup();
    t.host.answer("mate_options", () => ({ types: ["concentric"], a: { kind: "axis", surface: "cylinder", radius: 4.99999999 }, b: { kind: "plane", surface: "plane" } }));
    const ed = t.open();
    t.pick("a1/c1/b0", "face", 10);
    t.pick("a1/c2/b0", "face", 11);
    await flush();
    expect(ed.form.slots.a!.face).toEqual({ near: [[0.3333, 0.3333, 0]], surface: "cylinder", radius: 5 });
    expect(ed.form.slots.b!.face!.surface).toBe("plane");
    expect(ed.form.slots.b!.face!.radius).toBeUndefined();
  });

  it.each([
    ["a cylinder pick", { face: { near: [[1, 2, 3]] } }, { kind: "axis", surface: "cylinder", radius: 3 }, { near: [[1, 2, 3]], surface: "cylinder", radius: 3 }],
    ["a sphere pick", { face: { near: [[1, 2, 3]] } }, { kind: "point", surface: "sphere", radius: 2 }, { near: [[1, 2, 3]], surface: "sphere", radius: 2 }],
    ["a plane pick", { face: { near: [[1, 2, 3]] } }, { kind: "plane", surface: "plane", radius: 7 }, { near: [[1, 2, 3]], surface: "plane" }],
    ["a free-form answer", { face: { near: [[1, 2, 3]] } }, { kind: "plane", surface: "datum" }, { near: [[1, 2, 3]] }],
    ["no answer", { face: { near: [[1, 2, 3]] } }, undefined, { near: [[1, 2, 3]] }],
    ["a selector written by hand", { face: { near: [[1, 2, 3]], normal: "+Z" } }, { kind: "plane", surface: "plane" }, { near: [[1, 2, 3]], normal: "+Z" }],
    ["two near points", { face: { near: [[1, 2, 3], [4, 5, 6]] } }, { kind: "plane", surface: "plane" }, { near: [[1, 2, 3], [4, 5, 6]] }],
    ["an edge pick", { edge: { near: [[1, 2, 3]] } }, { kind: "circle", surface: "circle", radius: 3 }, undefined],
  ] as const)("%s keeps what it can of its face", (_what, ref, described, face) => {
    const out = recordedPick({ component: "c1", ...ref } as never, described as never);
    expect(out.face).toEqual(face);
    if (!face) expect(out).toEqual({ component: "c1", ...ref });
  });

  it("advances a width mate's active slot through all four faces", () => {
    const t = setup();
    const ed = t.open({ type: "width" });
    const seen = [ed.form.active];
    for (const [c, f] of [["c1", 10], ["c1", 11], ["c2", 12], ["c2", 13]] as const) {
      t.pick(`a1/${c}/b0`, "face", f);
      seen.push(ed.form.active);
    }
    expect(seen).toEqual(["a", "b", "c", "d", "a"]);
    expect(ed.enabled).toBe(true);
  });

  it.each([
    ["distance", { value: "" }, false],
    ["distance", { value: "12" }, true],
    ["distance", { limit: true, min: "", max: "" }, false],
    ["distance", { limit: true, max: "4" }, true],
    ["gear", { ratio: "0" }, false],
    ["gear", { ratio: "abc" }, false],
    ["gear", { ratio: "2.5" }, true],
    ["parallel", {}, true],
  ])("%s with %j can apply: %s", (type, patch, enabled) => {
    const t = setup();
    const ed = t.open({ type });
    t.pick("a1/c1/b0", "face", 10);
    t.pick("a1/c2/b0", "face", 10);
    ed.edit(patch);
    expect(ed.enabled).toBe(enabled);
  });

  it("sends a new mate with an expression value and closes, clearing the selection", async () => {
    const t = setup();
    t.host.answer("apply_assembly_operations", () => assembly([{ id: "c1" }, { id: "c2" }], { revision: 2 }));
    const ed = t.open({ type: "distance" });
    t.pick("a1/c1/b0", "face", 10);
    t.pick("a1/c2/b0", "face", 10);
    ed.edit({ value: " gap * 2 ", flip: true });
    expect(await ed.apply()).toBe(true);
    const op = (t.host.calls("apply_assembly_operations")[0]!.ops as unknown[])[0];
    expect(op).toEqual({
      op: "add_mate",
      mate: { type: "distance", a: { component: "c1", face: { near: [[0.3333, 0.3333, 0]] } }, b: { component: "c2", face: { near: [[-29.6667, 0.3333, 0]] } }, value: "gap * 2", flip: true },
    });
    expect(t.store.getState().selection).toEqual([]);
    expect(t.store.getState().toasts).toEqual([]);
  });

  it("switching a distance mate to parallel clears its value in the patch; a rejection stays in the form", async () => {
    const mates: AsmMate[] = [{ id: "m1", type: "distance", a: { component: "c1" }, b: { component: "c2" }, value: 5, min: 1 }];
    const t = setup(mates);
    t.host.answer("apply_assembly_operations", () => {
      throw { code: "bad_request", message: "faces are not planar", hint: "pick planes" };
    });
    const ed = t.open({ mateId: "m1" });
    expect([ed.title, ed.applyLabel, ed.form.limit, ed.form.value]).toEqual(["Edit m1", "Update", true, "5"]);
    ed.chooseType("parallel");
    expect(buildPatch(ed.form)).toEqual({ type: "parallel", a: { component: "c1" }, b: { component: "c2" }, value: null, min: null, max: null, ratio: null, flip: null, c: null, d: null });
    expect(await ed.apply()).toBe(false);
    expect(ed.form.error).toBe("faces are not planar (pick planes)");
    expect(ed.form.type).toBe("parallel");
    expect(t.store.getState().toasts).toEqual([]);
  });

  it("sends only the component for lock and fixed mates", () => {
    const form = initialForm({ modelId: "a1" }, null);
    const full = { component: "c1", face: { near: [[0, 0, 0]] as [number, number, number][] } };
    const lock = { ...form, type: "lock", slots: { a: full, b: { ...full, component: "c2" } } };
    expect(buildPatch(lock)).toMatchObject({ type: "lock", a: { component: "c1" }, b: { component: "c2" } });
    expect(buildPatch({ ...form, type: "fixed", slots: { a: full } })).toMatchObject({ a: { component: "c1" }, b: null });
    expect([readNumber("  "), readNumber("1e3"), readNumber(" d1 ")]).toEqual([undefined, 1000, "d1"]);
  });
});
