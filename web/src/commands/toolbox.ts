// The shortcut toolbox at the pointer: the context's pinned commands as a
// grid, or the best matches of a query as a list, and where it opens.
import type { Command } from "./catalogue";
import { rankCommands } from "./keymap";

export type ToolboxContext = "Sketch" | "Editing" | "Part" | "Model";

const kPinned: Record<ToolboxContext, string[]> = {
  Sketch: ["sketch.tool.line", "sketch.tool.rect", "sketch.tool.circle", "sketch.tool.arc3", "sketch.tool.point", "sketch.tool.dimension", "sketch.tool.select", "sketch.construction", "sketch.commit", "sketch.cancel", "view.normalTo", "view.fit", "view.previous"],
  Editing: ["view.normalTo", "view.fit", "view.previous", "view.tool.zoomArea", "select.other", "inspect.measure", "view.section"],
  Part: ["part.feature.sketch", "part.feature.extrude", "part.feature.revolve", "part.feature.hole", "part.feature.fillet", "part.feature.chamfer", "part.feature.shell", "part.feature.linear_pattern", "part.feature.mirror", "part.parameters", "inspect.measure", "view.normalTo", "view.fit", "view.section", "view.previous"],
  Model: ["view.fit", "view.normalTo", "view.previous", "view.tool.zoomArea", "view.orientation", "inspect.measure", "inspect.mass", "view.section", "select.other", "view.toggleVisibility"],
};

export function toolboxContext(sketching: boolean, editing: boolean, partActive: boolean): ToolboxContext {
  return sketching ? "Sketch" : editing ? "Editing" : partActive ? "Part" : "Model";
}

export const toolboxTitle = (title: string) => title.replace(/^Sketch: /, "").replace(/…$/, "");

export interface ToolboxItems {
  layout: "grid" | "list";
  commands: Command[];
  empty: string | null;
}

export function toolboxItems(catalogue: Map<string, Command>, context: ToolboxContext, query: string): ToolboxItems {
  const q = query.trim();
  if (q === "") {
    const commands = kPinned[context].map((id) => catalogue.get(id)).filter((c): c is Command => !!c);
    return { layout: "grid", commands, empty: commands.length ? null : "Type to search all commands" };
  }
  const commands = rankCommands(q, [...catalogue.values()].filter((c) => !c.hidden)).slice(0, 40);
  return { layout: "list", commands, empty: commands.length ? null : `No commands match “${q}”.` };
}

/** The highlight after an arrow key: the grid moves by a row of five up and down. */
export function toolboxMove(at: number, key: string, layout: "grid" | "list", count: number): number {
  const by = key === "ArrowDown" ? (layout === "grid" ? 5 : 1) : key === "ArrowUp" ? (layout === "grid" ? -5 : -1) : layout === "grid" && key === "ArrowRight" ? 1 : layout === "grid" && key === "ArrowLeft" ? -1 : 0;
  const next = at + by;
  return next < 0 || next >= count ? at : next;
}

/** The panel's place: 24 px up and left of the pointer, kept 4 px inside the window. */
export function toolboxPlace(pointer: { x: number; y: number }, touch: boolean, window: { width: number; height: number }, height: number): { left: number; top: number; width: number } {
  const width = touch ? 360 : 300;
  return {
    width,
    left: Math.max(4, Math.min(pointer.x - 24, window.width - width - 4)),
    top: Math.max(4, Math.min(pointer.y - 24, window.height - height - 4)),
  };
}
