// What the drawing tree, the inspector and the dialogs show and send, as
// plain functions: rows of the tree, the patch each inspector field commits,
// the new-drawing request and the export choices.
import type { DrawingRequest } from "../bridge/model_source";
import {
  annotationLabel, dimensionLabel, kOrientationNames, kOrientations, laidOutDimension, readNumber, readScale, roundedText, scaleLabel,
  sheetLabel, sheetOfView, viewTitle, type Orientation,
} from "./labels";
import type { DocAnnotation, DocDimension, DocView, DrawingState, ProjectedEdge, Rec } from "./state";
import { splitDatums, type DrawingSelection } from "./tools";

// ---- tree

export interface TreeRow {
  key: string;
  label: string;
  meta: string;
  selected: boolean;
  warning?: boolean;
  select: DrawingSelection | { kind: "sheet"; id: string };
  /** The operation of the row's delete button, and its error title when it has one. */
  remove: Rec;
  removeTitle?: string;
}
export interface TreeGroup {
  title: string;
  rows: TreeRow[];
  empty?: string;
}

export function treeHeader(state: DrawingState): string {
  const s = state.document.sheet;
  const projection = s.projection === "third-angle" ? "third angle" : "first angle";
  return `${s.size ?? "A3"} ${s.orientation ?? "landscape"} · ${scaleLabel(s.scale)} · ${projection}`;
}

export function treeGroups(state: DrawingState, selection: DrawingSelection | null, shownSheetId: string | undefined): TreeGroup[] {
  const doc = state.document;
  const several = state.sheets.length > 1;
  const groups: TreeGroup[] = [];
  const labelOfSheet = (id: string) => {
    const s = state.sheets.find((x) => x.id === id);
    return s ? sheetLabel(s) : id;
  };
  if (several) {
    groups.push({
      title: "Sheets",
      rows: state.sheets.map((s) => {
        const n = doc.views.filter((v) => sheetOfView(doc, v) === s.id).length;
        return {
          key: `sheet:${s.id}`,
          label: sheetLabel(s),
          meta: `${n} ${n === 1 ? "view" : "views"}`,
          selected: s.id === shownSheetId,
          select: { kind: "sheet", id: s.id },
          remove: { op: "remove_sheet", id: s.id },
          removeTitle: "Could not delete the sheet",
        };
      }),
    });
  }
  const is = (kind: string, id: string) => !!selection && selection.kind === kind && (selection as { id?: string }).id === id;
  groups.push({
    title: "Views",
    rows: doc.views.map((v) => {
      const scale = scaleLabel(v.scale ?? doc.sheet.scale);
      return {
        key: `view:${v.id}`,
        label: viewTitle(v),
        meta: several ? `${labelOfSheet(sheetOfView(doc, v))} · ${scale}` : scale,
        selected: is("view", v.id),
        select: { kind: "view", id: v.id },
        remove: { op: "remove_view", id: v.id },
      };
    }),
  });
  const viewName = (id: string | undefined) => {
    const v = doc.views.find((x) => x.id === id);
    return v ? viewTitle(v) : (id ?? "");
  };
  groups.push({
    title: "Dimensions",
    rows: doc.dimensions.map((d) => {
      const laid = laidOutDimension(state, d.id);
      return {
        key: `dimension:${d.id}`,
        label: dimensionLabel(d, laid),
        meta: viewName(d.view),
        selected: is("dimension", d.id),
        warning: laid?.error !== undefined,
        select: { kind: "dimension", id: d.id, ...(d.view !== undefined ? { view: d.view } : {}) },
        remove: { op: "remove_dimension", id: d.id },
      };
    }),
    empty: "None — use Auto Dimension or Smart Dimension",
  });
  groups.push({
    title: "Annotations",
    rows: doc.annotations.map((a) => ({
      key: `annotation:${a.id}`,
      label: annotationLabel(a),
      meta: "",
      selected: is("annotation", a.id),
      select: { kind: "annotation", id: a.id, ...(a.view !== undefined ? { view: a.view } : {}) },
      remove: { op: "remove_annotation", id: a.id },
    })),
  });
  return groups;
}

// ---- inspector fields: each gives the patch to send, or null to send nothing

