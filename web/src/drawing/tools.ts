// The drawing tools: what a picked edge does to the tool, which dimension a
// set of picked edges asks for, the ordinate set, the symbol forms and the
// hint shown while a tool is active. Pure functions over the drawing state.
import { characteristic, kDatumLetters, readNumber } from "./labels";
import type { DrawingState, ProjectedEdge, Pt, Rec, SheetViewFrame } from "./state";

export type SymbolKind = "datum" | "gdt" | "finish" | "balloon";
export type DrawingTool =
  | { kind: "select" }
  | { kind: "dimension"; view?: string; refs: string[] }
  | { kind: "note" }
  | { kind: "ordinate"; view?: string; refs: string[] }
  | { kind: "symbol"; symbol: SymbolKind };

export type DrawingSelection =
  | { kind: "view"; id: string }
  | { kind: "dimension"; id: string; view?: string }
  | { kind: "annotation"; id: string; view?: string }
  | { kind: "edge"; ref: string; view: string };

export const kSelectTool: DrawingTool = { kind: "select" };

/** The store keeps the tool loosely typed; anything unrecognised counts as the select tool. */
export function asTool(value: unknown): DrawingTool {
  const t = value as DrawingTool | null;
  if (!t || typeof t !== "object") return kSelectTool;
  if (t.kind === "dimension" || t.kind === "ordinate") return { ...t, refs: Array.isArray(t.refs) ? t.refs : [] };
  if (t.kind === "note" || t.kind === "symbol") return t;
  return kSelectTool;
}

export function asSelection(value: unknown): DrawingSelection | null {
  const s = value as DrawingSelection | null;
  if (!s || typeof s !== "object") return null;
  return s.kind === "view" || s.kind === "dimension" || s.kind === "annotation" || s.kind === "edge" ? s : null;
}

/** The edge id of a ref: the ref without a point suffix. */
export const edgeIdOf = (ref: string) => ref.replace(/\.(start|end|mid|center)$/, "");

export function findEdge(state: DrawingState, view: string, edgeId: string): ProjectedEdge | undefined {
  return state.views.find((v) => v.id === view)?.edges.find((e) => e.id === edgeId);
}

const isRound = (e: ProjectedEdge) => e.shape === "circle" || e.shape === "arc";
const centreOf = (e: ProjectedEdge): Pt => e.center ?? [(e.a[0] + e.b[0]) / 2, (e.a[1] + e.b[1]) / 2];

function unit(e: ProjectedEdge): Pt {
  const dx = e.b[0] - e.a[0];
  const dy = e.b[1] - e.a[1];
  const len = Math.hypot(dx, dy) || 1;
  return [dx / len, dy / len];
}

export interface InferredDimension {
  kind: string;
  refs: string[];
}

/** The dimension a set of picked refs asks for, or null when the edges give none. */
export function inferDimension(state: DrawingState, view: string, refs: string[]): InferredDimension | null {
  const edges: ProjectedEdge[] = [];
  for (const ref of refs) {
    const e = findEdge(state, view, edgeIdOf(ref));
    if (!e) return null;
    edges.push(e);
  }
  if (edges.length === 1) {
    const e = edges[0]!;
    if (e.shape === "circle") return { kind: "diameter", refs };
    if (e.shape === "arc") return { kind: "radius", refs };
    if (e.shape !== "line") return null;
    const dx = Math.abs(e.b[0] - e.a[0]);
    const dy = Math.abs(e.b[1] - e.a[1]);
    const ends = [`${e.id}.start`, `${e.id}.end`];
    if (dy < 1e-9 * Math.max(1, dx)) return { kind: "horizontal", refs: ends };
    if (dx < 1e-9 * Math.max(1, dy)) return { kind: "vertical", refs: ends };
    return { kind: "linear", refs };
  }
  if (edges.length === 2) {
    const [e1, e2] = edges as [ProjectedEdge, ProjectedEdge];
    if (e1.shape === "line" && e2.shape === "line") {
      const d1 = unit(e1);
      const d2 = unit(e2);
      if (Math.abs(d1[0] * d2[1] - d1[1] * d2[0]) > 1e-6) return { kind: "angle", refs };
      if (Math.abs(d1[1]) < 1e-9) return { kind: "vertical", refs };
      if (Math.abs(d1[0]) < 1e-9) return { kind: "horizontal", refs };
      return { kind: "linear", refs };
    }
    const c1 = centreOf(e1);
    const c2 = centreOf(e2);
    const kind = Math.abs(c2[0] - c1[0]) >= Math.abs(c2[1] - c1[1]) ? "horizontal" : "vertical";
    return { kind, refs: edges.map((e) => (isRound(e) ? `${e.id}.center` : e.id)) };
  }
  return null;
}

