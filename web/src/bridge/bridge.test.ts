import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake_host";
import { errorText, isErrorBody } from "./errors";
import { callCommand, callPlain, callService, subscribe } from "./invoke";
import { createModelSource, hasCapability, type Fetcher } from "./model_source";

describe("error texts and bodies", () => {
  it.each([
    { value: { code: "io", message: "disk full", hint: "free some space" }, text: "disk full (free some space)" },
    { value: { code: "io", message: "disk full", hint: "" }, text: "disk full" },
    { value: { code: "io", message: "disk full", hint: 7 }, text: "disk full" },
    { value: new Error("boom"), text: "boom" },
    { value: 42, text: "42" },
    { value: { code: 1, message: "not a body" }, text: "[object Object]" },
  ])("$text", ({ value, text }) => {
    expect(errorText(value)).toBe(text);
  });

  it("calls a value a body only with string code and message", () => {
    expect([null, {}, { code: "x" }, { code: "x", message: 3 }, { code: "x", message: "" }].map(isErrorBody)).toEqual([
      false, false, false, false, true,
    ]);
  });
});

describe("invocation wrappers", () => {
  const rejecting = (value: unknown) => new FakeHost({ cmd: () => { throw value; } });
  const body = { code: "geometry", message: "cannot fillet", featureId: "f1" };

  it.each([
    { thrown: "plain text", document: { code: "internal", message: "plain text" }, service: { code: "internal", message: "plain text" } },
    { thrown: new Error("oops"), document: { code: "internal", message: "Error: oops" }, service: { code: "internal", message: "oops" } },
    { thrown: body, document: body, service: body },
    { thrown: 5, document: { code: "internal", message: "5" }, service: { code: "internal", message: "5" } },
  ])("maps a rejection with $thrown", async ({ thrown, document, service }) => {
    await expect(callCommand(rejecting(thrown), "cmd")).rejects.toEqual(document);
    await expect(callService(rejecting(thrown), "cmd")).rejects.toEqual(service);
    await expect(callPlain(rejecting(thrown), "cmd")).rejects.toBe(thrown);
  });

  it("unsubscribes once the host confirms, even when asked before", async () => {
    const host = new FakeHost();
    host.holdListens = true;
    const seen: unknown[] = [];
    const stop = subscribe(host, "vantorel://menu", (p) => seen.push(p));
    stop();
    host.confirmListens();
    await Promise.resolve();
    await Promise.resolve();
    expect(host.listenerCount("vantorel://menu")).toBe(0);
    host.emit("vantorel://menu", { id: "x" });
    expect(seen).toEqual([]);

    host.holdListens = false;
    const stop2 = subscribe(host, "vantorel://menu", (p) => seen.push(p));
    await Promise.resolve();
    host.emit("vantorel://menu", { id: "y" });
    stop2();
    host.emit("vantorel://menu", { id: "z" });
    expect(seen).toEqual([{ id: "y" }]);
  });
});

