// Saving, saving under a new name, exporting and converting, as the window
// does them: the proposed paths, the statuses and toasts, and what a save
// records (path, saved state, recent entry). A failed save changes
// nothing; a dismissed chooser is never reported.
import { errorText, isErrorBody } from "../bridge/errors";
import type { ModelSummary } from "../bridge/model_source";
import type { UiStore } from "../store/ui_store";
import { plural } from "./flows";
import { folderOf, proposedExportPath, proposedSavePath } from "./open_flow";
import { baseName } from "./recent_files";

export interface SaveExportSource {
  savePart(modelId: string, path?: string | null, defaultPath?: string | null, overwrite?: boolean): Promise<unknown>;
  saveAssembly(modelId: string, path?: string | null, overwrite?: boolean): Promise<unknown>;
  exportModel(modelId: string, format: string, path?: string | null, defaultPath?: string | null): Promise<unknown>;
  exportSketchDxf(modelId: string, sketchId: string, path?: string | null): Promise<unknown>;
  convertToPart(modelId: string): Promise<unknown>;
}

export interface SaveExportDeps {
  store: UiStore;
  source: SaveExportSource;
  recentAdd(path: string, name: string): void;
  recoveryRemove(modelId: string): Promise<void>;
  clearAutosave(modelId: string): void;
  /**
   * Adopts the part a conversion made as one the window made itself (meshes,
   * controller, store) and answers its summary; `originPath` seeds the folder
   * its first save proposes.
   */
  adoptPart(modelId: string, document: unknown, originPath: string | null): Promise<ModelSummary>;
  closeModel(modelId: string): Promise<unknown>;
  /** The question a save refused over a file another program changed asks, in view until answered. */
  askChangedFile: AskChangedFile;
}

/** The user's answer to a save refused over a file another program changed since the model read or wrote it. */
export type ChangedFileAnswer = "overwrite" | "saveAs" | "cancel";
export interface ChangedFileQuestion {
  title: string;
  lines: string[];
  /** The model the save was of: the question goes when that model closes. */
  modelId?: string;
  name?: string;
}
export type AskChangedFile = (question: ChangedFileQuestion) => Promise<ChangedFileAnswer>;

/** A save back to a file refused because another program wrote the file since. */
export const changedOnDisk = (error: unknown) => errorText(error).includes("the file changed on disk since");
/** The file a refused save was to write, as the model source names it. */
const refusedPath = (error: unknown) => (isErrorBody(error) && typeof (error as { path?: unknown }).path === "string" ? (error as unknown as { path: string }).path : null);

export function changedFileQuestion(name: string, path: string | null, error: unknown, modelId?: string): ChangedFileQuestion {
  return {
    title: `${path ? baseName(path) : name} changed on disk`,
    lines: [`${isErrorBody(error) ? error.message : errorText(error)}.`, `Save anyway writes ${name} over it; Save As keeps both.`],
    ...(modelId ? { modelId, name } : {}),
  };
}

/**
 * Runs a save until the user's answer is taken: a refusal because another program changed the file asks, Save
 * anyway writes over the file asked about (one written again since asks again), Save As saves under a name the
 * user picks (`attempt` with no path), Cancel gives null. `path` null picks one at once; other errors are thrown.
 * The question names `modelId`, so that it goes (as a Cancel) when that model closes before the answer.
 */
export async function saveAskingOverChanged<T>(
  name: string,
  ask: AskChangedFile,
  attempt: (path: string | null, overwrite: boolean) => Promise<T>,
  path: string | null,
  modelId?: string,
): Promise<T | null> {
  let target = path;
  let overwrite = false;
  for (;;) {
    try {
      return await attempt(target, overwrite);
    } catch (error) {
      if (!changedOnDisk(error)) throw error;
      const refused = refusedPath(error) ?? target;
      const answer = await ask(changedFileQuestion(name, refused, error, modelId));
      if (answer === "cancel") return null;
      target = answer === "overwrite" ? refused : null;
      overwrite = answer === "overwrite";
    }
  }
}

/** The part name a saved file's name gives: its base name without the part extension. */
export function nameFromPath(path: string): string {
  return baseName(path).replace(/\.vtpt$/i, "").trim();
}

export const kExportFormats = [
  { format: "step", label: "STEP", detail: "Exact B-rep for other CAD tools (.step)", menuDetail: "Exact B-rep (.step)" },
  { format: "stl", label: "STL", detail: "Triangle mesh for 3D printing (.stl)", menuDetail: "Mesh for 3D printing (.stl)" },
  { format: "3mf", label: "3MF", detail: "3D printing package with units, for slicers (.3mf)", menuDetail: "3D printing package for slicers (.3mf)" },
  { format: "obj", label: "OBJ", detail: "Mesh for rendering and other tools (.obj)", menuDetail: "Mesh for rendering (.obj)" },
] as const;

