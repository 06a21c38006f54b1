import { describe, expect, it } from "vitest";
import { buildCommands, commandMap } from "./catalogue";
import { situation } from "./situation_fixture";
import { sketchCommands, type SketchAction } from "./sketch_commands";

describe("sketch commands", () => {
  const calls: string[] = [];
  const list = sketchCommands({ activeTool: "circle", setTool: (t) => calls.push(`tool ${t}`), act: (a: SketchAction) => calls.push(a) });
  const map = commandMap(list);

  it("names the tools, checks the active one and hides the session's quiet actions", () => {
    expect(list.filter((c) => c.id.startsWith("sketch.tool."))).toHaveLength(23);
    expect([map.get("sketch.tool.rect")!.title, map.get("sketch.tool.rect")!.keywords]).toEqual(["Sketch: Rectangle", ["box", "corner rectangle", "2-point"]]);
    expect(list.filter((c) => c.checked).map((c) => c.id)).toEqual(["sketch.tool.circle"]);
    expect(list.filter((c) => c.hidden).map((c) => c.id)).toEqual(["sketch.finish", "sketch.undo", "sketch.redo", "sketch.delete", "sketch.escape"]);
    expect([map.get("sketch.commit")!.title, map.get("sketch.cancel")!.title]).toEqual(["Finish sketch", "Exit sketch without saving"]);
  });

  it("hands tools and actions to the editor, only while sketching", () => {
    map.get("sketch.tool.trim")!.run();
    map.get("sketch.commit")!.run();
    expect(calls).toEqual(["tool trim", "commit"]);
    const outside = commandMap(buildCommands(situation({ sketchCommands: list })));
    expect([outside.get("sketch.commit")!.disabled, outside.get("sketch.commit")!.disabledReason, outside.get("sketch.commit")!.hidden]).toEqual([true, "Only while sketching", true]);
  });
});