describe("model source commands", () => {
  function setup(savePath: string | null = "/tmp/out.x") {
    const host = new FakeHost();
    host.answer("pick_save_file", () => savePath).answer("pick_open_file", () => "/tmp/in.vtpt");
    for (const c of [
      "open_file", "apply_operations", "new_drawing", "save_part", "save_text_file", "export_model",
      "export_drawing", "measure", "check_design", "inspect_dxf", "curvature_combs", "solve_assembly",
      "assembly_bom", "rebuild_part", "save_image_file", "export_sketch_dxf", "apply_drawing_operations",
    ]) host.answer(c, (args) => ({ echoed: args }));
    return { host, source: createModelSource(host) };
  }

  it.each([
    { call: (s: ReturnType<typeof setup>["source"]) => s.applyOperations("m1", []), command: "apply_operations", args: { modelId: "m1", ops: [], dryRun: false, strict: true } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.applyOperations("m1", [], { dryRun: true, strict: false }), command: "apply_operations", args: { modelId: "m1", ops: [], dryRun: true, strict: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.newDrawing({ source: "m1" }), command: "new_drawing", args: { source: "m1", name: null, sheet: null, views: null, titleBlock: null, bomTable: null, balloons: null, autoDimension: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.measure("m1", { id: 1 }), command: "measure", args: { modelId: "m1", a: { id: 1 }, b: null } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.checkDesign("m1", { process: "cnc" }), command: "check_design", args: { modelId: "m1", process: "cnc", params: null, buildDirection: null, heatmap: null, bodyId: null } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.inspectDxf("/a.dxf"), command: "inspect_dxf", args: { path: "/a.dxf", units: null, scale: null } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.surfaceAnalysis.curvatureCombs("m1", [1], 8), command: "curvature_combs", args: { modelId: "m1", edgeIds: [1], samples: 8 } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.surfaceAnalysis.curvatureCombs("m1", [1], 8, "b"), command: "curvature_combs", args: { modelId: "m1", edgeIds: [1], samples: 8, bodyId: "b" } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.solveAssembly("a1"), command: "solve_assembly", args: { modelId: "a1", drag: null } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.assemblyBom("a1"), command: "assembly_bom", args: { modelId: "a1", density: null, structure: null } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.rebuildPart("m1"), command: "rebuild_part", args: { modelId: "m1", force: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.applyDrawingOperations("d1", []), command: "apply_drawing_operations", args: { modelId: "d1", ops: [], dryRun: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.openFile("/given.step"), command: "open_file", args: { path: "/given.step" } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.exportDrawing("d1", "pdf", "/d.pdf"), command: "export_drawing", args: { modelId: "d1", path: "/d.pdf", format: "pdf", sheet: null } },
  ])("$command sends every key", async ({ call, command, args }) => {
    const { host, source } = setup();
    await expect(call(source)).resolves.toEqual({ echoed: args });
    expect(host.calls(command)).toEqual([args]);
  });

  it.each([
    { call: (s: ReturnType<typeof setup>["source"]) => s.savePart("m1", null, "/home/p.vtpt"), command: "save_part", pick: { title: "Save part", filters: [{ name: "Vantorel part", extensions: ["vtpt"] }], defaultPath: "/home/p.vtpt", extension: "vtpt", remember: true } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.saveTextFile("report.json", "{}"), command: "save_text_file", pick: { title: "Save", filters: [{ name: "JSON", extensions: ["json"] }], defaultPath: "report.json", extension: "json", remember: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.saveTextFile("bom.csv", "a"), command: "save_text_file", pick: { title: "Save", filters: [{ name: "CSV", extensions: ["csv"] }], defaultPath: "bom.csv", extension: "csv", remember: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.exportModel("m1", "step"), command: "export_model", pick: { title: "Export STEP", filters: [{ name: "STEP", extensions: ["step", "stp"] }], defaultPath: null, extension: null, remember: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.exportModel("m1", "obj"), command: "export_model", pick: { title: "Export OBJ", filters: [{ name: "OBJ", extensions: ["obj"] }], defaultPath: null, extension: null, remember: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.saveDrawing("d1"), command: "save_part", pick: { title: "Save drawing", filters: [{ name: "Vantorel drawing", extensions: ["vtdrw"] }], defaultPath: null, extension: "vtdrw", remember: true } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.saveImageFile("shot.png", "data:"), command: "save_image_file", pick: { title: "Save image", filters: [{ name: "PNG image", extensions: ["png"] }], defaultPath: "shot.png", extension: "png", remember: false } },
    { call: (s: ReturnType<typeof setup>["source"]) => s.exportSketchDxf("m1", "s1"), command: "export_sketch_dxf", pick: { title: "Export sketch as DXF", filters: [{ name: "DXF", extensions: ["dxf"] }], defaultPath: null, extension: "dxf", remember: false } },
  ])("$pick.title asks the save chooser and sends the chosen path", async ({ call, command, pick }) => {
    const { host, source } = setup("/chosen");
    await call(source);
    expect(host.calls("pick_save_file")).toEqual([pick]);
    expect(host.calls(command)[0]).toMatchObject({ path: "/chosen" });
  });

  it("refuses a dismissed chooser with the cancelled body and sends nothing", async () => {
    const { host, source } = setup(null);
    await expect(source.savePart("m1")).rejects.toEqual({ code: "cancelled", message: "no file chosen" });
    host.answer("pick_open_file", () => null);
    await expect(source.openFile()).rejects.toEqual({ code: "cancelled", message: "no file selected" });
    expect(host.calls("save_part")).toEqual([]);
    expect(host.calls("open_file")).toEqual([]);
    expect(host.calls("pick_open_file")[0]).toMatchObject({ title: "Open" });
  });

  it("names the file a refused save was to write, chosen or given, so the answer to its question goes there", async () => {
    const { host, source } = setup("/chosen.vtpt");
    const refusal = { code: "bad_request", message: "the file changed on disk since" };
    host.answer("save_part", () => Promise.reject(refusal));
    await expect(source.savePart("m1", null, "/home/p.vtpt")).rejects.toEqual({ ...refusal, path: "/chosen.vtpt" });
    await expect(source.saveAssembly("a1", "/w/rig.vtasm", true)).rejects.toEqual({ ...refusal, path: "/w/rig.vtasm" });
    await expect(source.saveDrawing("d1", "/w/plan.vtdrw", true)).rejects.toEqual({ ...refusal, path: "/w/plan.vtdrw" });
    expect(host.calls("save_part").map((c) => (c as { overwrite?: unknown }).overwrite ?? false)).toEqual([false, true, true]);
  });

  it("fetches meshes by their encoded path and words a failed reply", async () => {
    const urls: string[] = [];
    const fetcher = (status: number): Fetcher => async (url) => {
      urls.push(url);
      return { ok: status === 200, status, arrayBuffer: async () => new ArrayBuffer(4) };
    };
    const host = new FakeHost();
    await expect(createModelSource(host, fetcher(200)).fetchMesh("m 1/b#2")).resolves.toBeInstanceOf(ArrayBuffer);
    expect(urls).toEqual(["kmesh://localhost/m%201%2Fb%232"]);
    await expect(createModelSource(host, fetcher(404)).fetchMesh("x")).rejects.toEqual({ code: "not_found", message: "mesh x: HTTP 404" });
    await expect(createModelSource(host, fetcher(500)).fetchMesh("x")).rejects.toEqual({ code: "io", message: "mesh x: HTTP 500" });
  });

  it("counts a capability only when all its operations are functions", () => {
    const source = createModelSource(new FakeHost());
    expect(hasCapability(source, "modeling")).toBe(true);
    expect(hasCapability(source, "surfaceAnalysis")).toBe(true);
    expect(hasCapability({ ...source, undo: undefined }, "modeling")).toBe(false);
    expect(hasCapability({ surfaceAnalysis: { curvatureField() {}, curvatureCombs() {} } }, "surfaceAnalysis")).toBe(false);
  });
});
