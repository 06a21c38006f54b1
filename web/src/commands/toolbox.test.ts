import { describe, expect, it } from "vitest";
import type { Command } from "./catalogue";
import { toolboxContext, toolboxItems, toolboxMove, toolboxPlace, toolboxTitle } from "./toolbox";

const run = () => undefined;
const map = new Map<string, Command>(
  [
    { id: "view.fit", title: "Zoom to fit", group: "View", run },
    { id: "view.orientation", title: "View orientation…", group: "View", run },
    { id: "sketch.tool.line", title: "Sketch: Line", group: "Sketch", run },
    { id: "view.rotateLeft", title: "Rotate left 15°", group: "View", hidden: true, run },
  ].map((c) => [c.id, c]),
);

describe("shortcut toolbox", () => {
  it.each([
    [true, true, true, "Sketch"],
    [false, true, true, "Editing"],
    [false, false, true, "Part"],
    [false, false, false, "Model"],
  ] as const)("sketching %s, editing %s, part %s → %s", (s, e, p, ctx) => {
    expect(toolboxContext(s, e, p)).toBe(ctx);
  });

  it("pins the context's commands that exist and searches everything shown", () => {
    expect(toolboxItems(map, "Model", "").commands.map((c) => c.id)).toEqual(["view.fit", "view.orientation"]);
    expect(toolboxItems(map, "Sketch", "")).toMatchObject({ layout: "grid", empty: null });
    expect(toolboxItems(new Map(), "Part", "").empty).toBe("Type to search all commands");
    expect(toolboxItems(map, "Model", "orient")).toMatchObject({ layout: "list", commands: [{ id: "view.orientation" }] });
    expect(toolboxItems(map, "Model", "qqq").empty).toBe("No commands match “qqq”.");
    expect([toolboxTitle("Sketch: Line"), toolboxTitle("View orientation…")]).toEqual(["Line", "View orientation"]);
  });

  it.each([
    [2, "ArrowDown", "grid", 12, 7],
    [9, "ArrowDown", "grid", 12, 9],
    [7, "ArrowUp", "grid", 12, 2],
    [3, "ArrowRight", "grid", 12, 4],
    [3, "ArrowRight", "list", 12, 3],
    [3, "ArrowDown", "list", 12, 4],
  ] as const)("from %i, %s in a %s of %i goes to %i", (at, key, layout, count, next) => {
    expect(toolboxMove(at, key, layout, count)).toBe(next);
  });

  it("opens up and left of the pointer and stays inside the window", () => {
    expect(toolboxPlace({ x: 500, y: 300 }, false, { width: 1000, height: 800 }, 200)).toEqual({ left: 476, top: 276, width: 300 });
    expect(toolboxPlace({ x: 990, y: 790 }, true, { width: 1000, height: 800 }, 200)).toEqual({ left: 636, top: 596, width: 360 });
    expect(toolboxPlace({ x: 5, y: 5 }, false, { width: 1000, height: 800 }, 200)).toEqual({ left: 4, top: 4, width: 300 });
  });
});
