import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { assemblyCommands, kNoAssembly, kNoComponent, selectedComponent, type AssemblyCommandActions } from "./commands";
import { assembly } from "./test_fixtures";
import { componentMenu, componentRows, footerText, mateMenu, mateRows, solveChip, toggleHiddenPairs } from "./tree_model";
import { ComponentDragTool, fileSource, insertChoices, rayPlane, type DragViewport } from "./tools";
import type { AsmMate } from "./types";

describe("solve chip", () => {
  it.each([
    [undefined, "—", "neutral"],
    [{ status: "fully_constrained", dof: 0 }, "Fully defined", "success"],
    [{ status: "under_constrained", dof: 3 }, "Under defined · 3 DOF", "neutral"],
    [{ status: "over_constrained", dof: 0, conflicting: ["m2"] }, "Conflicting mates", "danger"],
    [{ status: "over_constrained", dof: 0, conflicting: [] }, "Over defined", "warning"],
    [{ status: "failed", dof: 0, message: "no solution" }, "Not solved", "danger"],
  ])("%j → %s", (solve, text, tone) => {
    expect(solveChip(solve, 7)).toEqual({ text, tone, tooltip: (solve as { message?: string } | undefined)?.message ?? "Revision 7" });
  });
});

describe("tree rows", () => {
  const state = assembly(
    [
      { id: "c1", name: "Base", fixed: true, dof: 0 },
      { id: "c2", dof: 1, message: "near limit" },
      { id: "c3", dof: 0, suppressed: true },
      { id: "c4", status: "error", message: "file missing", bodies: 0 },
    ],
    {
      mates: [
        { id: "m1", type: "distance", a: { component: "c1" }, b: { component: "c2" }, value: 5 },
        { id: "m2", type: "angle", a: { component: "c2" }, b: { component: "c3" }, value: 90, suppressed: true },
        { id: "m3", type: "distance", name: "Gap", a: { component: "c2" }, b: { component: "c1" } },
        { id: "m4", type: "distance", a: { component: "c3" } },
      ],
      mateStatus: { m1: { status: "conflicting", message: "too far" }, m3: { status: "redundant", message: "same as m1" } },
    },
  );

  it("gives each component its name, freedom, tooltip and dimming", () => {
    const rows = componentRows("a1", state, { "a1/c3/b0": true }, "c2");
    expect(rows.map((r) => [r.name, r.dofText, r.tooltip, r.selected, r.dimmed, r.hidden, r.error])).toEqual([
      ["Base", null, "Fixed", false, false, false, false],
      ["C2", "(−1)", "1 degree of freedom left · near limit", true, false, false, false],
      ["C3", null, "Fully positioned", false, true, true, false],
      ["C4", null, "file missing", false, false, false, true],
    ]);
    // Without bodies a component is never hidden, so its action hides nothing.
    expect(toggleHiddenPairs(rows[3]!)).toEqual([]);
    expect(toggleHiddenPairs(rows[2]!)).toEqual([["a1/c3/b0", false]]);
  });

  it("names mates by type position and describes them", () => {
    const rows = mateRows(state, null, "m2");
    expect(rows.map((r) => [r.name, r.parts, r.tag.kind, r.selected, r.dimmed, r.danger])).toEqual([
      ["Distance 1", "Base · C2", "danger", false, false, true],
      ["Angle 1", "C2 · C3", "suppressed", true, true, false],
      ["Gap", "C2 · Base", "redundant", false, false, false],
      ["Distance 3", "C3", "ok", false, false, false],
    ]);
    expect(rows[0]!.tag).toEqual({ kind: "danger", text: "conflict", tooltip: "too far" });
    expect(rows[0]!.tooltip).toBe("Distance · Base ↔ C2 · 5 mm\ntoo far");
    expect(rows[1]!.tooltip).toBe("Angle · C2 ↔ C3 · 90°");
    expect(rows[3]!.tooltip).toBe("Distance · C3");
    expect(footerText(state)).toEqual({ counts: "4 components · 4 mates", dof: "DOF 6" });
  });

  it("builds menus whose items send the toggled flags", () => {
    const comp = componentMenu({ id: "c2", fixed: false, suppressed: true, hidden: false });
    expect(comp.map((i) => ("label" in i ? i.label : "—"))).toEqual(["Zoom to fit", "Hide", "Fix (ground)", "Unsuppress", "—", "Delete component"]);
    expect(comp[2]).toMatchObject({ ops: [{ op: "update_component", id: "c2", patch: { fixed: true } }] });
    expect(comp[3]).toMatchObject({ ops: [{ op: "update_component", id: "c2", patch: { suppressed: false } }] });
    const labels = (m: AsmMate) => mateMenu(m).map((i) => ("label" in i ? i.label : "—"));
    expect(labels(state.document.mates[0]!)).toEqual(["Edit mate…", "Suppress", "Flip alignment", "—", "Delete mate"]);
    expect(labels({ id: "p", type: "parallel", a: { component: "c1" } })).toEqual(["Edit mate…", "Suppress", "—", "Delete mate"]);
    expect(mateMenu({ ...state.document.mates[0]!, flip: true })[2]).toMatchObject({ ops: [{ op: "update_mate", id: "m1", patch: { flip: false } }] });
  });
});

