// What the assembly tree shows, as plain records: the solve chip, one row
// per component and mate with its texts, the footer, and the row menus as
// the operations they send. The component only lays these out.
import { bodyKey } from "../store/body_keys";
import { counted, mateLabel, type AsmMate, type AssemblyState, type ComponentReport, type SolveRecord } from "./types";

export type Tone = "success" | "neutral" | "warning" | "danger";

export function solveChip(solve: SolveRecord | null | undefined, revision: number): { text: string; tone: Tone; tooltip: string } {
  const tooltip = solve?.message || `Revision ${revision}`;
  if (!solve) return { text: "—", tone: "neutral", tooltip };
  switch (solve.status) {
    case "fully_constrained":
      return { text: "Fully defined", tone: "success", tooltip };
    case "under_constrained":
      return { text: `Under defined · ${solve.dof} DOF`, tone: "neutral", tooltip };
    case "over_constrained":
      return solve.conflicting && solve.conflicting.length > 0
        ? { text: "Conflicting mates", tone: "danger", tooltip }
        : { text: "Over defined", tone: "warning", tooltip };
    default:
      return { text: "Not solved", tone: "danger", tooltip };
  }
}

export interface ComponentRow {
  id: string;
  name: string;
  fixed: boolean;
  suppressed: boolean;
  /** "(−<dof>)" for an ok floating component that can still move. */
  dofText: string | null;
  dofTooltip: string | null;
  error: boolean;
  hidden: boolean;
  tooltip: string;
  selected: boolean;
  dimmed: boolean;
  bodyKeys: string[];
}

/** A component counts as hidden when it has bodies and all of them are hidden. */
export function componentHidden(bodyKeys: string[], hidden: Record<string, true>): boolean {
  return bodyKeys.length > 0 && bodyKeys.every((k) => hidden[k]);
}

export function componentBodyKeys(modelId: string, state: AssemblyState, componentId: string): string[] {
  return state.report.bodies.filter((b) => b.componentId === componentId).map((b) => bodyKey(modelId, b.bodyId));
}

// The row names the component; its tooltip says how it stands, never the
// component's internal id, which means nothing in the window.
function componentTooltip(name: string, r: ComponentReport | undefined): string {
  if (!r) return name;
  if (r.status === "error") return r.message ?? name;
  const base = r.fixed ? "Fixed" : r.dof === 0 ? "Fully positioned" : `${counted(r.dof, "degree")} of freedom left`;
  return r.message ? `${base} · ${r.message}` : base;
}

export function componentRows(modelId: string, state: AssemblyState, hidden: Record<string, true>, selectedId: string | null): ComponentRow[] {
  const reports = new Map(state.report.components.map((c) => [c.id, c]));
  return state.document.components.map((c) => {
    const r = reports.get(c.id);
    const keys = componentBodyKeys(modelId, state, c.id);
    const isHidden = componentHidden(keys, hidden);
    const suppressed = c.suppressed === true;
    const fixed = r?.fixed ?? c.fixed === true;
    const floating = r && r.status === "ok" && !r.fixed && r.dof > 0;
    return {
      id: c.id,
      name: r?.name || c.name || c.id,
      fixed,
      suppressed,
      dofText: floating ? `(−${r.dof})` : null,
      dofTooltip: floating ? `${r.dof} DOF free` : null,
      error: r?.status === "error",
      hidden: isHidden,
      tooltip: componentTooltip(r?.name || c.name || c.id, r),
      selected: selectedId === c.id,
      dimmed: suppressed || isHidden,
      bodyKeys: keys,
    };
  });
}

/** The name of mates[index]: its own, else "<label> <n>" counted among mates of its type. */
export function mateDisplayName(mates: AsmMate[], index: number): string {
  const m = mates[index]!;
  if (m.name) return m.name;
  const n = mates.slice(0, index + 1).filter((x) => x.type === m.type).length;
  return `${mateLabel(m.type)} ${Math.max(1, n)}`;
}

export type MateTag =
  | { kind: "suppressed"; text: "suppressed" }
  | { kind: "ok"; label: "Satisfied" }
  | { kind: "redundant"; text: "redundant"; tooltip: string }
  | { kind: "danger"; text: "conflict" | "error"; tooltip: string };

