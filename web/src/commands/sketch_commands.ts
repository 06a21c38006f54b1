// The sketch commands of the catalogue: the drawing tools and the session's
// own actions. What each does is the sketch editor's; the catalogue only
// names them, checks the active tool and hands the action over.
import type { Command } from "./catalogue";

export const kSketchTools: Array<[tool: string, label: string, keywords?: string[]]> = [
  ["select", "Select"], ["line", "Line"], ["rect", "Rectangle", ["box", "corner rectangle", "2-point"]], ["circle", "Circle"], ["arc3", "3-point arc"],
  ["point", "Point"], ["dimension", "Dimension"], ["centerline", "Centerline"], ["spline", "Spline"], ["splineControl", "Control-point spline"],
  ["ellipse", "Ellipse"], ["ellipticalArc", "Elliptical arc"], ["slot", "Slot"], ["arcSlot", "Arc slot"], ["conic", "Conic"], ["text", "Text"],
  ["trim", "Trim", ["power trim", "cut"]], ["extend", "Extend"], ["split", "Split"], ["offset", "Offset"], ["fillet", "Sketch fillet"],
  ["chamfer", "Sketch chamfer"], ["project", "Project", ["convert entities", "include edges"]],
];

export type SketchAction = "finish" | "construction" | "undo" | "redo" | "delete" | "escape" | "commit" | "cancel";

export interface SketchCommandDeps {
  activeTool: string | null;
  setTool(tool: string): void;
  act(action: SketchAction): void;
}

export function sketchCommands(d: SketchCommandDeps): Command[] {
  const tools = kSketchTools.map(([tool, label, keywords]): Command => ({
    id: `sketch.tool.${tool}`, title: `Sketch: ${label}`, group: "Sketch", icon: `sketch-${tool}`, checked: d.activeTool === tool, disabled: false,
    ...(keywords ? { keywords } : {}), run: () => d.setTool(tool),
  }));
  const action = (id: SketchAction, title: string, hidden: boolean): Command => ({
    id: `sketch.${id}`, title, group: "Sketch", icon: `sketch-${id}`, disabled: false, ...(hidden ? { hidden } : {}), run: () => d.act(id),
  });
  return [
    ...tools,
    action("finish", "Sketch: Finish shape (spline)", true),
    action("construction", "Sketch: Toggle construction", false),
    action("undo", "Sketch: Undo", true),
    action("redo", "Sketch: Redo", true),
    action("delete", "Sketch: Delete selection", true),
    action("escape", "Sketch: Cancel tool / clear selection", true),
    action("commit", "Finish sketch", false),
    action("cancel", "Exit sketch without saving", false),
  ];
}
