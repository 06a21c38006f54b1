// The bridge object: one operation per shell command the interface uses,
// building each argument object with every defaulted member present (null
// rather than absent, so the shell sees every key).
import type { HostApi, Unlisten } from "./host";
import { callCommand, subscribe, type Args } from "./invoke";
import { chooseOpenPath, chooseSavePath, kDxfFilters, kComponentFilters, kOpenFilters } from "./choosers";
import { isErrorBody, type ErrorBody } from "./errors";
import { withSketchEntities } from "./sketch_columns";

export interface BodyRecord {
  bodyId: string;
  name: string;
  meshPath: string;
  faceCount?: number;
  appearance?: unknown;
  faceAppearances?: unknown;
  exact?: boolean;
  warning?: string | null;
}

export interface Box3Record {
  min: [number, number, number];
  max: [number, number, number];
}

export type ModelKind = "part" | "assembly" | "drawing" | "imported";

export interface ModelSummary {
  modelId: string;
  name: string;
  kind: ModelKind;
  sourcePath?: string | null;
  originPath?: string | null;
  bodies: BodyRecord[];
  bbox?: Box3Record | null;
  warnings?: string[];
  loadMs?: number | null;
  revision?: number;
  dirty?: boolean;
  sourceModelId?: string | null;
  /** An open's answer: the file was open already as this model, and no second copy was made. */
  alreadyOpen?: boolean;
  /** With alreadyOpen: the open model holds an earlier file than the one its path names now. */
  fileChanged?: boolean;
  /** The model of an earlier file at this path that this open read again in its place (closed). */
  replacedModelId?: string;
}

export interface ApplyOptions {
  dryRun?: boolean;
  strict?: boolean;
}

export interface DrawingRequest {
  source?: unknown;
  name?: unknown;
  sheet?: unknown;
  views?: unknown;
  titleBlock?: unknown;
  bomTable?: unknown;
  balloons?: unknown;
  autoDimension?: boolean;
}

export interface CheckRequest {
  process?: unknown;
  params?: unknown;
  buildDirection?: unknown;
  heatmap?: unknown;
  bodyId?: unknown;
}

/** Fetches a URL; the browser's fetch in the page, a stand-in in tests. */
export type Fetcher = (url: string) => Promise<{ ok: boolean; status: number; arrayBuffer(): Promise<ArrayBuffer> }>;

const upper = (format: string) => format.toUpperCase();