export function mateTag(mate: AsmMate, status: string | undefined, message: string | undefined): MateTag {
  if (mate.suppressed || status === "suppressed") return { kind: "suppressed", text: "suppressed" };
  if (status === "ok") return { kind: "ok", label: "Satisfied" };
  if (status === "redundant") return { kind: "redundant", text: "redundant", tooltip: message ?? "" };
  return { kind: "danger", text: status === "conflicting" ? "conflict" : "error", tooltip: message ?? "" };
}

export interface MateRow {
  id: string;
  name: string;
  parts: string;
  tag: MateTag;
  tooltip: string;
  selected: boolean;
  dimmed: boolean;
  danger: boolean;
  components: string[];
}

export function mateRows(state: AssemblyState, selectedMateId: string | null, editingMateId: string | null): MateRow[] {
  const reports = new Map(state.report.mates.map((m) => [m.id, m]));
  const nameOf = (componentId: string | undefined) => {
    if (!componentId) return "";
    const r = state.report.components.find((c) => c.id === componentId);
    const d = state.document.components.find((c) => c.id === componentId);
    return r?.name || d?.name || componentId;
  };
  return state.document.mates.map((m, i) => {
    const r = reports.get(m.id);
    const a = nameOf(m.a?.component);
    const b = m.b ? nameOf(m.b.component) : null;
    let tooltip = `${mateLabel(m.type)} · ${a}`;
    if (b !== null) tooltip += ` ↔ ${b}`;
    if (m.value !== undefined && m.value !== null) tooltip += ` · ${m.value}${m.type === "angle" ? "°" : " mm"}`;
    if (r?.message) tooltip += `\n${r.message}`;
    return {
      id: m.id,
      name: mateDisplayName(state.document.mates, i),
      parts: b !== null ? `${a} · ${b}` : a,
      tag: mateTag(m, r?.status, r?.message),
      tooltip,
      selected: m.id === selectedMateId || m.id === editingMateId,
      dimmed: m.suppressed === true,
      danger: r?.status === "error" || r?.status === "conflicting",
      components: [m.a?.component, m.b?.component].filter((c): c is string => typeof c === "string"),
    };
  });
}

export function footerText(state: AssemblyState): { counts: string; dof: string } {
  return {
    counts: `${counted(state.document.components.length, "component")} · ${counted(state.document.mates.length, "mate")}`,
    dof: `DOF ${state.report.solve?.dof ?? "—"}`,
  };
}

export type MenuItem =
  | { label: string; action: "fit" | "toggleHidden" | "edit"; danger?: false }
  | { label: string; ops: unknown[]; danger?: boolean }
  | { separator: true };

export function componentMenu(row: Pick<ComponentRow, "id" | "fixed" | "suppressed" | "hidden">): MenuItem[] {
  return [
    { label: "Zoom to fit", action: "fit" },
    { label: row.hidden ? "Show" : "Hide", action: "toggleHidden" },
    { label: row.fixed ? "Float (allow motion)" : "Fix (ground)", ops: [{ op: "update_component", id: row.id, patch: { fixed: !row.fixed } }] },
    { label: row.suppressed ? "Unsuppress" : "Suppress", ops: [{ op: "update_component", id: row.id, patch: { suppressed: !row.suppressed } }] },
    { separator: true },
    { label: "Delete component", ops: [{ op: "remove_component", id: row.id }], danger: true },
  ];
}

const kFlippable = new Set(["distance", "coincident", "angle", "tangent"]);

export function mateMenu(mate: AsmMate): MenuItem[] {
  const items: MenuItem[] = [
    { label: "Edit mate…", action: "edit" },
    { label: mate.suppressed ? "Unsuppress" : "Suppress", ops: [{ op: "update_mate", id: mate.id, patch: { suppressed: !mate.suppressed } }] },
  ];
  if (kFlippable.has(mate.type)) items.push({ label: "Flip alignment", ops: [{ op: "update_mate", id: mate.id, patch: { flip: !mate.flip } }] });
  items.push({ separator: true }, { label: "Delete mate", ops: [{ op: "remove_mate", id: mate.id }], danger: true });
  return items;
}

/** The hide action: show every body of a hidden component, else hide them all. */
export function toggleHiddenPairs(row: Pick<ComponentRow, "hidden" | "bodyKeys">): Array<[string, boolean]> {
  return row.bodyKeys.map((k) => [k, !row.hidden]);
}

/** Rows indent 6 px plus 14 px per level. */
export const rowIndent = (depth: number) => 6 + 14 * depth;
