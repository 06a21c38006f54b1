// The fixed vocabularies of the drawing editor and the labels it shows for
// scales, views, sheets, dimensions and annotations.
import type { DocAnnotation, DocDimension, DocView, DrawingDocument, DrawingState, LaidOutDimension, RenderedSheet } from "./state";

export const kSheetSizes = ["A4", "A3", "A2", "A1", "A0", "Letter", "Tabloid"] as const;
export const kOrientations = ["front", "top", "right", "left", "bottom", "back", "iso"] as const;
export type Orientation = (typeof kOrientations)[number];
export const kOrientationNames: Record<Orientation, string> = {
  front: "Front", top: "Top", right: "Right", left: "Left", bottom: "Bottom", back: "Back", iso: "Isometric",
};
export const kDatumLetters = "ABCDEFGHJKLMNPRSTUVWXYZ";

export type DatumNeed = "none" | "optional" | "required";
export const kCharacteristics: ReadonlyArray<{ value: string; label: string; datums: DatumNeed }> = [
  { value: "flatness", label: "Flatness", datums: "none" },
  { value: "straightness", label: "Straightness", datums: "none" },
  { value: "circularity", label: "Circularity", datums: "none" },
  { value: "cylindricity", label: "Cylindricity", datums: "none" },
  { value: "profile_line", label: "Profile of a line", datums: "optional" },
  { value: "profile_surface", label: "Profile of a surface", datums: "optional" },
  { value: "perpendicularity", label: "Perpendicularity", datums: "required" },
  { value: "parallelism", label: "Parallelism", datums: "required" },
  { value: "angularity", label: "Angularity", datums: "required" },
  { value: "position", label: "Position", datums: "optional" },
  { value: "concentricity", label: "Concentricity", datums: "required" },
  { value: "symmetry", label: "Symmetry", datums: "required" },
  { value: "runout", label: "Circular runout", datums: "required" },
  { value: "total_runout", label: "Total runout", datums: "required" },
];

export const characteristic = (value: string) => kCharacteristics.find((c) => c.value === value);

/** A number rounded to `decimals` and written without trailing zeros. */
export function roundedText(value: number, decimals: number): string {
  const f = 10 ** decimals;
  const r = Math.round(value * f) / f;
  return String(Object.is(r, -0) ? 0 : r);
}

/** A decimal number text (blanks around allowed), or null: no hex, no empty text, nothing after the number. */
export function readNumber(text: string): number | null {
  const t = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

export function scaleLabel(scale: number | null | undefined): string {
  if (typeof scale !== "number" || !(scale > 0) || !Number.isFinite(scale)) return "1:1";
  return scale >= 1 ? `${roundedText(scale, 3)}:1` : `1:${roundedText(1 / scale, 3)}`;
}

/** The value of a scale text ("1:2", "2 : 1", "0.5"), or null when it is not a scale from above 0 to 1000. */
export function readScale(text: string): number | null {
  const t = text.trim();
  const ratio = /^(\d+(?:\.\d+)?)\s*:\s*(\d+(?:\.\d+)?)$/.exec(t);
  const value = ratio ? Number(ratio[1]) / Number(ratio[2]) : readNumber(t);
  return value !== null && Number.isFinite(value) && value > 0 && value <= 1000 ? value : null;
}

export function orientationName(orientation: string | undefined): string {
  const o = orientation ?? "front";
  return kOrientationNames[o as Orientation] ?? o;
}

export function viewTitle(view: Pick<DocView, "type" | "name" | "orientation">): string {
  const named = (word: string) => (view.name ? `${word} ${view.name}` : word);
  if (view.type === "detail") return named("Detail");
  if (view.type === "section") return named("Section");
  return orientationName(view.orientation);
}

export const sheetLabel = (sheet: Pick<RenderedSheet, "name" | "index">) => sheet.name || `Sheet ${sheet.index + 1}`;

export function dimensionLabel(dimension: DocDimension, laidOut: LaidOutDimension | undefined): string {
  if (laidOut && laidOut.text !== "") return laidOut.text;
  const value = laidOut?.value ?? dimension.value;
  return typeof value === "number" && Number.isFinite(value) ? roundedText(value, 2) : "?";
}

export function annotationLabel(a: DocAnnotation): string {
  const text = typeof a.text === "string" ? a.text : "";
  switch (a.type) {
    case "note":
      return text.split("\n")[0] || "Note";
    case "datum":
      return `Datum ${text}`.trim();
    case "feature_control_frame": {
      const c = characteristic(String(a.characteristic ?? ""));
      const tolerance = a.tolerance === undefined || a.tolerance === null ? "" : String(a.tolerance);
      return `${c ? c.label : "Geometric tolerance"} ${a.diameter ? "Ø" : ""}${tolerance}`.trim();
    }
    case "surface_finish":
      return `Surface ${text}`.trim();
    case "balloon":
      return text ? `Balloon ${text}` : "Balloon";
    case "bom_table":
      return "BOM table";
    default:
      return a.type.replace("_", " ");
  }
}

/** The sheet a view without its own `sheet` belongs to. */
export const firstSheetId = (doc: Pick<DrawingDocument, "sheets">) => doc.sheets?.[0]?.id ?? "s1";
export const sheetOfView = (doc: Pick<DrawingDocument, "sheets">, view: Pick<DocView, "sheet">) => view.sheet ?? firstSheetId(doc);

/** The laid-out sheet shown: the recorded one while it exists, else the first. */
export function shownSheet(state: DrawingState, recorded: string | undefined): RenderedSheet | undefined {
  return state.sheets.find((s) => s.id === recorded) ?? state.sheets[0];
}

export const laidOutDimension = (state: DrawingState, id: string) => {
  for (const s of state.sheets) {
    const d = s.dimensions.find((x) => x.id === id);
    if (d) return d;
  }
  return undefined;
};

/** "Sheet <n>" tabs and their label, the sheet a tab's "Delete" leaves shown. */
export function sheetAfterDelete(sheets: RenderedSheet[], deletedId: string): string | undefined {
  const at = sheets.findIndex((s) => s.id === deletedId);
  if (at < 0) return undefined;
  return (at === 0 ? sheets[1] : sheets[at - 1])?.id;
}
