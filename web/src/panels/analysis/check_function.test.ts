import { describe, expect, it } from "vitest";
import { FakeHost } from "../../bridge/fake_host";
import { boxMesh } from "../../check/mesh_builders";
import { createUiStore } from "../../store/ui_store";
import { checkFunction, type CheckViewport } from "./design_check_panel";

describe("the check function", () => {
  it("asks the shell with the fixed arguments when there is one", async () => {
    const host = new FakeHost({ check_design: () => ({ process: "cnc", issues: [] }) });
    await checkFunction(host, createUiStore(), () => null)("m", { process: "cnc", heatmap: "none" });
    expect(host.calls("check_design")).toEqual([{ modelId: "m", process: "cnc", params: null, buildDirection: null, heatmap: "none", bodyId: null }]);
  });

  it("checks the display meshes itself otherwise, and refuses a model that is not open", async () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "m", name: "M", kind: "part", revision: 3, bodies: [{ bodyId: "b", name: "B", meshPath: "p" }] });
    const vp = { getMesh: (k: string) => (k === "m/b" ? boxMesh([0, 0, 0], [10, 10, 1]) : null) } as unknown as CheckViewport;
    const check = checkFunction(null, store, () => vp);
    const report = await check("m", { process: "cnc", heatmap: "thickness" });
    expect(report).toMatchObject({ process: "cnc", exact: false, revision: 3 });
    await expect(check("x", { process: "cnc", heatmap: "none" })).rejects.toEqual({ code: "not_found", message: "no open model with id 'x'" });
    await expect(checkFunction(null, store, () => null)("m", { process: "cnc", heatmap: "none" })).rejects.toMatchObject({ code: "not_found" });
  });
});
