import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { syncOpenModels } from "./mount";

describe("picking up open models", () => {
  it("adds the models the store lacks and keeps the active one", async () => {
    const m = (modelId: string): ModelSummary => ({ modelId, name: modelId, kind: "part", bodies: [] });
    const store = createUiStore();
    store.getState().addModel(m("a"));
    await syncOpenModels(store, async () => [m("a"), m("b"), m("c")]);
    expect(store.getState().models.map((x) => x.modelId)).toEqual(["a", "b", "c"]);
    expect(store.getState().activeModelId).toBe("a");
  });
});
