// The drawing state as the shell answers every drawing command: the document,
// its laid-out sheets and the projected views. The reader checks the members
// the editor uses, so a malformed answer is refused with one sentence instead
// of reaching the canvas half-read.
export type Pt = [number, number];

export type SheetLayer = "border" | "title" | "visible" | "hidden" | "tangent" | "center" | "dim" | "text" | "hatch";
export const kSheetLayers: readonly SheetLayer[] = ["border", "title", "visible", "hidden", "tangent", "center", "dim", "text", "hatch"];

interface ItemTags {
  layer: SheetLayer;
  view?: string;
  ref?: string;
  dim?: string;
  ann?: string;
}
export type SheetShape =
  | { k: "line"; a: Pt; b: Pt }
  | { k: "polyline"; pts: Pt[]; closed?: boolean }
  | { k: "arc"; c: Pt; r: number; start: number; sweep: number }
  | { k: "circle"; c: Pt; r: number }
  | { k: "text"; text: string; p: Pt; h: number; rot?: number; bold?: boolean; anchor: "start" | "middle" | "end" }
  | { k: "fill"; pts: Pt[] };
export type SheetItem = SheetShape & ItemTags;

export interface SheetViewFrame {
  id: string;
  min: Pt;
  max: Pt;
  position: Pt;
  anchor: Pt;
  scale: number;
  label?: string | null;
}

export interface LaidOutDimension {
  id: string;
  value?: number;
  text: string;
  error?: string;
}

export interface RenderedSheet {
  id: string;
  name?: string;
  index: number;
  width: number;
  height: number;
  items: SheetItem[];
  views: SheetViewFrame[];
  dimensions: LaidOutDimension[];
  warnings?: string[];
}

export type EdgeShape = "line" | "point" | "arc" | "curve" | "circle";
export interface ProjectedEdge {
  id: string;
  shape: EdgeShape;
  a: Pt;
  b: Pt;
  center?: Pt;
  radius?: number;
  hole?: { diameter: number; thru: boolean } | null;
  visible: boolean;
}
export interface ProjectedView {
  id: string;
  bbox: { min: Pt; max: Pt };
  edges: ProjectedEdge[];
}

export type Rec = Record<string, unknown>;
export interface DocView extends Rec {
  id: string;
  type?: string;
  orientation?: string;
  scale?: number;
  label?: string;
  name?: string;
  sheet?: string;
  explode?: number;
  showHidden?: boolean;
  showTangent?: boolean;
  showCenterlines?: boolean;
}
export interface DocDimension extends Rec {
  id: string;
  kind?: string;
  view?: string;
  refs?: string[];
  value?: number;
  text?: string;
  decimals?: number;
  tolerance?: Rec | null;
  position?: Pt;
}
export interface DocAnnotation extends Rec {
  id: string;
  type: string;
  view?: string;
  refs?: string[];
  text?: string;
  position?: Pt;
  sheet?: string;
}
export interface DocSheet extends Rec {
  id: string;
  name?: string;
  size?: string;
  orientation?: string;
  scale?: number;
}
export interface DrawingDocument extends Rec {
  name: string;
  sheet: { size?: string; orientation?: string; scale?: number; projection?: string } & Rec;
  sheets?: DocSheet[];
  views: DocView[];
  dimensions: DocDimension[];
  annotations: DocAnnotation[];
  titleBlock?: Rec;
}

export interface DrawingState {
  modelId: string;
  revision: number;
  dirty: boolean;
  sourceModelId?: string;
  sourceKind?: string;
  warnings: string[];
  document: DrawingDocument;
  sheets: RenderedSheet[];
  views: ProjectedView[];
}

class Refusal extends Error {}

const isObject = (v: unknown): v is Rec => v !== null && typeof v === "object" && !Array.isArray(v);

function fail(where: string, what: string): never {
  throw new Refusal(`${where} ${what}`);
}