export const viewScalePatch = (text: string): Rec | null => {
  if (text.trim() === "") return { scale: null };
  const v = readScale(text);
  return v === null ? null : { scale: v };
};
export const optionalTextPatch = (key: string, text: string): Rec => ({ [key]: text.trim() === "" ? null : text });
export function explodePatch(text: string): Rec {
  const v = readNumber(text);
  return { explode: v !== null && v > 0 && v <= 10 ? v : null };
}
export function decimalsPatch(text: string): Rec {
  const v = readNumber(text);
  return { decimals: v !== null && Number.isInteger(v) && v >= 0 && v <= 6 ? v : null };
}
export function noteHeightPatch(text: string): Rec {
  const v = readNumber(text);
  return { height: v !== null && v > 0 && v < 50 ? v : null };
}
export const annotationTextPatch = (text: string): Rec => ({ text: text === "" ? null : text });
export function fcfTolerancePatch(text: string): Rec | null {
  const v = readNumber(text);
  return v !== null && v >= 0 ? { tolerance: v } : null;
}
export function datumsPatch(text: string): Rec {
  const d = splitDatums(text);
  return { datums: d.length ? d : null };
}

/** The check boxes' values of a view, with their defaults when absent. */
export function viewFlags(v: DocView): { showHidden: boolean; showTangent: boolean; showCenterlines: boolean } {
  const iso = v.orientation === "iso";
  return { showHidden: v.showHidden ?? !iso, showTangent: v.showTangent ?? iso, showCenterlines: v.showCenterlines ?? !iso };
}

const kTitleNullable = new Set(["company", "checked", "tolerance"]);
export const kTitleBlockFields: ReadonlyArray<[string, string]> = [
  ["title", "Title"], ["partNumber", "Part number"], ["material", "Material"], ["author", "Drawn by"], ["checked", "Checked by"],
  ["date", "Date"], ["revision", "Revision"], ["company", "Company"], ["tolerance", "Tolerances"],
];
export function titleBlockOp(key: string, text: string): Rec {
  return { op: "update_title_block", patch: { [key]: text === "" && kTitleNullable.has(key) ? null : text } };
}

export const kBomColumnsDefault = ["item", "name", "quantity"];
/** The columns after ticking or unticking one; ticking mass without a density adds steel's. */
export function bomColumnsPatch(a: DocAnnotation, column: "file" | "volume" | "mass", on: boolean): Rec {
  const current = Array.isArray(a.columns) && a.columns.length > 0 ? (a.columns as string[]) : kBomColumnsDefault;
  const columns = on ? (current.includes(column) ? current : [...current, column]) : current.filter((c) => c !== column);
  const patch: Rec = { columns };
  if (on && column === "mass" && (a.density === undefined || a.density === null)) patch.density = 7.85;
  return patch;
}
export const bomColumnTicked = (a: DocAnnotation, column: string) =>
  (Array.isArray(a.columns) && a.columns.length > 0 ? (a.columns as string[]) : kBomColumnsDefault).includes(column);

// ---- tolerances

export const kToleranceKinds: ReadonlyArray<{ value: string; label: string; record: Rec | null }> = [
  { value: "", label: "None", record: null },
  { value: "symmetric", label: "Symmetric ±", record: { type: "symmetric", value: 0.1 } },
  { value: "deviation", label: "Deviation +/−", record: { type: "deviation", upper: 0.1, lower: -0.1 } },
  { value: "limits", label: "Limits (max / min)", record: { type: "limits", upper: 0.1, lower: -0.1 } },
  { value: "fit", label: "Fit (ISO 286)", record: { type: "fit", fit: "H7" } },
  { value: "basic", label: "Basic (framed)", record: { type: "basic" } },
  { value: "reference", label: "Reference ( )", record: { type: "reference" } },
];
export const kFitShows: ReadonlyArray<[string, string]> = [["class", "Class only"], ["deviations", "With deviations"], ["limits", "With limit sizes"]];

export function toleranceKindPatch(value: string): Rec {
  const kind = kToleranceKinds.find((k) => k.value === value);
  return { tolerance: kind?.record ? { ...kind.record } : null };
}
/** One member of the current tolerance changed: numbers only when they read as numbers, a fit only when not blank. */
export function toleranceMemberPatch(current: Rec, member: "value" | "upper" | "lower" | "fit" | "show", text: string): Rec | null {
  if (member === "fit") {
    const fit = text.trim();
    return fit === "" ? null : { tolerance: { ...current, fit } };
  }
  if (member === "show") return { tolerance: { ...current, show: text } };
  const v = readNumber(text);
  return v === null ? null : { tolerance: { ...current, [member]: v } };
}

