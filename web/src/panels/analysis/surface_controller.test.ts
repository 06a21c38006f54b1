import { describe, expect, it } from "vitest";
import { FakeHost } from "../../bridge/fake_host";
import { createUiStore } from "../../store/ui_store";
import { boxWithEdges } from "../../viewport/test_meshes";
import { SurfaceAnalysis, type SurfaceViewport } from "./surface_controller";

function setup(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const host = new FakeHost(answers as never);
  const store = createUiStore();
  store.getState().addModel({ modelId: "m", name: "M", kind: "part", revision: 5, bbox: { min: [-10, -10, -10], max: [10, 10, 10] }, bodies: [{ bodyId: "b", name: "B", meshPath: "p" }] });
  store.getState().setActiveModel("m");
  const calls: string[] = [];
  const mesh = boxWithEdges([-10, -10, -10], [10, 10, 10]);
  const vp: SurfaceViewport = {
    setCurvatureColors: (m, tag) => calls.push(`colours ${m ? [...m.keys()].join() : "off"} ${tag ?? ""}`.trim()),
    setCombLines: (t, e) => calls.push(`combs ${t ? t.length / 6 : 0}/${e ? e.length / 6 : 0}`),
    setAnalysisMarkers: (p) => calls.push(`markers ${p ? p.length / 3 : "off"}`),
    setMeasureAnnotation: (a) => calls.push(`annotation ${a ? a.points.length : "off"}`),
    getMesh: (k) => (k === "m/b" ? mesh : null),
    boundsOf: () => ({ min: [10, -10, 10], max: [10, 10, 10] }),
    setSelection: (refs) => {
      calls.push(`select ${refs.map((r) => `${r.kind}${r.id}`).join()}`);
      return refs.length;
    },
    setViewDirection: (_d, o) => calls.push(`frame ${JSON.stringify(o.fitBox)}`),
    viewDirection: () => [0, 0, -1],
  };
  const timers: Array<() => void> = [];
  const sa = new SurfaceAnalysis({ host, store, viewport: () => vp, setTimer: (fn) => timers.push(fn), clearTimer: () => timers.splice(0) });
  return { host, store, sa, calls, timers };
}

describe("curvature map", () => {
  it("fetches each body's field once per revision and kind and colours the viewport", async () => {
    const { sa, host, store, calls } = setup({ curvature_field: () => ({ values: new Array(24).fill(0.1), min: 0.1, max: 0.1 }) });
    store.getState().setView({ displayMode: "curvature" });
    await sa.refreshCurvature();
    await sa.refreshCurvature();
    expect(host.calls("curvature_field")).toEqual([{ modelId: "m", bodyId: "b", kind: "mean" }]);
    expect(calls).toEqual(["colours m/b mean", "colours m/b mean"]);
    expect(sa.state.range!.hi).toBeCloseTo(0.1);
    store.getState().setView({ displayMode: "shaded" });
    await sa.refreshCurvature();
    expect(calls.at(-1)).toBe("colours off");
  });

  it("shows a wrong-shaped answer as its sentence and in the store", async () => {
    const { sa, store } = setup({ curvature_field: () => ({ nothing: true }) });
    store.getState().setView({ displayMode: "curvature" });
    await sa.refreshCurvature();
    expect(sa.state.curvatureError).toBe("unexpected curvature field response from the surface analysis");
    expect(store.getState().curvatureError).toBe(sa.state.curvatureError);
  });
});

describe("combs", () => {
  it("combs a selected face's boundary edges once the selection rests", async () => {
    const { sa, host, store, timers, calls } = setup({
      curvature_combs: (a) => (a.edgeIds as number[]).map((edgeId) => ({ edgeId, points: [[0, 0, 0], [1, 0, 0]], dirs: [[0, 0, 1], [0, 0, 1]], curvature: [0.1, 0.2] })),
    });
    store.getState().setAnalysis({ combs: { on: true } });
    store.getState().setSelection([{ bodyId: "m/b", kind: "face", id: 6 }]);
    sa.scheduleCombs();
    sa.scheduleCombs();
    expect(timers).toHaveLength(1);
    timers[0]!();
    await new Promise((r) => setTimeout(r, 0));
    expect(host.calls("curvature_combs")).toEqual([{ modelId: "m", edgeIds: [109, 110, 111, 112], samples: 120, bodyId: "b" }]);
    expect(calls.at(-1)).toBe("combs 8/4"); // two teeth and one envelope segment per edge
  });
});