/** The extension of a default file name: the text after its last ".". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1);
}

export function createModelSource(host: HostApi, fetcher: Fetcher = (url) => fetch(url)) {
  const doc = <T = unknown>(command: string, args: Args = {}) => callCommand<T>(host, command, args);
  const given = async (path: string | null | undefined, choose: () => Promise<string>) =>
    typeof path === "string" ? path : choose();
  // A refused save names the file it was refused over, chosen in a dialog or given, so that the user's answer to
  // the question it raises goes to that file.
  const saveTo = async (modelId: string, overwrite: boolean, path: string) => {
    try {
      return await doc("save_part", { modelId, ...(overwrite ? { overwrite: true } : {}), path });
    } catch (error) {
      throw isErrorBody(error) ? { ...error, path } : error;
    }
  };
  const on = <T>(event: string) => (handler: (payload: T) => void): Unlisten =>
    subscribe<T>(host, `vantorel://${event}`, handler);

  const source = {
    // documents, sketches and analysis
    openFile: async (path?: string | null) =>
      doc<ModelSummary>("open_file", { path: await given(path, () => chooseOpenPath(host, "Open", kOpenFilters)) }),
    newPart: (name: string) => doc("new_part", { name }),
    getDocument: (modelId: string) => doc("get_document", { modelId }),
    applyOperations: (modelId: string, ops: unknown[], options: ApplyOptions = {}) =>
      doc("apply_operations", { modelId, ops, dryRun: options.dryRun ?? false, strict: options.strict ?? true }),
    rebuildPart: (modelId: string, force = false) => doc("rebuild_part", { modelId, force }),
    undo: (modelId: string) => doc("undo", { modelId }),
    redo: (modelId: string) => doc("redo", { modelId }),
    savePart: async (modelId: string, path?: string | null, defaultPath?: string | null, overwrite = false) =>
      saveTo(
        modelId,
        overwrite,
        await given(path, () =>
          chooseSavePath(host, "Save part", "Vantorel part", ["vtpt"], {
            defaultPath: defaultPath ?? null,
            extension: "vtpt",
            remember: true,
          }),
        ),
      ),
    exportModel: async (modelId: string, format: string, path?: string | null, defaultPath?: string | null) =>
      doc("export_model", {
        modelId,
        path: await given(path, () =>
          chooseSavePath(host, `Export ${upper(format)}`, upper(format), format === "step" ? ["step", "stp"] : [format], {
            defaultPath: defaultPath ?? null,
          }),
        ),
        format,
      }),
    massProperties: (modelId: string, bodyId: string | null = null) => doc("mass_properties", { modelId, bodyId }),
    measure: (modelId: string, a: unknown, b: unknown = null) => doc("measure", { modelId, a, b }),
    convertToPart: (modelId: string) => doc("convert_to_part", { modelId }),
    recognizeFeatures: (modelId: string, bodyId: string) => doc("recognize_features", { modelId, bodyId }),
    surfaceAnalysis: {
      curvatureField: (modelId: string, bodyId: string, kind: string) =>
        doc("curvature_field", { modelId, bodyId, kind }),
      curvatureCombs: (modelId: string, edgeIds: unknown[], samples: number, bodyId?: string) =>
        doc("curvature_combs", bodyId === undefined ? { modelId, edgeIds, samples } : { modelId, edgeIds, samples, bodyId }),
      analyzeSurfaces: (modelId: string, options: unknown) => doc("analyze_surfaces", { modelId, options }),
    },
    checkDesign: (modelId: string, request: CheckRequest = {}) =>
      doc("check_design", {
        modelId,
        process: request.process ?? null,
        params: request.params ?? null,
        buildDirection: request.buildDirection ?? null,
        heatmap: request.heatmap ?? null,
        bodyId: request.bodyId ?? null,
      }),
    readImageFile: (path: string) => doc<string>("read_image_file", { path }),
    editSketch: (modelId: string, sketch: unknown, edits: unknown[]) => doc("edit_sketch", { modelId, sketch, edits }),
    solveSketch: (modelId: string, sketch: unknown, dragged: unknown = null) =>
      doc("solve_sketch", { modelId, sketch, dragged }),
    inspectDxf: (path: string, units: string | null = null) => doc("inspect_dxf", { path, units, scale: null }),
    importDxf: (path: string, options: unknown) => doc("import_dxf", { path, options }),
    pickDxfFile: () => chooseOpenPath(host, "Import DXF", kDxfFilters),
    pickComponentFile: () => chooseOpenPath(host, "Insert component", kComponentFilters),
    exportSketchDxf: async (modelId: string, sketchId: string, path?: string | null) =>
      doc("export_sketch_dxf", {
        modelId,
        sketchId,
        path: await given(path, () => chooseSavePath(host, "Export sketch as DXF", "DXF", ["dxf"], { extension: "dxf" })),
      }),
    saveImageFile: async (defaultPath: string | null, dataUrl: string) =>
      doc("save_image_file", {
        path: await chooseSavePath(host, "Save image", "PNG image", ["png"], { defaultPath, extension: "png" }),
        dataUrl,
      }),
    saveTextFile: async (defaultName: string, contents: string) => {
      const extension = extensionOf(defaultName);
      return doc("save_text_file", {
        path: await chooseSavePath(host, "Save", upper(extension), [extension], { defaultPath: defaultName, extension }),
        contents,
      });
    },
    // drawings
    newDrawing: (request: DrawingRequest) =>
      doc("new_drawing", {
        source: request.source ?? null,
        name: request.name ?? null,
        sheet: request.sheet ?? null,
        views: request.views ?? null,
        titleBlock: request.titleBlock ?? null,
        bomTable: request.bomTable ?? null,
        balloons: request.balloons ?? null,
        autoDimension: request.autoDimension ?? false,
      }),
    getDrawing: (modelId: string) => doc("get_drawing", { modelId }),
    applyDrawingOperations: (modelId: string, ops: unknown[], options: { dryRun?: boolean } = {}) =>
      doc("apply_drawing_operations", { modelId, ops, dryRun: options.dryRun ?? false }),
    drawingUndo: (modelId: string) => doc("drawing_undo", { modelId }),
    drawingRedo: (modelId: string) => doc("drawing_redo", { modelId }),
    exportDrawing: async (modelId: string, format: string, path?: string | null, sheet: unknown = null, defaultPath?: string | null) =>
      doc("export_drawing", {
        modelId,
        path: await given(path, () => chooseSavePath(host, `Export ${upper(format)}`, upper(format), [format], { defaultPath: defaultPath ?? null })),
        format,
        sheet,
      }),
    saveDrawing: async (modelId: string, path?: string | null, overwrite = false) =>
      saveTo(
        modelId,
        overwrite,
        await given(path, () =>
          chooseSavePath(host, "Save drawing", "Vantorel drawing", ["vtdrw"], { extension: "vtdrw", remember: true }),
        ),
      ),
    // assemblies
    newAssembly: (name: string) => doc("new_assembly", { name }),
    getAssembly: (modelId: string) => doc("get_assembly", { modelId }),
    applyAssemblyOperations: (modelId: string, ops: unknown[], options: ApplyOptions = {}) =>
      doc("apply_assembly_operations", { modelId, ops, dryRun: options.dryRun ?? false, strict: options.strict ?? true }),
    solveAssembly: (modelId: string, drag: unknown = null) => doc("solve_assembly", { modelId, drag }),
    assemblyBom: (modelId: string, density: unknown = null, structure: unknown = null) =>
      doc("assembly_bom", { modelId, density, structure }),
    checkInterference: (modelId: string, components: unknown = null) =>
      doc("check_interference", { modelId, components }),
    mateOptions: (modelId: string, a: unknown, b: unknown) => doc("mate_options", { modelId, a, b }),
    saveAssembly: async (modelId: string, path?: string | null, overwrite = false) =>
      saveTo(
        modelId,
        overwrite,
        await given(path, () =>
          chooseSavePath(host, "Save assembly", "Vantorel assembly", ["vtasm"], { extension: "vtasm", remember: true }),
        ),
      ),
    // open models and running operations
    listModels: () => doc<ModelSummary[]>("list_models", {}),
    closeModel: (modelId: string, answered?: number) =>
      doc<{ kept?: unknown } | null>("close_model", answered === undefined ? { modelId } : { modelId, answered }),
    runningOperations: () => doc("running_operations", {}),
    cancelOperation: (operationId: string) => doc<void>("cancel_operation", { operationId }),
    // meshes
    fetchMesh: async (meshPath: string): Promise<ArrayBuffer> => {
      const reply = await fetcher(host.convertFileSrc(meshPath, "kmesh"));
      if (!reply.ok) {
        const error: ErrorBody = {
          code: reply.status === 404 ? "not_found" : "io",
          message: `mesh ${meshPath}: HTTP ${reply.status}`,
        };
        throw error;
      }
      return reply.arrayBuffer();
    },
    // events
    onModelChanged: (handler: (payload: ModelChangedEvent) => void): Unlisten =>
      on<ModelChangedEvent>("model-changed")((e) => handler(withSketchEntities(e))),
    onDrawingChanged: on<unknown>("drawing-changed"),
    onOpenEvent: on<unknown>("open-event"),
  };
  return source;
}

export interface ModelChangedEvent {
  modelId: string;
  kind?: string;
  summary?: ModelSummary;
  document?: unknown;
  report?: unknown;
  source?: string;
  /** The file an assistant's save just wrote. */
  savedPath?: string;
}

