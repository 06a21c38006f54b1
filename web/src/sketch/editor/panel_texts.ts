// The sketch panel's texts and the palette commands bound to the session.
import { relationLabel } from "./relations";
import type { SketchItem } from "./content";
import { formatMeasured, type EditorState } from "./controller";
import { measureDimension } from "./relations";
import { isToolName, kDrawingTools, kModifyTools, type ToolName } from "./tools";

export const panelTitle = (isNew: boolean, name: string) => (isNew ? `New ${name}` : `Edit ${name}`);
export const panelRole = (isNew: boolean) => (isNew ? "New sketch" : "Edit sketch");
export const regionsText = (n: number) => `${n} region${n === 1 ? "" : "s"}`;
export const openSegmentsText = (open: readonly string[]) => (open.length ? `Open (not closed): ${open.join(", ")}` : null);
/** Entities that close with the outline but lie inside it: only whole outlines become regions. */
export const innerSegmentsText = (inner: readonly string[]) =>
  inner.length ? `Inside an outline, not used as a region: ${inner.join(", ")} (only outer outlines become regions)` : null;
export const modifyTooltip = (label: string, canEdit: boolean) => (canEdit ? label : `${label} (desktop app)`);

export const kRelationsHelp =
  "Select geometry (Shift adds) to add relations: horizontal, vertical, coincident, parallel, perpendicular, tangent, equal, midpoint, concentric, symmetric, fix.";
export const kDimensionsHelp = "Smart dimension (D): click geometry, place the label, type a value or an expression such as width/2.";
export const kPlaneTip = "Tip: select a planar face before starting a sketch to sketch on it.";
export const kConstructionTooltip = "Construction geometry (new geometry, or the selected entities)";

/** One relation of the list: glyph, label and its references. */
export const relationRow = (c: SketchItem) => `${relationLabel(c.type)} ${c.refs.join(", ")}`;

/** One dimension row: "<id> · <type> · <refs>", and for a driven one its measured value. */
export function dimensionRow(d: SketchItem, state: Pick<EditorState, "content">): { text: string; driven: string | null } {
  const text = `${d.id} · ${d.type.replace(/_/g, " ")} · ${d.refs.join(", ")}`;
  return { text, driven: d.reference === true ? `driven: ${formatMeasured(measureDimension(d, state.content.entities))}` : null };
}

/** The plane section's text for planes that are not base planes; null for a base plane. */
export function planeText(plane: unknown): string | null {
  const p = plane && typeof plane === "object" ? (plane as Record<string, unknown>) : {};
  if (p.face !== undefined) return `On a face of body ${typeof p.body === "string" ? p.body : "(last body)"}. To sketch on another face, exit, select a planar face and start a new sketch.`;
  if (typeof p.ref === "string") return `On reference plane ${p.ref}.`;
  if (p.base !== undefined) return null;
  return "Explicit plane.";
}

/** A base plane chosen in the panel, keeping a given offset. */
export function basePlane(base: "XY" | "XZ" | "YZ", current: unknown, offset?: number | string): Record<string, unknown> {
  const p = current && typeof current === "object" ? (current as Record<string, unknown>) : {};
  const kept = offset !== undefined ? offset : p.offset;
  return { base, ...(kept !== undefined && kept !== "" ? { offset: kept } : {}) };
}

export interface SessionCommand {
  id: string;
  hidden: boolean;
  disabled: boolean;
  disabledReason?: string;
  run(): void;
}

export interface SessionActions {
  setTool(tool: ToolName): void;
  finishSpline(): void;
  toggleConstruction(): void;
  undo(): void;
  redo(): void;
  deleteSelection(): void;
  commit(): void;
  cancel(): void;
  /** Closes an open magnifier or navigation tool of the viewport; true when there was one. */
  closeViewportTool(): boolean;
  escape(): void;
}

/** The palette commands of a session; outside one they are hidden and disabled. */
export function sketchCommands(actions: SessionActions | null): SessionCommand[] {
  const tools = [...kDrawingTools, ...kModifyTools].map((t) => t.id);
  const entries: Array<[string, (a: SessionActions) => void]> = [
    ...tools.map((t) => [`sketch.tool.${t}`, (a: SessionActions) => a.setTool(t)] as [string, (a: SessionActions) => void]),
    ["sketch.finish", (a) => a.finishSpline()],
    ["sketch.construction", (a) => a.toggleConstruction()],
    ["sketch.undo", (a) => a.undo()],
    ["sketch.redo", (a) => a.redo()],
    ["sketch.delete", (a) => a.deleteSelection()],
    ["sketch.commit", (a) => a.commit()],
    ["sketch.cancel", (a) => a.cancel()],
    ["sketch.escape", (a) => {
      if (!a.closeViewportTool()) a.escape();
    }],
  ];
  return entries.map(([id, run]) =>
    actions
      ? { id, hidden: false, disabled: false, run: () => run(actions) }
      : { id, hidden: true, disabled: true, disabledReason: "Only while sketching", run: () => undefined },
  );
}

export const toolFromCommand = (id: string): ToolName | null => {
  const t = id.startsWith("sketch.tool.") ? id.slice("sketch.tool.".length) : "";
  return isToolName(t) ? t : null;
};