describe("assembly commands", () => {
  const acts: AssemblyCommandActions = {
    newAssembly: () => undefined,
    openInsert: () => undefined,
    openMateEditor: () => undefined,
    toggleMove: () => undefined,
    toggleFixed: () => undefined,
    rebuild: () => undefined,
    togglePanel: () => undefined,
  };
  const ctx = { activeAssemblyId: null, viewportReady: true, opening: false, moveMode: false, panels: { bom: false, interference: false, explode: false }, selected: null };

  it("disables everything but New Assembly without an active assembly, and Fix without a selection", () => {
    const none = assemblyCommands(ctx, acts);
    expect(none.filter((c) => !c.disabled).map((c) => c.id)).toEqual(["asm.new"]);
    expect(new Set(none.filter((c) => c.disabled).map((c) => c.disabledReason))).toEqual(new Set([kNoAssembly]));
    const active = assemblyCommands({ ...ctx, activeAssemblyId: "a1" }, acts);
    expect(active.find((c) => c.id === "asm.fix")).toMatchObject({ disabled: true, disabledReason: kNoComponent, title: "Fix Component" });
    expect(assemblyCommands({ ...ctx, opening: true }, acts)[0]!.disabled).toBe(true);
  });

  it("toggles the fixed flag of the selected body's component", () => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "a1", name: "A", kind: "assembly", bodies: [] });
    store.getState().setAssembly("a1", assembly([{ id: "c1" }, { id: "c2", fixed: true }]));
    store.getState().setSelection([{ bodyId: "a1/c2/b0", kind: "face", id: 3 }]);
    const sel = selectedComponent(store.getState());
    expect(sel).toEqual({ id: "c2", fixed: true });
    const calls: unknown[] = [];
    const fix = assemblyCommands({ ...ctx, activeAssemblyId: "a1", selected: sel }, { ...acts, toggleFixed: (...a) => calls.push(a) }).find((c) => c.id === "asm.fix")!;
    expect(fix.title).toBe("Float Component");
    fix.run();
    expect(calls).toEqual([["c2", false]]);
  });
});

describe("insert dialog and drag tool", () => {
  it("lists parts, STEP models and saved assemblies other than the target", () => {
    const choices = insertChoices(
      [
        { modelId: "a1", name: "Target", kind: "assembly", bodies: [], sourcePath: "/t.vtasm" },
        { modelId: "p1", name: "Bolt", kind: "part", bodies: [] },
        { modelId: "p2", name: "Nut", kind: "part", bodies: [], sourcePath: "/nut.vtpt" },
        { modelId: "a2", name: "Unsaved", kind: "assembly", bodies: [] },
        { modelId: "a3", name: "Sub", kind: "assembly", bodies: [], sourcePath: "/sub.vtasm" },
        { modelId: "s1", name: "Motor", kind: "imported", bodies: [], sourcePath: "/motor.stp" },
        { modelId: "d1", name: "Sheet", kind: "drawing", bodies: [] },
      ],
      "a1",
    );
    expect(choices.map((c) => [c.name, c.detail, c.source])).toEqual([
      ["Bolt", "unsaved part (embedded copy)", { model: "p1" }],
      ["Nut", "/nut.vtpt", { model: "p2" }],
      ["Sub", "Sub-assembly · /sub.vtasm", { model: "a3" }],
      ["Motor", "STEP · /motor.stp", { step: "/motor.stp" }],
    ]);
    expect([fileSource("/x/A.STP"), fileSource("/x/b.step"), fileSource("/x/c.vtasm")]).toEqual([{ step: "/x/A.STP" }, { step: "/x/b.step" }, { path: "/x/c.vtasm" }]);
  });

  it("claims only plain primary presses on a draggable component and drags in the view plane", async () => {
    const store = createUiStore();
    const calls: unknown[][] = [];
    const state = assembly([{ id: "c1", fixed: true, dof: 0 }, { id: "c2" }]);
    const ctl = {
      state: () => state,
      dragStart: (m: string, c: string, p: number[]) => (calls.push(["start", c, p]), c !== "c1"),
      dragMove: (p: number[]) => void calls.push(["move", p]),
      dragEnd: async () => void calls.push(["end"]),
      dragCancel: () => void calls.push(["cancel"]),
    };
    let hit = { bodyKey: "a1/c1/b0", point: [1, 2, 3] as [number, number, number] };
    const vp: DragViewport = { pickPoint: () => hit, ray: (x, y) => ({ origin: [x, y, 10], direction: [0, 0, -1] }), viewDirection: () => [0, 0, -1] };
    const tool = new ComponentDragTool("a1", ctl, vp, store);
    const press = { x: 0, y: 0, button: 0, shiftKey: false, ctrlKey: false, metaKey: false };
    expect(tool.press(press)).toBe(false);
    hit = { bodyKey: "a1/c2/b0", point: [1, 2, 3] };
    expect(tool.press({ ...press, shiftKey: true })).toBe(false);
    expect(tool.press({ ...press, button: 2 })).toBe(false);
    expect(tool.press(press)).toBe(true);
    expect(store.getState().selectedComponentId).toBe("c2");
    expect(store.getState().status.message).toBe("Dragging — mates are kept");
    tool.move(5, 6);
    await tool.release();
    expect(calls).toEqual([["start", "c1", [1, 2, 3]], ["start", "c2", [1, 2, 3]], ["move", [5, 6, 3]], ["end"]]);
    expect(rayPlane([0, 0, 0], [1, 0, 0], [0, 0, 5], [0, 0, 1])).toBeNull();
  });
});