function obj(v: unknown, where: string): Rec {
  if (!isObject(v)) fail(where, "must be an object");
  return v;
}
function arr(v: unknown, where: string): unknown[] {
  if (!Array.isArray(v)) fail(where, "must be a list");
  return v;
}
function str(v: unknown, where: string): string {
  if (typeof v !== "string") fail(where, "must be a text");
  return v;
}
function num(v: unknown, where: string): number {
  if (typeof v !== "number" || !Number.isFinite(v)) fail(where, "must be a finite number");
  return v;
}
function pt(v: unknown, where: string): Pt {
  const a = arr(v, where);
  if (a.length !== 2) fail(where, "must be a point [x, y]");
  return [num(a[0], where), num(a[1], where)];
}
function optStr(r: Rec, key: string, where: string): string | undefined {
  const v = r[key];
  return v === undefined || v === null ? undefined : str(v, `${where}.${key}`);
}

function readItem(v: unknown, where: string): SheetItem {
  const r = obj(v, where);
  const layer = str(r.layer, `${where}.layer`);
  if (!(kSheetLayers as readonly string[]).includes(layer)) fail(`${where}.layer`, `is not a sheet layer ("${layer}")`);
  const tags: ItemTags = { layer: layer as SheetLayer };
  for (const key of ["view", "ref", "dim", "ann"] as const) {
    const t = optStr(r, key, where);
    if (t !== undefined) tags[key] = t;
  }
  const k = str(r.k, `${where}.k`);
  const pts = (key: string) => arr(r[key], `${where}.${key}`).map((p, i) => pt(p, `${where}.${key}[${i}]`));
  switch (k) {
    case "line":
      return { k, a: pt(r.a, `${where}.a`), b: pt(r.b, `${where}.b`), ...tags };
    case "polyline":
      return { k, pts: pts("pts"), closed: r.closed === true, ...tags };
    case "fill":
      return { k, pts: pts("pts"), ...tags };
    case "arc":
      return { k, c: pt(r.c, `${where}.c`), r: num(r.r, `${where}.r`), start: num(r.start, `${where}.start`), sweep: num(r.sweep, `${where}.sweep`), ...tags };
    case "circle":
      return { k, c: pt(r.c, `${where}.c`), r: num(r.r, `${where}.r`), ...tags };
    case "text": {
      const anchor = r.anchor === undefined ? "start" : str(r.anchor, `${where}.anchor`);
      if (anchor !== "start" && anchor !== "middle" && anchor !== "end") fail(`${where}.anchor`, `is not a text anchor ("${anchor}")`);
      return {
        k,
        text: str(r.text, `${where}.text`),
        p: pt(r.p, `${where}.p`),
        h: num(r.h, `${where}.h`),
        rot: r.rot === undefined ? 0 : num(r.rot, `${where}.rot`),
        bold: r.bold === true,
        anchor,
        ...tags,
      };
    }
    default:
      fail(`${where}.k`, `is not an item kind ("${k}")`);
  }
}

function readSheet(v: unknown, where: string): RenderedSheet {
  const r = obj(v, where);
  const index = num(r.index, `${where}.index`);
  const sheet: RenderedSheet = {
    id: str(r.id, `${where}.id`),
    index,
    width: num(r.width, `${where}.width`),
    height: num(r.height, `${where}.height`),
    items: arr(r.items, `${where}.items`).map((x, i) => readItem(x, `${where}.items[${i}]`)),
    views: arr(r.views ?? [], `${where}.views`).map((x, i) => {
      const w = `${where}.views[${i}]`;
      const f = obj(x, w);
      return {
        id: str(f.id, `${w}.id`),
        min: pt(f.min, `${w}.min`),
        max: pt(f.max, `${w}.max`),
        position: pt(f.position, `${w}.position`),
        anchor: pt(f.anchor, `${w}.anchor`),
        scale: num(f.scale, `${w}.scale`),
        label: optStr(f, "label", w) ?? null,
      };
    }),
    dimensions: arr(r.dimensions ?? [], `${where}.dimensions`).map((x, i) => {
      const w = `${where}.dimensions[${i}]`;
      const d = obj(x, w);
      const out: LaidOutDimension = { id: str(d.id, `${w}.id`), text: optStr(d, "text", w) ?? "" };
      if (d.value !== undefined && d.value !== null) out.value = num(d.value, `${w}.value`);
      const error = optStr(d, "error", w);
      if (error !== undefined) out.error = error;
      return out;
    }),
  };
  const name = optStr(r, "name", where);
  if (name !== undefined) sheet.name = name;
  return sheet;
}

