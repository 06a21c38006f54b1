// The one tool panel that floats over the viewport, and the section plane
// the section tool starts with.
import type { Vec3 } from "../viewport/scene_math";

export type ToolPanel = "measure" | "section" | "mass" | "parameters" | "bom" | "interference" | "explode" | "check" | "surface" | "reference" | "appearance";

const kPartOnly: ToolPanel[] = ["parameters"];
const kAssemblyOnly: ToolPanel[] = ["bom", "interference", "explode"];

/** The panel after choosing `tool`: choosing the open one closes it; a panel whose model kind is missing stays closed. */
export function chooseTool(current: ToolPanel | null, tool: ToolPanel, activeKind: string | null): ToolPanel | null {
  if (current === tool) return null;
  return toolAllowed(tool, activeKind) ? tool : current;
}

export function toolAllowed(tool: ToolPanel, activeKind: string | null): boolean {
  if (activeKind === null) return false;
  if (kPartOnly.includes(tool)) return activeKind === "part";
  if (kAssemblyOnly.includes(tool)) return activeKind === "assembly";
  return true;
}

/** The open panel after the active model changed: closed when its condition ended. */
export function keepTool(current: ToolPanel | null, activeKind: string | null): ToolPanel | null {
  return current && toolAllowed(current, activeKind) ? current : null;
}

/**
 * Section on: the plane across the remembered axis ("z" after a face), through
 * the middle of all models' boxes along it, flipped when its normal points
 * away from the camera.
 */
export function startSection(source: string, boxes: Array<{ min: Vec3; max: Vec3 }>, towardsCamera: Vec3): { source: "x" | "y" | "z"; normal: Vec3; offset: number; flip: boolean } {
  const axis = source === "x" || source === "y" ? source : "z";
  const k = axis === "x" ? 0 : axis === "y" ? 1 : 2;
  const normal: Vec3 = [0, 0, 0];
  normal[k] = 1;
  let lo = Infinity;
  let hi = -Infinity;
  for (const b of boxes) {
    if (![...b.min, ...b.max].every(Number.isFinite)) continue;
    lo = Math.min(lo, b.min[k]!);
    hi = Math.max(hi, b.max[k]!);
  }
  const offset = Number.isFinite(lo) ? (lo + hi) / 2 : 0;
  return { source: axis, normal, offset, flip: towardsCamera[k]! < 0 };
}