export type PickOutcome =
  | { kind: "ignored" }
  | { kind: "tool"; tool: DrawingTool }
  /** Commit with this tool (the refs as they now stand). */
  | { kind: "commit"; tool: DrawingTool & { kind: "dimension" } };

/** A Smart Dimension pick: the edge is appended, or completes the set. */
export function pickForDimension(state: DrawingState, tool: DrawingTool, view: string, edgeId: string): PickOutcome {
  if (tool.kind !== "dimension") return { kind: "ignored" };
  const edge = findEdge(state, view, edgeId);
  if (!edge) return { kind: "ignored" };
  const refs = tool.view === view ? tool.refs : [];
  const current = { kind: "dimension" as const, view, refs };
  if (refs.includes(edgeId)) return { kind: "commit", tool: current };
  const next = { kind: "dimension" as const, view, refs: [...refs, edgeId] };
  if (next.refs.length === 2 || (next.refs.length === 1 && isRound(edge))) return { kind: "commit", tool: next };
  return { kind: "tool", tool: next };
}

export const kDimensionPickHelp = "Pick a line, a circle or two edges to dimension";
export const kOrdinateHelp = "Pick the origin, then the points to dimension (at least one)";

/** A view-local point of a sheet point through a view frame. */
export function sheetToView(frame: Pick<SheetViewFrame, "anchor" | "position" | "scale">, p: Pt): Pt {
  const s = frame.scale || 1;
  return [frame.anchor[0] + (p[0] - frame.position[0]) / s, frame.anchor[1] + (p[1] - frame.position[1]) / s];
}
export function viewToSheet(frame: Pick<SheetViewFrame, "anchor" | "position" | "scale">, p: Pt): Pt {
  return [frame.position[0] + (p[0] - frame.anchor[0]) * frame.scale, frame.position[1] + (p[1] - frame.anchor[1]) * frame.scale];
}

/** The ref of an ordinate click: a circle's centre, a point itself, a line's nearer end. */
export function ordinateRef(state: DrawingState, view: string, edgeId: string, click: Pt, frame: SheetViewFrame | undefined): string {
  const e = findEdge(state, view, edgeId);
  if (!e) return edgeId;
  if (isRound(e)) return `${edgeId}.center`;
  if (e.shape === "point") return edgeId;
  if (!frame) return `${edgeId}.start`;
  const p = sheetToView(frame, click);
  const da = Math.hypot(p[0] - e.a[0], p[1] - e.a[1]);
  const db = Math.hypot(p[0] - e.b[0], p[1] - e.b[1]);
  return db < da ? `${edgeId}.end` : `${edgeId}.start`;
}

export function pickForOrdinate(tool: DrawingTool, view: string, ref: string): DrawingTool {
  if (tool.kind !== "ordinate") return tool;
  const refs = tool.view === view ? tool.refs : [];
  if (refs.includes(ref)) return { kind: "ordinate", view, refs };
  return { kind: "ordinate", view, refs: [...refs, ref] };
}

function resolveRef(state: DrawingState, view: string, ref: string): Pt | null {
  const e = findEdge(state, view, edgeIdOf(ref));
  if (!e) return null;
  if (ref.endsWith(".center") && e.center) return e.center;
  if (ref.endsWith(".end")) return e.b;
  return e.a;
}

/** The add_dimension_set of an ordinate tool, or null when it holds no origin and point. */
export function ordinateOperation(state: DrawingState, tool: DrawingTool): Rec | null {
  if (tool.kind !== "ordinate" || !tool.view || tool.refs.length < 2) return null;
  const [origin, ...others] = tool.refs as [string, ...string[]];
  const o = resolveRef(state, tool.view, origin);
  let sx = 0;
  let sy = 0;
  if (o) {
    for (const ref of others) {
      const p = resolveRef(state, tool.view, ref);
      if (!p) continue;
      sx += Math.abs(p[0] - o[0]);
      sy += Math.abs(p[1] - o[1]);
    }
  }
  return { op: "add_dimension_set", view: tool.view, type: "ordinate", axis: sx >= sy ? "x" : "y", origin, refs: others };
}

// ---- symbols

export type SymbolForm =
  | { kind: "datum"; view: string; ref: string; letter: string }
  | { kind: "finish"; view: string; ref: string; text: string; process: string }
  | {
      kind: "gdt";
      view?: string;
      ref?: string;
      dimension?: string;
      characteristic: string;
      tolerance: string;
      diameter: boolean;
      modifier: "" | "M" | "L";
      datums: string;
    };

/** The first datum letter no datum annotation uses yet, else "A". */
export function nextDatumLetter(state: DrawingState): string {
  const used = new Set(state.document.annotations.filter((a) => a.type === "datum").map((a) => a.text));
  for (const letter of kDatumLetters) if (!used.has(letter)) return letter;
  return "A";
}

export type SymbolPick = { kind: "form"; form: SymbolForm } | { kind: "send"; op: Rec } | { kind: "ignored" };