describe("continuity analysis", () => {
  const report = (revision: number) => ({ modelId: "m", revision, edges: [{ edgeId: 111, achieved: "G0", worstPoint: [10, 0, 10] }], faces: [], issues: [{ point: [1, 1, 1], message: "x" }] });

  it("stores the report, marks it, hides markers once out of date, and sends the selection when asked", async () => {
    const { sa, host, store, calls } = setup({ analyze_surfaces: () => report(5) });
    store.getState().setSelection([{ bodyId: "m/b", kind: "edge", id: 111 }, { bodyId: "m/b", kind: "body" }]);
    await sa.runAnalysis(true);
    expect(host.calls("analyze_surfaces")[0]).toMatchObject({ modelId: "m", options: { edgeIds: [111], bodyIds: ["b"] } });
    expect(calls.at(-1)).toBe("markers 1");
    store.getState().updateModel({ ...store.getState().models[0]!, revision: 6 });
    sa.showMarkers();
    expect(calls.at(-1)).toBe("markers off");
  });

  it("focuses a failing edge: selects it, marks its worst point and frames at least a quarter of the model", () => {
    const { sa, calls } = setup({});
    sa.focus({ edgeIds: [111, 999], point: [10, 0, 10] });
    expect(calls[0]).toBe("select edge111");
    expect(calls[1]).toBe("annotation 1");
    const box = JSON.parse(calls[2]!.slice(6)) as { min: number[]; max: number[] };
    expect(box.max[0]! - box.min[0]!).toBeCloseTo(0.25 * Math.hypot(20, 20, 20));
  });
});

describe("curvature readout", () => {
  it("interpolates the field at the surface point under the pointer", async () => {
    const { captureEngine } = await import("../../viewport/test_meshes");
    const { e } = captureEngine();
    e.setView("top", { fit: true, animate: false });
    const host = new FakeHost({ curvature_field: () => ({ values: Array.from({ length: 24 }, (_, i) => (i >= 20 ? 0.5 : 0)), min: 0, max: 0.5 }) } as never);
    const store = createUiStore();
    store.getState().addModel({ modelId: "m", name: "M", kind: "part", revision: 1, bodies: [{ bodyId: "b", name: "B", meshPath: "p" }] });
    store.getState().setActiveModel("m");
    store.getState().setView({ displayMode: "curvature" });
    const vp = e as unknown as SurfaceViewport;
    const sa = new SurfaceAnalysis({ host, store, viewport: () => vp });
    await sa.refreshCurvature();
    const c = e.projectToScreen([0, 0, 10]);
    // The top face's four vertices (20 … 23) carry 0.5.
    expect(sa.readout(c.x, c.y)).toBeCloseTo(0.5);
    expect(sa.readout(2, 2)).toBeNull();
  });
});

describe("report export", () => {
  const report = () => ({ modelId: "m", raw: { modelId: "m", summary: {} } }) as never;

  it("saves the report as JSON to the path the user picked", async () => {
    const { sa, host } = setup({ pick_save_file: () => "/home/u/M-surface-report.json", save_text_file: (a) => ({ path: a.path }) });
    expect(await sa.saveReport(report(), "M.vtpt")).toBe("/home/u/M-surface-report.json");
    expect(host.calls("pick_save_file")).toEqual([
      expect.objectContaining({ defaultPath: "M-surface-report.json", extension: "json", filters: [{ name: "JSON", extensions: ["json"] }] }),
    ]);
    expect(host.calls("save_text_file")).toEqual([
      { path: "/home/u/M-surface-report.json", contents: JSON.stringify({ modelId: "m", summary: {} }, null, 2) },
    ]);
    expect(sa.state.savedTo).toBe("/home/u/M-surface-report.json");
  });

  it("sends nothing when the dialog is cancelled and shows a refused save", async () => {
    const cancelled = setup({ pick_save_file: () => null, save_text_file: () => ({}) });
    expect(await cancelled.sa.saveReport(report(), "M")).toBeNull();
    expect(cancelled.host.calls("save_text_file")).toHaveLength(0);
    expect(cancelled.sa.state.saveError).toBeNull();
    const refused = setup({
      pick_save_file: () => "/x/r.json",
      save_text_file: () => {
        throw { code: "io", message: "cannot write /x/r.json: No such file or directory" };
      },
    });
    expect(await refused.sa.saveReport(report(), "M")).toBeNull();
    expect(refused.sa.state.saveError).toBe("cannot write /x/r.json: No such file or directory");
  });
});
