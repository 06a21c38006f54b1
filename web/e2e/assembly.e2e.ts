import { describe, expect, it } from "vitest";
import { foreignPixels, openPage, sharedBrowser } from "./harness";

const box = (at: number) => ({ min: [at, 0, 0], max: [at + 1, 1, 1] });
const shift = (x: number) => [1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const state = (revision: number, extra: Array<Record<string, unknown>> = [], armMesh = "tetrahedron", mates: unknown[] = []) => ({
  document: {
    name: "Pair",
    components: [{ id: "c1", name: "Base", source: { model: "p1" }, fixed: true }, { id: "c2", source: { model: "p1" } }, ...extra],
    mates,
  },
  report: {
    revision,
    errors: 0,
    regenMs: 2,
    solve: { status: "under_constrained", dof: 6 },
    components: [
      { id: "c1", name: "Base", status: "ok", fixed: true, dof: 0, bbox: box(0), matrix: shift(0), definition: "tetra" },
      { id: "c2", name: "Arm", status: "ok", fixed: false, dof: 6, bbox: box(2), matrix: shift(2), definition: "tetra" },
    ],
    bodies: [
      { bodyId: "c1/b0", componentId: "c1", meshPath: "tetrahedron", transform: shift(0), bbox: box(0) },
      { bodyId: "c2/b0", componentId: "c2", meshPath: armMesh, transform: shift(2), bbox: box(2) },
    ],
    mates: mates.map((m) => ({ id: (m as { id: string }).id, status: "ok" })),
  },
});

const summary = { modelId: "a1", name: "Pair", kind: "assembly", bodies: [], revision: 1 };
const part = { modelId: "p1", name: "Tetra", kind: "part", sourcePath: "/work/tetra.vtpt", bodies: [{ bodyId: "b0", name: "Body", meshPath: "tetrahedron" }], revision: 1 };

const browser = sharedBrowser();

describe("the assembly editor in the browser", () => {
  it("shows the tree and bodies, and sends the tree's and the insert dialog's operations", async () => {
    const { page, invocations } = await openPage(browser(), {
      answers: { list_models: [part, summary], get_assembly: state(1), apply_assembly_operations: state(2, [{ id: "c3", source: { model: "p1" } }]) },
    });
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const tree = page.getByRole("region", { name: "Assembly" });
    await tree.getByText("Under defined · 6 DOF").waitFor();
    expect(await tree.getByText("2 components · 0 mates").count()).toBe(1);
    expect(await tree.getByTitle("6 degrees of freedom left").textContent()).toContain("Arm(−6)");
    await expect.poll(() => foreignPixels(page, 'main[aria-label="3D viewport"]'), { timeout: 20000 }).toBeGreaterThan(500);

    await tree.getByTitle("6 degrees of freedom left").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Fix (ground)" }).click();
    await expect.poll(async () => (await invocations("apply_assembly_operations")).length).toBe(1);

    await tree.getByRole("button", { name: "Insert component" }).click();
    const dialog = page.getByRole("dialog", { name: "Insert component" });
    await dialog.getByRole("button", { name: /Tetra/ }).click();
    await dialog.waitFor({ state: "detached" });
    const ops = (await invocations("apply_assembly_operations")).map((i) => i.args.ops);
    expect(ops).toEqual([
      [{ op: "update_component", id: "c2", patch: { fixed: true } }],
      [{ op: "add_component", component: { source: { model: "p1" }, transform: { position: [23, 0, 0] } } }],
    ]);
    await page.getByText("Add mates to position it (Assembly ▸ Mate).").waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("announces an assistant's change and fetches only the mesh that changed", async () => {
    const { page, meshes, emit } = await openPage(browser(), { answers: { list_models: [summary], get_assembly: state(1) } });
    const tree = page.getByRole("region", { name: "Assembly" });
    await tree.getByText("2 components · 0 mates").waitFor();
    await expect.poll(() => meshes.length).toBeGreaterThan(0);
    const before = meshes.length;
    await emit("vantorel://model-changed", { modelId: "a1", kind: "assembly", source: "Claude", ...state(5, [], "tetrahedron_unsorted") });
    const toast = page.getByRole("status").filter({ hasText: "Claude updated Pair" });
    await toast.waitFor();
    expect(await toast.textContent()).toContain("2 components · 0 mates");
    await page.getByText("Pair solved (revision 5, under constrained, 6 DOF) · Claude").waitFor();
    expect(meshes.slice(before)).toEqual(["tetrahedron_unsorted"]);
    await page.context().close();
  });

  it("edits a distance mate into a parallel one, clearing its value", async () => {
    const distance = { id: "m1", type: "distance", a: { component: "c1", face: { near: [[0, 0, 1]] } }, b: { component: "c2", face: { near: [[0, 0, 0]] } }, value: 5 };
    const { page, invocations } = await openPage(browser(), {
      answers: { list_models: [summary], get_assembly: state(1, [], "tetrahedron", [distance]), apply_assembly_operations: state(2) },
    });
    const tree = page.getByRole("region", { name: "Assembly" });
    await tree.getByText("Distance 1").dblclick();
    const editor = page.getByRole("dialog", { name: "Edit mate" });
    await editor.getByText("Edit m1").waitFor();
    expect(await editor.getByLabel("Distance (mm)").inputValue()).toBe("5");
    await editor.getByLabel("Parallel").check();
    await editor.getByTestId("mate-apply").click();
    await editor.waitFor({ state: "detached" });
    expect((await invocations("apply_assembly_operations")).map((i) => i.args.ops)).toEqual([
      [{ op: "update_mate", id: "m1", patch: { type: "parallel", a: distance.a, b: distance.b, value: null, min: null, max: null, ratio: null, flip: null, c: null, d: null } }],
    ]);
    await tree.getByText("Select two faces or edges and choose").waitFor();

    await tree.getByRole("button", { name: "Add mate" }).click();
    const fresh = page.getByRole("dialog", { name: "New mate" });
    expect(await fresh.getByTestId("mate-slot-a").textContent()).toContain("Pick a face or edge");
    expect(await fresh.getByTestId("mate-apply").isDisabled()).toBe(true);
    await fresh.getByRole("button", { name: "Cancel" }).first().click();
    await tree.waitFor();
    await page.context().close();
  });

  it("stays silent when the file chooser is dismissed, and inserts a chosen STEP file", async () => {
    const opened = await openPage(browser(), { answers: { list_models: [summary], get_assembly: state(1), pick_open_file: null } });
    const tree = opened.page.getByRole("region", { name: "Assembly" });
    await tree.getByRole("button", { name: "Insert component" }).click();
    const dialog = opened.page.getByRole("dialog", { name: "Insert component" });
    await dialog.getByRole("button", { name: "Browse for a file…" }).click();
    await expect.poll(async () => (await opened.invocations("pick_open_file")).length).toBe(1);
    expect((await opened.invocations("pick_open_file"))[0]!.args.title).toBe("Insert component");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    expect(await opened.page.getByRole("alert").count()).toBe(0);
    expect(await opened.page.getByRole("status").count()).toBe(0);
    expect(await opened.invocations("apply_assembly_operations")).toEqual([]);
    await opened.page.context().close();

    const chosen = await openPage(browser(), {
      answers: { list_models: [summary], get_assembly: state(1), pick_open_file: "/parts/Motor.STEP", apply_assembly_operations: state(2) },
    });
    await chosen.page.getByRole("button", { name: "Insert component" }).click();
    await chosen.page.getByRole("button", { name: "Browse for a file…" }).click();
    await expect.poll(async () => (await chosen.invocations("apply_assembly_operations")).map((i) => i.args.ops)).toEqual([
      [{ op: "add_component", component: { source: { step: "/parts/Motor.STEP" }, transform: { position: [23, 0, 0] } } }],
    ]);
    await chosen.page.context().close();
  });
});
