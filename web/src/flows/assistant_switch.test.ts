import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { assistantActivated, assistantClosedActive, userLooked, userMayActOnActive } from "./assistant_switch";

const part = (modelId: string, name: string): ModelSummary => ({ modelId, name, kind: "part", bodies: [], revision: 1 });

function switched() {
  const store = createUiStore();
  store.getState().addModel(part("m1", "Block"));
  const before = store.getState().activeModelId;
  store.getState().addModel(part("m2", "Part 2"));
  assistantActivated(store, "m2", before, "Claude", { title: "Claude created Part 2" });
  return store;
}

describe("an assistant's model taking the window's place", () => {
  it("says so with the way back", () => {
    const store = switched();
    const toast = store.getState().toasts.at(-1)!;
    expect(toast).toMatchObject({ kind: "info", title: "Claude created Part 2", message: "Part 2 is now the active model." });
    expect(toast.action?.label).toBe("Back to Block");
    toast.action!.run();
    expect(store.getState().activeModelId).toBe("m1");
    // Back on the user's model, its undo acts at once.
    expect(userMayActOnActive(store, "Undo")).toBe(true);
  });

  it.each(["Undo", "Redo", "Delete"])("refuses every %s on a model the user has not looked at, until the user acts in the window", (action) => {
    const store = switched();
    expect(userMayActOnActive(store, action)).toBe(false);
    expect(store.getState().toasts.at(-1)).toMatchObject({ kind: "warning", title: `${action} not done: Claude just made Part 2 active` });
    expect(store.getState().toasts.at(-1)!.action?.label).toBe("Back to Block");
    expect(store.getState().activeModelId).toBe("m2");
    // A press again at once, or after the assistant's next change, was meant for Block as well.
    expect(userMayActOnActive(store, action)).toBe(false);
    store.getState().updateModel({ ...part("m2", "Part 2"), revision: 2 });
    expect(userMayActOnActive(store, action)).toBe(false);
    userLooked(store);
    expect(userMayActOnActive(store, action)).toBe(true);
  });

  it("counts the model shown after an assistant closes the active one as the assistant's switch", () => {
    // Closed where the assistant had made it active: the user's model comes back.
    const back = switched();
    back.getState().removeModel("m2");
    assistantClosedActive(back, "m2", "Part 2", "Claude");
    expect(back.getState().activeModelId).toBe("m1");
    expect(back.getState().toasts.at(-1)).toMatchObject({ title: "Claude closed Part 2", message: "Back to Block." });
    expect(userMayActOnActive(back, "Undo")).toBe(true);
    // Closed where the user had chosen it: the model shown now is held until the user acts.
    const store = createUiStore();
    for (const [id, name] of [["m1", "Block"], ["m2", "Lid"], ["m3", "Base"]] as const) store.getState().addModel(part(id, name));
    store.getState().setActiveModel("m2");
    store.getState().removeModel("m2");
    assistantClosedActive(store, "m2", "Lid", "Claude");
    const shown = store.getState().activeModelId;
    expect(shown).not.toBeNull();
    expect(store.getState().toasts.at(-1)).toMatchObject({ title: "Claude closed Lid" });
    expect(userMayActOnActive(store, "Undo")).toBe(false);
    expect(userMayActOnActive(store, "Delete")).toBe(false);
    store.getState().setActiveModel(shown);
    userLooked(store);
    expect(userMayActOnActive(store, "Undo")).toBe(true);
  });

  it("lets undo act once the user has used the window, or moved to another model", () => {
    const looked = switched();
    userLooked(looked);
    expect(userMayActOnActive(looked, "Undo")).toBe(true);
    const moved = switched();
    moved.getState().setActiveModel("m1");
    expect(userMayActOnActive(moved, "Delete")).toBe(true);
    // A model that did not become active (the window kept the user's) records nothing.
    const store = createUiStore();
    store.getState().addModel(part("m1", "Block"));
    store.getState().updateModel(part("m2", "Part 2"));
    assistantActivated(store, "m2", "m1", "Claude", { title: "Claude created Part 2" });
    expect(store.getState().toasts.at(-1)?.action).toBeUndefined();
    expect(userMayActOnActive(store, "Undo")).toBe(true);
  });
});