export type ModelSource = ReturnType<typeof createModelSource>;

/**
 * Hears an assistant's save of a part, an assembly or a drawing to a file other than the one the window names:
 * `shownName` is the name the window showed before (the shell renames a document saved under another file's name).
 */
export type SavedElsewhereListener = (modelId: string, path: string, author: string, shownName: string) => void;

/** Whether a change names an author other than this window: the shell names one only for changes that came
 * through its control server, so a change without one is the window's own or the shell's (a background rebuild). */
export function authoredElsewhere(source: unknown): boolean {
  return typeof source === "string" && source.trim() !== "";
}

const capabilityMembers = {
  modeling: ["newPart", "getDocument", "applyOperations", "undo", "redo", "savePart", "exportModel", "onModelChanged"],
  assemblies: ["newAssembly", "getAssembly", "applyAssemblyOperations", "solveAssembly", "assemblyBom", "checkInterference", "mateOptions"],
  drawings: ["newDrawing", "getDrawing", "applyDrawingOperations", "exportDrawing", "saveDrawing", "onDrawingChanged"],
  measurement: ["measure"],
  designCheck: ["checkDesign"],
  referenceImages: ["readImageFile"],
} as const;

export type Capability = keyof typeof capabilityMembers | "surfaceAnalysis";

/** Panels offer what the source can do: a capability is there when all its operations are functions. */
export function hasCapability(source: object, capability: Capability): boolean {
  const s = source as Record<string, unknown>;
  if (capability === "surfaceAnalysis") {
    const sa = s.surfaceAnalysis as Record<string, unknown> | undefined;
    return (
      !!sa &&
      typeof sa === "object" &&
      ["curvatureField", "curvatureCombs", "analyzeSurfaces"].every((k) => typeof sa[k] === "function")
    );
  }
  return capabilityMembers[capability].every((k) => typeof s[k] === "function");
}

