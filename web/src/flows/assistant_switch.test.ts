import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { assistantActivated, userLooked, userMayActOnActive } from "./assistant_switch";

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

  it.each(["Undo", "Redo", "Delete"])("refuses the first %s on a model the user has not looked at, then lets the next one act", (action) => {
    const store = switched();
    expect(userMayActOnActive(store, action)).toBe(false);
    expect(store.getState().toasts.at(-1)).toMatchObject({ kind: "warning", title: `${action} not done: Claude just made Part 2 active` });
    expect(store.getState().toasts.at(-1)!.action?.label).toBe("Back to Block");
    expect(store.getState().activeModelId).toBe("m2");
    expect(userMayActOnActive(store, action)).toBe(true);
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
