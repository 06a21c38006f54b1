import { describe, expect, it, vi } from "vitest";
import { basePlane, dimensionRow, innerSegmentsText, openSegmentsText, panelTitle, planeText, regionsText, sketchCommands, type SessionActions } from "./panel_texts";

describe("sketch panel texts", () => {
  it("names the panel, counts regions and lists open segments", () => {
    expect([panelTitle(true, "Sketch 3"), panelTitle(false, "Base")]).toEqual(["New Sketch 3", "Edit Base"]);
    expect([0, 1, 2].map(regionsText)).toEqual(["0 regions", "1 region", "2 regions"]);
    expect(openSegmentsText(["l1", "a2"])).toBe("Open (not closed): l1, a2");
    expect(openSegmentsText([])).toBeNull();
    expect(innerSegmentsText(["r2", "r3", "r4"])).toBe("Inside an outline, not used as a region: r2, r3, r4 (only outer outlines become regions)");
    expect(innerSegmentsText([])).toBeNull();
  });

  it("shows a dimension row with its measured value when driven", () => {
    const content = { entities: [{ id: "l1", type: "line", start: [0, 0], end: [3, 4] }], constraints: [], dimensions: [] };
    expect(dimensionRow({ id: "d1", type: "horizontal_distance", refs: ["l1.start", "l1.end"], value: 3 }, { content })).toEqual({
      text: "d1 · horizontal distance · l1.start, l1.end",
      driven: null,
    });
    expect(dimensionRow({ id: "d2", type: "length", refs: ["l1"], value: 1, reference: true }, { content }).driven).toBe("driven: 5");
    expect(dimensionRow({ id: "d3", type: "length", refs: ["gone"], value: 1, reference: true }, { content }).driven).toBe("driven: ?");
  });

  it("describes the plane and keeps an offset when the base plane changes", () => {
    expect(planeText({ face: { near: [[0, 0, 0]] }, body: "b1" })).toBe("On a face of body b1. To sketch on another face, exit, select a planar face and start a new sketch.");
    expect(planeText({ face: { near: [[0, 0, 0]] } })).toMatch(/^On a face of body \(last body\)\./);
    expect(planeText({ ref: "datum1" })).toBe("On reference plane datum1.");
    expect(planeText({ origin: [0, 0, 0], normal: [0, 0, 1] })).toBe("Explicit plane.");
    expect(planeText({ base: "XY" })).toBeNull();
    expect(basePlane("XZ", { base: "XY", offset: "h" })).toEqual({ base: "XZ", offset: "h" });
    expect(basePlane("YZ", { base: "XY", offset: 2 }, 5)).toEqual({ base: "YZ", offset: 5 });
    expect(basePlane("YZ", { base: "XY" }, "")).toEqual({ base: "YZ" });
  });
});

describe("palette commands of the session", () => {
  it("are hidden and disabled outside a session", () => {
    const commands = sketchCommands(null);
    expect(commands.every((c) => c.hidden && c.disabled && c.disabledReason === "Only while sketching")).toBe(true);
    expect(commands.map((c) => c.id)).toEqual(expect.arrayContaining(["sketch.tool.line", "sketch.tool.trim", "sketch.finish", "sketch.escape", "sketch.commit"]));
  });

  it("run the session's actions, Escape closing a viewport tool first", () => {
    const actions: SessionActions = {
      setTool: vi.fn(), finishSpline: vi.fn(), toggleConstruction: vi.fn(), undo: vi.fn(), redo: vi.fn(), deleteSelection: vi.fn(),
      commit: vi.fn(), cancel: vi.fn(), closeViewportTool: vi.fn(() => true), escape: vi.fn(),
    };
    const byId = new Map(sketchCommands(actions).map((c) => [c.id, c]));
    byId.get("sketch.tool.rectCenter")!.run();
    expect(actions.setTool).toHaveBeenCalledWith("rectCenter");
    byId.get("sketch.escape")!.run();
    expect(actions.escape).not.toHaveBeenCalled();
    vi.mocked(actions.closeViewportTool).mockReturnValue(false);
    byId.get("sketch.escape")!.run();
    expect(actions.escape).toHaveBeenCalledTimes(1);
  });
});