const cancelled = (error: unknown) => isErrorBody(error) && error.code === "cancelled";
const pathOf = (result: unknown) => (result && typeof result === "object" && typeof (result as { path?: unknown }).path === "string" ? (result as { path: string }).path : null);
const revisionOf = (result: unknown) => (result && typeof result === "object" && typeof (result as { revision?: unknown }).revision === "number" ? (result as { revision: number }).revision : null);
const kb = (bytes: unknown) => `${(typeof bytes === "number" && Number.isFinite(bytes) ? bytes / 1024 : 0).toFixed(1)} KB`;
/** The members of an answer, or none when it is not an object. */
const fields = (v: unknown): Record<string, unknown> => (v && typeof v === "object" ? (v as Record<string, unknown>) : {});
const stringList = (v: unknown) => (Array.isArray(v) ? v.filter((w): w is string => typeof w === "string") : []);

export class SaveExportFlow {
  /** The folder of the last part saved or exported in this page. */
  lastFolder = "";

  constructor(private deps: SaveExportDeps) {}

  private model(modelId: string): ModelSummary | null {
    return this.deps.store.getState().models.find((m) => m.modelId === modelId) ?? null;
  }

  private ready(message: string) {
    this.deps.store.getState().setStatus({ state: "ready", message, kernelMs: null, clientMs: null });
  }

  /**
   * Saves a part or an assembly; true when it was written. A save over a file another program wrote since the
   * model read or wrote it asks first (Save anyway, Save As, Cancel), whichever file the save was to write.
   */
  async save(modelId: string, saveAs: boolean): Promise<boolean> {
    const m = this.model(modelId);
    if (!m || (m.kind !== "part" && m.kind !== "assembly")) return false;
    const { store, source } = this.deps;
    const revision = m.revision ?? 0;
    let result: unknown;
    try {
      const attempt = (path: string | null, overwrite: boolean) => {
        if (m.kind === "assembly") return overwrite ? source.saveAssembly(m.modelId, path, true) : source.saveAssembly(m.modelId, path);
        const proposal = m.sourcePath ? m.sourcePath : proposedSavePath(m, this.lastFolder);
        const args = [m.modelId, path, path ? null : proposal] as const;
        return overwrite ? source.savePart(...args, true) : source.savePart(...args);
      };
      result = await saveAskingOverChanged(m.name, this.deps.askChangedFile, attempt, !saveAs && m.sourcePath ? m.sourcePath : null, m.modelId);
      if (result === null) return false;
    } catch (error) {
      if (cancelled(error)) return false;
      store.getState().pushToast({ kind: "error", title: `Could not save ${m.name}`, message: errorText(error) });
      return false;
    }
    const path = pathOf(result) ?? m.sourcePath ?? "";
    if (m.kind === "part") this.lastFolder = folderOf(path);
    // A save under another file's name gave the model that name and wrote it again, a revision the shell
    // announced before answering: the file holds the revision of the answer.
    this.saved(modelId, path, revisionOf(result) ?? revision);
    store.getState().pushToast({ kind: "success", title: `Saved ${baseName(path)}`, message: path, timeoutMs: 3500 });
    this.ready(`Saved ${path}`);
    if (m.kind === "part") await this.dropRecovery(modelId);
    // Named as an open names it, by the model's name (a part saved under a new name has taken it), so Open
    // Recent lists saved and opened files alike.
    this.deps.recentAdd(path, this.model(modelId)?.name ?? nameFromPath(path));
    return true;
  }

  /**
   * An assistant saved a part, an assembly or a drawing to a file the window did not name: Save writes there
   * from now on, so the window says which file. The shell gave the document that file's name, as Save As
   * does for a part, and the summary brought it to the title and the tabs; `shownName` is the name the
   * window showed before.
   */
  async followSave(modelId: string, path: string, author: string, shownName: string): Promise<void> {
    const m = this.model(modelId);
    if (!m || (m.kind !== "part" && m.kind !== "assembly" && m.kind !== "drawing")) return;
    this.deps.store.getState().pushToast({ kind: "info", title: `${author} saved ${shownName} as ${baseName(path)}`, message: `Save now writes to ${path}`, timeoutMs: 9000 });
    this.ready(`${author} saved ${shownName} to ${path}`);
    // An edit of the user's that came in since is not in the file: its recovery snapshot stays.
    if (m.dirty !== false) return;
    this.saved(modelId, path, m.revision ?? 0);
    await this.dropRecovery(modelId);
  }

  /** The file at `path` holds `revision`: an edit shown since is still unsaved. */
  private saved(modelId: string, path: string, revision: number): void {
    const now = this.model(modelId);
    if (now) this.deps.store.getState().setSavedState(modelId, { dirty: (now.revision ?? 0) !== revision, sourcePath: path });
  }

  private async dropRecovery(modelId: string): Promise<void> {
    await this.deps.recoveryRemove(modelId).catch(() => undefined);
    this.deps.clearAutosave(modelId);
  }