// ---- descriptions

export function dimensionLine(d: DocDimension, state: DrawingState): string {
  const value = laidOutDimension(state, d.id)?.value ?? d.value;
  const kind = d.kind ?? "";
  if (typeof value !== "number") return `${kind} · not measured`;
  return `${kind} · ${roundedText(value, 3)}${kind === "angle" ? "°" : " mm"}`;
}

export function dimensionTitle(d: DocDimension, state: DrawingState): string {
  const laid = laidOutDimension(state, d.id);
  return `Dimension · ${laid && laid.text !== "" ? laid.text : d.id}`;
}

export function edgeLines(edge: ProjectedEdge | undefined): [string] | [string, string] {
  if (!edge) return ["not referenceable"];
  let first = edge.shape;
  if (edge.radius !== undefined) first += ` · R${roundedText(edge.radius, 3)}`;
  if (edge.hole) first += ` · hole Ø${roundedText(edge.hole.diameter, 3)}${edge.hole.thru ? " THRU" : ""}`;
  return [first, edge.visible ? "visible" : "hidden"];
}

// ---- new drawing and export dialogs

export interface NewDrawingForm {
  size: string;
  orientation: "landscape" | "portrait";
  projection: "first-angle" | "third-angle";
  scale: string;
  views: Orientation[];
  autoDimension: boolean;
  bomTable: boolean;
  balloons: boolean;
}
export const kAutomaticSize = "";
export const initialNewDrawingForm = (): NewDrawingForm => ({
  size: kAutomaticSize, orientation: "landscape", projection: "first-angle", scale: "",
  views: ["front", "top", "right", "iso"], autoDimension: true, bomTable: true, balloons: true,
});

export const scaleTextInvalid = (text: string) => text.trim() !== "" && readScale(text) === null;
export const canCreate = (form: NewDrawingForm) => form.views.length > 0 && !scaleTextInvalid(form.scale);

export function toggleView(form: NewDrawingForm, o: Orientation): NewDrawingForm {
  const views = form.views.includes(o) ? form.views.filter((v) => v !== o) : [...form.views, o];
  return { ...form, views };
}

export function newDrawingRequest(form: NewDrawingForm, source: string, kind: "assembly" | "step" | "part"): DrawingRequest {
  const sheet: Rec = { orientation: form.orientation, projection: form.projection };
  if (form.size !== kAutomaticSize) sheet.size = form.size;
  const scale = readScale(form.scale);
  if (scale !== null) sheet.scale = scale;
  const request: DrawingRequest = {
    source,
    sheet,
    views: kOrientations.filter((o) => form.views.includes(o)),
    autoDimension: form.autoDimension,
  };
  if (kind === "assembly") {
    request.bomTable = form.bomTable;
    request.balloons = form.balloons;
  }
  return request;
}

export const orientationChoices = kOrientations.map((o) => ({ value: o, label: kOrientationNames[o] }));

export const kExportChoices: ReadonlyArray<{ format: "pdf" | "dxf" | "svg"; title: string; text: string }> = [
  { format: "pdf", title: "PDF", text: "Vector sheet for printing and sharing" },
  { format: "dxf", title: "DXF", text: "R12 with layers for CAD/CAM, laser cutting" },
  { format: "svg", title: "SVG", text: "Vector image for the web and documents" },
];

// ---- workspace

/** The warnings box: the first three, then "… <n> more". */
export function warningLines(warnings: string[]): string[] {
  return warnings.length <= 3 ? warnings.slice() : [...warnings.slice(0, 3), `… ${warnings.length - 3} more`];
}

export interface SheetTab {
  id: string;
  label: string;
  selected: boolean;
  /** The move and delete buttons of the shown tab when there are several sheets. */
  controls: { left: boolean; right: boolean } | null;
}

export function sheetTabs(state: DrawingState, shownId: string | undefined): SheetTab[] {
  const shown = state.sheets.find((s) => s.id === shownId) ?? state.sheets[0];
  const n = state.sheets.length;
  return state.sheets.map((s, i) => ({
    id: s.id,
    label: sheetLabel(s),
    selected: s === shown,
    controls: s === shown && n > 1 ? { left: i > 0, right: i < n - 1 } : null,
  }));
}

/** The sheet's own name from the document's overrides, for the rename dialog. */
export const sheetOwnName = (state: DrawingState, sheetId: string) => state.document.sheets?.find((s) => s.id === sheetId)?.name ?? "";