export function pickForSymbol(state: DrawingState, tool: DrawingTool, view: string, edgeId: string): SymbolPick {
  if (tool.kind !== "symbol") return { kind: "ignored" };
  switch (tool.symbol) {
    case "datum":
      return { kind: "form", form: { kind: "datum", view, ref: edgeId, letter: nextDatumLetter(state) } };
    case "gdt":
      return { kind: "form", form: { kind: "gdt", view, ref: edgeId, characteristic: "flatness", tolerance: "0.05", diameter: false, modifier: "", datums: "" } };
    case "finish":
      return { kind: "form", form: { kind: "finish", view, ref: edgeId, text: "Ra 1.6", process: "removal" } };
    case "balloon":
      return { kind: "send", op: { op: "add_annotation", annotation: { type: "balloon", view, refs: [`${edgeId}.mid`] } } };
  }
}

/** Datum letters of a datums text: split at blanks, commas and "|", upper-cased, empty pieces dropped. */
export const splitDatums = (text: string) =>
  text.split(/[\s,|]+/).map((p) => p.trim().toUpperCase()).filter((p) => p !== "");

export function symbolFormValid(form: SymbolForm): boolean {
  if (form.kind === "datum") return /^[A-Z]{1,3}$/.test(form.letter.trim().toUpperCase());
  if (form.kind === "finish") return true;
  const tolerance = readNumber(form.tolerance);
  if (tolerance === null || tolerance < 0) return false;
  const datums = splitDatums(form.datums).length;
  const need = characteristic(form.characteristic)?.datums ?? "optional";
  if (need === "required" && datums === 0) return false;
  if (need === "none" && datums > 0) return false;
  return true;
}

/** The add_annotation of a symbol form. */
export function symbolOperation(form: SymbolForm): Rec {
  if (form.kind === "datum") {
    return { op: "add_annotation", annotation: { type: "datum", view: form.view, refs: [form.ref], text: form.letter.trim().toUpperCase() } };
  }
  if (form.kind === "finish") {
    return { op: "add_annotation", annotation: { type: "surface_finish", view: form.view, refs: [form.ref], text: form.text.trim(), process: form.process } };
  }
  const annotation: Rec = { type: "feature_control_frame" };
  if (form.dimension) annotation.dimension = form.dimension;
  else {
    annotation.view = form.view;
    annotation.refs = [form.ref];
  }
  annotation.characteristic = form.characteristic;
  annotation.tolerance = readNumber(form.tolerance) ?? 0;
  if (form.diameter) annotation.diameter = true;
  if (form.modifier !== "") annotation.modifier = form.modifier;
  const datums = splitDatums(form.datums);
  if (datums.length > 0) annotation.datums = datums;
  return { op: "add_annotation", annotation };
}

/** The symbol form that "Geometric tolerance…" of a dimension opens. */
export function dimensionGdtForm(dimension: { id: string; kind?: string }): SymbolForm {
  const diameter = dimension.kind === "diameter";
  return { kind: "gdt", dimension: dimension.id, characteristic: diameter ? "position" : "perpendicularity", tolerance: "0.05", diameter, modifier: "", datums: "A" };
}

// ---- hints and tool commands

export function toolHint(tool: DrawingTool): string | null {
  switch (tool.kind) {
    case "select":
      return null;
    case "dimension":
      return tool.refs.length === 0
        ? "Smart Dimension — click an edge, circle or arc"
        : "Click a second edge, the same edge again (or Enter) to dimension it alone, Esc to cancel";
    case "note":
      return "Note — click where the note goes";
    case "ordinate":
      return tool.refs.length === 0
        ? "Ordinate — click the origin (a line end or a circle)"
        : `Ordinate — click the points to dimension (${tool.refs.length - 1} so far), Enter to finish`;
    case "symbol":
      return {
        datum: "Datum — click the datum feature edge",
        gdt: "Geometric tolerance — click the toleranced edge",
        finish: "Surface finish — click the surface edge",
        balloon: "Balloon — click an edge of a component",
      }[tool.symbol];
  }
}

/** The tool after a tool command: the same tool again turns it off. */
export function toggleTool(current: DrawingTool, wanted: "dimension" | "note" | "ordinate" | SymbolKind): DrawingTool {
  if (wanted === "dimension") return current.kind === "dimension" ? kSelectTool : { kind: "dimension", refs: [] };
  if (wanted === "note") return current.kind === "note" ? kSelectTool : { kind: "note" };
  if (wanted === "ordinate") {
    const fresh = current.kind === "ordinate" && current.refs.length === 0 && current.view === undefined;
    return fresh ? kSelectTool : { kind: "ordinate", refs: [] };
  }
  return current.kind === "symbol" && current.symbol === wanted ? kSelectTool : { kind: "symbol", symbol: wanted };
}
