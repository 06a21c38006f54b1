import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { menuContext, runMenuAction, type MenuEngine } from "./context_menu_actions";
import { contextMenu } from "./controls";
import { boxWithEdges, captureEngine } from "./test_meshes";

function setup() {
  const { e } = captureEngine();
  e.loadBody("m/c", boxWithEdges([20, 20, 20], [30, 30, 30]));
  e.setView("top", { fit: true, animate: false });
  const store = createUiStore();
  store.getState().addModel({ modelId: "m", name: "M", kind: "part", bodies: [{ bodyId: "b", name: "Plate", meshPath: "p" }, { bodyId: "c", name: "Cap", meshPath: "q" }] });
  return { e, store, engine: e as unknown as MenuEngine };
}

describe("context menu on the real viewport", () => {
  it("builds the entity menu with the select-other count from what lies under the point", () => {
    const { e, store, engine } = setup();
    const c = e.projectToScreen([0, 0, 10]);
    const ref = e.pick(c.x, c.y)!;
    const labels = contextMenu(menuContext({ ref, x: c.x, y: c.y, pointerType: "mouse" }, engine, store)).map((m) => (m.type === "separator" ? "—" : m.label));
    expect(labels.slice(0, 4)).toEqual(["Face 6 · Plate", "Sketch on face", "—", "Select other… (2)"]);
  });

  it("selects, isolates, shows all and switches display modes", () => {
    const { e, store, engine } = setup();
    const ev = { ref: { bodyId: "m/b", kind: "face" as const, id: 6 }, x: 0, y: 0, pointerType: "mouse" };
    runMenuAction("selection.select", ev, engine, store);
    expect(e.getSelection()).toEqual([ev.ref]);
    runMenuAction("selection.body", ev, engine, store);
    expect(e.getSelection()).toEqual([{ bodyId: "m/b", kind: "body" }]);
    runMenuAction("body.isolate", ev, engine, store);
    expect(store.getState().hiddenBodies).toEqual({ "m/c": true });
    runMenuAction("bodies.showAll", { ...ev, ref: null }, engine, store);
    expect(store.getState().hiddenBodies).toEqual({});
    runMenuAction("display.wireframe", { ...ev, ref: null }, engine, store);
    expect(store.getState().view.displayMode).toBe("wireframe");
    runMenuAction("selection.clear", { ...ev, ref: null }, engine, store);
    expect(e.getSelection()).toEqual([]);
  });
});
