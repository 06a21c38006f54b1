// The assembly commands of the catalogue, with their enabled states drawn
// from the window's situation. Running one goes through the callbacks the
// window hands in; the records name nothing the catalogue does not show.
import { splitBodyKey } from "../store/body_keys";
import type { UiState } from "../store/ui_store";
import { asAssemblyState } from "./types";

export interface AssemblyCommand {
  id: string;
  title: string;
  group: "File" | "Assembly";
  shortcut?: string;
  hint: string;
  keywords: string[];
  checked?: boolean;
  disabled: boolean;
  disabledReason?: string;
  run: () => void;
}

export interface AssemblyCommandContext {
  activeAssemblyId: string | null;
  viewportReady: boolean;
  opening: boolean;
  moveMode: boolean;
  panels: { bom: boolean; interference: boolean; explode: boolean };
  selected: { id: string; fixed: boolean } | null;
}

export interface AssemblyCommandActions {
  newAssembly(): void;
  openInsert(): void;
  openMateEditor(): void;
  toggleMove(): void;
  toggleFixed(componentId: string, fixed: boolean): void;
  rebuild(): void;
  togglePanel(panel: "bom" | "interference" | "explode"): void;
}

export const kNoAssembly = "Create or open an assembly first";
export const kNoComponent = "Select a component first";

/** The store's selected component, else the component of the first selected body of the active assembly. */
export function selectedComponent(s: Pick<UiState, "selectedComponentId" | "selection" | "activeModelId" | "assemblies">): { id: string; fixed: boolean } | null {
  const modelId = s.activeModelId;
  const state = modelId ? asAssemblyState(s.assemblies[modelId]) : null;
  if (!modelId || !state) return null;
  let id = s.selectedComponentId;
  if (!id) {
    const first = s.selection.find((e) => splitBodyKey(e.bodyId).modelId === modelId);
    const bodyId = first && splitBodyKey(first.bodyId).bodyId;
    id = state.report.bodies.find((b) => b.bodyId === bodyId)?.componentId ?? null;
  }
  if (!id) return null;
  const report = state.report.components.find((c) => c.id === id);
  const doc = state.document.components.find((c) => c.id === id);
  if (!report && !doc) return null;
  return { id, fixed: report?.fixed ?? doc?.fixed === true };
}

export function assemblyCommands(ctx: AssemblyCommandContext, act: AssemblyCommandActions): AssemblyCommand[] {
  const none = ctx.activeAssemblyId === null;
  const needs = (extra?: string) => (none ? { disabled: true, disabledReason: kNoAssembly } : extra ? { disabled: true, disabledReason: extra } : { disabled: false });
  const sel = ctx.selected;
  return [
    {
      id: "asm.new",
      title: "New Assembly",
      group: "File",
      shortcut: "Shift+Mod+N",
      hint: "Start an empty assembly (.vtasm)",
      keywords: ["assembly", "components", "mates", "product", "new"],
      disabled: !ctx.viewportReady || ctx.opening,
      run: act.newAssembly,
    },
    { id: "asm.insert", title: "Insert Component…", group: "Assembly", hint: "Add an open part, a part file or a STEP file", keywords: ["add part", "insert", "component", "place", "step"], ...needs(), run: act.openInsert },
    { id: "asm.mate", title: "Mate", group: "Assembly", hint: "Constrain two faces or edges", keywords: ["constraint", "coincident", "concentric", "distance", "angle", "parallel", "align"], ...needs(), run: act.openMateEditor },
    { id: "asm.move", title: "Move Component", group: "Assembly", hint: "Drag components in the viewport (mates are kept)", keywords: ["drag", "free drag", "move", "rotate", "dof"], checked: ctx.moveMode && !none, ...needs(), run: act.toggleMove },
    {
      id: "asm.fix",
      title: sel?.fixed ? "Float Component" : "Fix Component",
      group: "Assembly",
      hint: "Ground or release the selected component",
      keywords: ["ground", "fix", "float", "anchor"],
      ...needs(sel ? undefined : kNoComponent),
      run: () => {
        if (sel) act.toggleFixed(sel.id, !sel.fixed);
      },
    },
    { id: "asm.rebuild", title: "Rebuild", group: "Assembly", hint: "Reload changed part files and solve the mates", keywords: ["reload", "regenerate", "solve", "update parts"], ...needs(), run: act.rebuild },
    { id: "asm.bom", title: "Bill of Materials", group: "Assembly", hint: "Components grouped by part, with quantities and masses", keywords: ["bom", "parts list", "quantity", "csv"], checked: ctx.panels.bom, ...needs(), run: () => act.togglePanel("bom") },
    { id: "asm.interference", title: "Interference", group: "Assembly", hint: "Find components that overlap", keywords: ["clash", "collision", "overlap", "intersection"], checked: ctx.panels.interference, ...needs(), run: () => act.togglePanel("interference") },
    { id: "asm.explode", title: "Exploded View", group: "Assembly", hint: "Move components apart from the centre (display only)", keywords: ["explode", "spread", "separate"], checked: ctx.panels.explode, ...needs(), run: () => act.togglePanel("explode") },
  ];
}