  /** Exports a part, view-only model or assembly; assemblies get no proposed path. */
  async exportModel(modelId: string, format: string): Promise<boolean> {
    const m = this.model(modelId);
    if (!m || m.kind === "drawing") return false;
    const { store, source } = this.deps;
    const FORMAT = format.toUpperCase();
    store.getState().setStatus({ state: "loading", message: `Exporting ${FORMAT}…` });
    let result: unknown;
    try {
      result = await source.exportModel(m.modelId, format, null, m.kind === "assembly" ? null : proposedExportPath(m, format, this.lastFolder));
    } catch (error) {
      if (cancelled(error)) {
        store.getState().setStatus({ state: "idle", message: "Ready" });
      } else {
        store.getState().setStatus({ state: "error", message: `Export failed: ${errorText(error)}` });
        store.getState().pushToast({ kind: "error", title: `Could not export ${m.name}`, message: errorText(error) });
      }
      return false;
    }
    const path = pathOf(result) ?? "";
    if (m.kind !== "assembly") this.lastFolder = folderOf(path);
    const answer = fields(result);
    const warnings = stringList(answer.warnings);
    const message = `${path} · ${kb(answer.bytes)}`;
    store.getState().pushToast(
      warnings.length === 0
        ? { kind: "success", title: `Exported ${FORMAT}`, message, timeoutMs: 4500 }
        : { kind: "warning", title: `Exported ${FORMAT} with ${plural(warnings.length, "warning", "warnings")}`, message, details: warnings },
    );
    this.ready(`Exported ${path}`);
    return true;
  }

  async exportSketchDxf(modelId: string, sketchId: string, sketchName?: string | null): Promise<boolean> {
    const { store, source } = this.deps;
    store.getState().setStatus({ state: "loading", message: "Exporting sketch as DXF…" });
    let result: unknown;
    try {
      result = await source.exportSketchDxf(modelId, sketchId, null);
    } catch (error) {
      if (cancelled(error)) {
        store.getState().setStatus({ state: "idle", message: "Ready" });
      } else {
        store.getState().setStatus({ state: "error", message: `Export failed: ${errorText(error)}` });
        store.getState().pushToast({ kind: "error", title: `Could not export ${sketchName || sketchId}`, message: errorText(error) });
      }
      return false;
    }
    const path = pathOf(result) ?? "";
    store.getState().pushToast({ kind: "success", title: "Exported DXF", message: `${path} · ${kb(fields(result).bytes)}`, timeoutMs: 4500 });
    this.ready(`Exported ${path}`);
    return true;
  }

  /** Turns a view-only model into a new part, which replaces it in the window. */
  async convertToPart(modelId: string): Promise<boolean> {
    const m = this.model(modelId);
    const name = m?.name || "the model";
    const { store, source } = this.deps;
    store.getState().setStatus({ state: "loading", message: `Converting ${name} into a part…` });
    try {
      const result = (await source.convertToPart(modelId)) as { modelId?: unknown; document?: unknown; report?: unknown } | null;
      if (!result || typeof result.modelId !== "string") throw new Error("the conversion returned no part");
      const adopted = await this.deps.adoptPart(result.modelId, result.document, m?.originPath ?? m?.sourcePath ?? null);
      store.getState().setSavedState(adopted.modelId, { dirty: true });
      store.getState().pushToast({
        kind: "success",
        title: `${adopted.name} is now an editable part`,
        message: "Use Delete Face, Offset Face, Move Face, Resize Hole or any feature on it. Save it to keep the changes.",
        timeoutMs: 6000,
      });
      const bodies = Array.isArray((result.report as { bodies?: unknown })?.bodies) ? ((result.report as { bodies: unknown[] }).bodies as Array<{ name?: unknown; exact?: unknown; warning?: unknown }>) : [];
      const inexact = bodies.filter((b) => b && b.exact === false);
      if (inexact.length > 0) {
        const names = inexact.map((b) => String(b.name ?? ""));
        store.getState().pushToast({
          kind: "warning",
          title: `${inexact.length} of ${plural(bodies.length, "body", "bodies")} could not be converted exactly`,
          message: `${names.join(", ")}: kept as mesh-only ${inexact.length === 1 ? "body" : "bodies"} (shown, measured and exported, but not editable). See Warnings in the Properties panel.`,
          details: inexact.map((b) => `${String(b.name ?? "")}: ${typeof b.warning === "string" && b.warning ? b.warning : "could not be converted to an exact solid"}`),
          timeoutMs: 0,
        });
      }
      await this.deps.closeModel(modelId).catch(() => undefined);
      store.getState().removeModel(modelId);
      store.getState().setActiveModel(adopted.modelId);
      return true;
    } catch (error) {
      store.getState().pushToast({ kind: "error", title: `Could not edit ${name} as a part`, message: errorText(error) });
      store.getState().setStatus({ state: "error", message: errorText(error) });
      return false;
    }
  }
}