const kEdgeShapes: readonly string[] = ["line", "point", "arc", "curve", "circle"];

function readView(v: unknown, where: string): ProjectedView {
  const r = obj(v, where);
  const bbox = obj(r.bbox, `${where}.bbox`);
  return {
    id: str(r.id, `${where}.id`),
    bbox: { min: pt(bbox.min, `${where}.bbox.min`), max: pt(bbox.max, `${where}.bbox.max`) },
    edges: arr(r.edges ?? [], `${where}.edges`).map((x, i) => {
      const w = `${where}.edges[${i}]`;
      const e = obj(x, w);
      const shape = str(e.shape, `${w}.shape`);
      if (!kEdgeShapes.includes(shape)) fail(`${w}.shape`, `is not an edge shape ("${shape}")`);
      const edge: ProjectedEdge = { id: str(e.id, `${w}.id`), shape: shape as EdgeShape, a: pt(e.a, `${w}.a`), b: pt(e.b, `${w}.b`), visible: e.visible !== false };
      if (e.center !== undefined && e.center !== null) edge.center = pt(e.center, `${w}.center`);
      if (e.radius !== undefined && e.radius !== null) edge.radius = num(e.radius, `${w}.radius`);
      if (isObject(e.hole)) edge.hole = { diameter: num(e.hole.diameter, `${w}.hole.diameter`), thru: e.hole.thru === true };
      return edge;
    }),
  };
}

function records<T extends Rec>(v: unknown, where: string, typed = false): T[] {
  return arr(v ?? [], where).map((x, i) => {
    const r = obj(x, `${where}[${i}]`);
    str(r.id, `${where}[${i}].id`);
    if (typed) str(r.type, `${where}[${i}].type`);
    return r as T;
  });
}

function readDocument(v: unknown): DrawingDocument {
  const r = obj(v, "document");
  const doc: DrawingDocument = {
    ...r,
    name: typeof r.name === "string" ? r.name : "",
    sheet: r.sheet === undefined ? {} : obj(r.sheet, "document.sheet"),
    views: records<DocView>(r.views, "document.views"),
    dimensions: records<DocDimension>(r.dimensions, "document.dimensions"),
    annotations: records<DocAnnotation>(r.annotations, "document.annotations", true),
  };
  if (r.sheets !== undefined && r.sheets !== null) doc.sheets = records<DocSheet>(r.sheets, "document.sheets");
  return doc;
}

export type ReadResult = { ok: true; state: DrawingState } | { ok: false; error: string };

/** Reads one answer of the drawing commands; a refusal names the first member that is wrong. */
export function readDrawingState(value: unknown): ReadResult {
  try {
    const r = obj(value, "the drawing state");
    const state: DrawingState = {
      modelId: str(r.modelId, "modelId"),
      revision: num(r.revision, "revision"),
      dirty: r.dirty === true,
      warnings: arr(r.warnings ?? [], "warnings").map((w, i) => str(w, `warnings[${i}]`)),
      document: readDocument(r.document),
      sheets: arr(r.sheets, "sheets").map((s, i) => readSheet(s, `sheets[${i}]`)),
      views: arr(r.views ?? [], "views").map((s, i) => readView(s, `views[${i}]`)),
    };
    const sourceModelId = optStr(r, "sourceModelId", "state");
    if (sourceModelId !== undefined) state.sourceModelId = sourceModelId;
    const sourceKind = optStr(r, "sourceKind", "state");
    if (sourceKind !== undefined) state.sourceKind = sourceKind;
    return { ok: true, state };
  } catch (error) {
    if (error instanceof Refusal) return { ok: false, error: `invalid drawing state: ${error.message}` };
    throw error;
  }
}
