import { describe, expect, it } from "vitest";
import { chooseTool, keepTool, startSection } from "./tool_panels";

describe("tool panels", () => {
  it("opens one panel at a time, closes it when chosen again or when its model kind leaves", () => {
    expect(chooseTool(null, "measure", "part")).toBe("measure");
    expect(chooseTool("measure", "measure", "part")).toBeNull();
    expect(chooseTool("measure", "section", "part")).toBe("section");
    expect(chooseTool(null, "bom", "part")).toBeNull();
    expect(chooseTool(null, "parameters", "part")).toBe("parameters");
    expect(chooseTool(null, "measure", null)).toBeNull();
    expect(keepTool("bom", "part")).toBeNull();
    expect(keepTool("section", "assembly")).toBe("section");
    expect(keepTool("check", null)).toBeNull();
  });

  it("starts the section through the middle of all boxes, facing the camera", () => {
    const boxes = [{ min: [0, 0, 0] as [number, number, number], max: [10, 10, 4] as [number, number, number] }, { min: [0, 0, -6] as [number, number, number], max: [1, 1, 0] as [number, number, number] }];
    expect(startSection("face", boxes, [0, -1, 1])).toEqual({ source: "z", normal: [0, 0, 1], offset: -1, flip: false });
    expect(startSection("y", boxes, [0, -1, 1])).toEqual({ source: "y", normal: [0, 1, 0], offset: 5, flip: true });
    expect(startSection("x", [], [1, 0, 0]).offset).toBe(0);
  });
});
