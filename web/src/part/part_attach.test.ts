import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore } from "../store/ui_store";
import { attachOpenedParts } from "./part_attach";

const model = (modelId: string, kind: ModelSummary["kind"] = "part"): ModelSummary => ({ modelId, name: modelId, kind, bodies: [] });

describe("parts the flows open", () => {
  it("reads each opened part once, skips other kinds and parts that have a state, and again after a close and reopen", () => {
    const store = createUiStore();
    const asked: string[] = [];
    store.getState().addModel(model("p0"));
    const stop = attachOpenedParts(store, { attachPart: async (m) => void asked.push(m.modelId) });
    store.getState().addModel(model("a1", "assembly"));
    store.getState().setPart("p2", { document: { features: [] }, report: { revision: 1 } } as never);
    store.getState().addModel(model("p2"));
    store.getState().addModel(model("p1"));
    store.getState().setView({ displayMode: "shaded" });
    expect(asked).toEqual(["p0", "p1"]);
    store.getState().removeModel("p1");
    store.getState().addModel(model("p1"));
    expect(asked).toEqual(["p0", "p1", "p1"]);
    stop();
    store.getState().addModel(model("p3"));
    expect(asked).toEqual(["p0", "p1", "p1"]);
  });
});
