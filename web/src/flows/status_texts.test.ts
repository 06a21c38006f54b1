import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { hoverText, selectionText, statusTooltip, viewFigures } from "./status_texts";

const models: ModelSummary[] = [{ modelId: "m", name: "M", kind: "part", bodies: [{ bodyId: "b", name: "Housing", meshPath: "p" }] }];

describe("status line texts", () => {
  it.each([
    [[], "Nothing selected"],
    [[{ bodyId: "m/b", kind: "body" }], "Housing"],
    [[{ bodyId: "m/b", kind: "face", id: 4 }], "Face 4 · Housing"],
    [[{ bodyId: "m/x", kind: "vertex", id: 2 }], "Vertex 2 · m/x"],
    [[{ bodyId: "m/b", kind: "face", id: 1 }, { bodyId: "m/b", kind: "face", id: 2 }, { bodyId: "m/b", kind: "vertex", id: 3 }], "2 faces, 1 vertex selected"],
    [[{ bodyId: "m/b", kind: "body" }, { bodyId: "m/b", kind: "body" }, { bodyId: "m/b", kind: "edge", id: 1 }], "2 bodies, 1 edge selected"],
  ] as const)("%j reads %s", (selection, text) => {
    expect(selectionText(models, [...selection])).toBe(text);
  });

  it.each<[string, ModelSummary | undefined, string[]]>([
    ["a part", models[0], ["7944 tris", "1 body"]],
    ["a drawing, over the view that last drew a sphere", { modelId: "d", name: "Tilted0 drawing", kind: "drawing", bodies: [] }, []],
    ["no document", undefined, ["7944 tris", "0 bodies"]],
  ])("the view's figures with %s active", (_what, active, texts) => {
    expect(viewFigures(active, 7944)).toEqual(texts);
  });

  it("adds the hover and the times", () => {
    expect(hoverText(models, { bodyId: "m/b", kind: "edge", id: 7 })).toBe("→ Edge 7 · Housing");
    expect(hoverText(models, null)).toBe("");
    expect(statusTooltip("Loaded", 12.34, null)).toBe("Loaded\nKernel 12.3 ms · viewer —");
    expect(statusTooltip("Ready", null, null)).toBe("Ready");
  });
});
