// Opening files from the window, by the user or an assistant, and the names
// and paths the window proposes when it saves and exports.
import { errorText, isErrorBody } from "../bridge/errors";
import type { ModelSummary } from "../bridge/model_source";
import type { UiStore } from "../store/ui_store";
import { assistantActivated, userLooked } from "./assistant_switch";
import { plural } from "./flows";
import { baseName, type RecentFiles } from "./recent_files";

export const kDocumentExtensions = ["step", "stp", "vtpt", "vtasm", "vtdrw"];

export function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (at < 0) return "";
  return at === 0 ? path[0]! : path.slice(0, at);
}

/** The model's name as a file name: no known extension, no path characters, "Part" when nothing is left. */
export function safeFileName(name: string): string {
  const last = name.split(/[\\/]/).filter((s) => s !== "").pop() ?? "";
  const stripped = last.replace(/\.(vtpt|vtasm|vtdrw|step|stp|stl|3mf|obj|dxf|pdf|svg)$/i, "");
  const cleaned = stripped.replace(/[\\/:*?"<>|]+/g, "-").trim();
  return cleaned === "" ? "Part" : cleaned;
}

export function joinPath(folder: string, file: string): string {
  if (folder === "") return file;
  const sep = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  return folder.endsWith("/") || folder.endsWith("\\") ? `${folder}${file}` : `${folder}${sep}${file}`;
}

export function proposedSavePath(model: Pick<ModelSummary, "name" | "sourcePath" | "originPath">, lastFolder: string): string {
  const folder = model.sourcePath ? folderOf(model.sourcePath) : model.originPath ? folderOf(model.originPath) : lastFolder;
  return joinPath(folder, `${safeFileName(model.name)}.vtpt`);
}

export function proposedExportPath(model: Pick<ModelSummary, "name" | "sourcePath" | "originPath">, format: string, lastFolder: string): string {
  const folder = model.sourcePath ? folderOf(model.sourcePath) : model.originPath ? folderOf(model.originPath) : lastFolder;
  const name = safeFileName(model.name);
  const path = joinPath(folder, `${name}.${format}`);
  return path === model.sourcePath ? joinPath(folder, `${name}-export.${format}`) : path;
}

export function importWarningsToast(store: UiStore, summary: ModelSummary): void {
  const warnings = summary.warnings ?? [];
  if (warnings.length === 0) return;
  store.getState().pushToast({
    kind: "warning",
    title: `Imported with ${plural(warnings.length, "warning", "warnings")}`,
    message: `${summary.name}: ${warnings[0]}${warnings.length > 1 ? ", …" : ""}`,
    ...(warnings.length > 1 ? { details: warnings } : {}),
  });
}

export interface OpenDeps {
  store: UiStore;
  recent: RecentFiles;
  openFile(path?: string | null): Promise<ModelSummary>;
  listModels(): Promise<ModelSummary[]>;
  /** Fetches and shows the model's meshes (nothing when the viewport went away). */
  loadMeshes(summary: ModelSummary): Promise<void>;
  viewportReady(): boolean;
  fitAll(): void;
  /** A model the shell opened but the window could not show: nothing of it stays drawn or open. */
  discard?(modelId: string): Promise<void>;
  placeReferenceImage?(path: string, name: string): void;
  now?: () => number;
}

/** The first load of a model into the window: meshes, store, status and framing. */
export async function firstLoadModel(deps: OpenDeps, summary: ModelSummary): Promise<void> {
  const started = (deps.now ?? (() => performance.now()))();
  await deps.loadMeshes(summary);
  const { store } = deps;
  store.getState().addModel(summary);
  const n = summary.bodies.length;
  store.getState().setStatus({
    state: "ready",
    message: `Loaded ${summary.name} (${plural(n, summary.kind === "assembly" ? "component body" : "body", summary.kind === "assembly" ? "component bodies" : "bodies")})`,
    kernelMs: summary.loadMs ?? null,
    clientMs: (deps.now ?? (() => performance.now()))() - started,
  });
  if (summary.kind === "drawing") {
    try {
      for (const m of await deps.listModels()) {
        if (!store.getState().models.some((x) => x.modelId === m.modelId)) await firstLoadModel(deps, m);
      }
    } catch {
      // Picking up the drawing's sources is a courtesy; the drawing itself is open.
    }
    store.getState().setActiveModel(summary.modelId);
  } else {
    deps.fitAll();
  }
}

/** A file the window has open already: its model comes forward in place of a second copy, and the user is told. */
export function bringForward(store: UiStore, summary: ModelSummary, fileChanged = false): void {
  const s = store.getState();
  s.setActiveModel(summary.modelId);
  userLooked(store);
  s.setStatus({ state: "ready", message: `${summary.name} is already open`, kernelMs: null, clientMs: null });
  if (fileChanged) {
    // Another program wrote the file since the model read or saved it, and the model has changes of the user's.
    s.pushToast({
      kind: "warning",
      title: `${summary.sourcePath ? baseName(summary.sourcePath) : summary.name} changed on disk`,
      message: `Another program wrote ${summary.sourcePath || "the file"} since ${summary.name} was opened or saved. The open ${summary.name} keeps your unsaved changes; Save asks before writing over the file, Save As keeps both.`,
      timeoutMs: 12000,
    });
    return;
  }
  s.pushToast({
    kind: "info",
    title: `${summary.name} is already open`,
    message: `The window shows the open model${summary.sourcePath ? ` of ${summary.sourcePath}` : ""}; a file opens once, so its saves go to one model.`,
    timeoutMs: 5000,
  });
}

/**
 * The model an open read again from its file in place of `replaced`, the earlier model of that path, which held no
 * unsaved changes (another program had written the file since): the earlier one leaves the window.
 */
function replacedByFile(store: UiStore, replaced: string, summary: ModelSummary): void {
  const s = store.getState();
  if (s.models.some((m) => m.modelId === replaced)) s.removeModel(replaced);
  s.pushToast({
    kind: "info",
    title: `${summary.sourcePath ? baseName(summary.sourcePath) : summary.name} was read again`,
    message: `Another program wrote ${summary.sourcePath || "the file"} since it was opened; the window now shows the file as it is.`,
    timeoutMs: 8000,
  });
}

export class OpenFlow {
  private running = false;
  private assistantChain: Promise<void> = Promise.resolve();
  private assistantOpens = new Map<string, string>();
  /** The name shown while the user's open runs (null while its chooser is open). */
  openingName: string | null = null;
  private watchers = new Set<() => void>();

  /** Called whenever an open starts, learns its name or ends. */
  subscribe(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  private notify(): void {
    for (const w of [...this.watchers]) w();
  }

  assistantNames(): string[] {
    return [...this.assistantOpens.values()];
  }

  constructor(readonly deps: OpenDeps) {}

  get isRunning(): boolean {
    return this.running || this.assistantOpens.size > 0;
  }

  async openDocument(path?: string | null): Promise<void> {
    const { store } = this.deps;
    const active = store.getState().models.find((m) => m.modelId === store.getState().activeModelId);
    if (path && /\.(png|jpe?g)$/i.test(path) && active?.kind === "part" && this.deps.placeReferenceImage) {
      this.deps.placeReferenceImage(path, baseName(path).replace(/\.[^.]+$/, ""));
      return;
    }
    if (!this.deps.viewportReady() || this.running) return;
    this.running = true;
    this.openingName = path ? baseName(path) : null;
    this.notify();
    store.getState().setStatus({ state: "loading", message: path ? `Opening ${baseName(path)}…` : "Opening…" });
    let opened: string | null = null;
    try {
      const { alreadyOpen, fileChanged, replacedModelId, ...summary } = await this.deps.openFile(path ?? null);
      this.openingName = summary.name;
      this.notify();
      if (alreadyOpen && store.getState().models.some((m) => m.modelId === summary.modelId)) {
        bringForward(store, summary, fileChanged === true);
        if (summary.sourcePath) this.deps.recent.add(summary.sourcePath, summary.name);
        return;
      }
      // A model the shell held before this open is not this open's to take back.
      if (!alreadyOpen) opened = summary.modelId;
      await firstLoadModel(this.deps, summary);
      opened = null;
      if (replacedModelId) replacedByFile(store, replacedModelId, summary);
      if (summary.kind !== "part" && summary.kind !== "assembly") importWarningsToast(store, summary);
      if (summary.sourcePath) this.deps.recent.add(summary.sourcePath, summary.name);
    } catch (error) {
      if (opened && !store.getState().models.some((m) => m.modelId === opened)) await this.deps.discard?.(opened).catch(() => undefined);
      if (isErrorBody(error) && error.code === "cancelled") {
        store.getState().setStatus({ state: "idle", message: "Ready" });
      } else {
        store.getState().setStatus({ state: "error", message: `Open failed: ${errorText(error)}` });
        store.getState().pushToast({ kind: "error", title: path ? `Could not open ${baseName(path)}` : "Could not open the file", message: errorText(error) });
      }
    } finally {
      this.running = false;
      this.openingName = null;
      this.notify();
    }
  }

  /** The shell's open-event of an assistant's open; done events are chained one after another. */
  onOpenEvent(e: { phase?: string; operationId?: string; path?: string; ok?: boolean; modelId?: string; replacedModelId?: string; code?: string; error?: string }): Promise<void> {
    const { store } = this.deps;
    const name = e.path ? baseName(e.path) : "";
    if (e.phase === "started") {
      if (e.operationId) this.assistantOpens.set(e.operationId, name);
      this.notify();
      store.getState().setStatus({ state: "loading", message: `Opening ${name}…` });
      return Promise.resolve();
    }
    if (e.phase !== "done") return Promise.resolve();
    if (e.operationId) this.assistantOpens.delete(e.operationId);
    this.notify();
    if (e.ok && e.modelId) {
      const modelId = e.modelId;
      this.assistantChain = this.assistantChain.then(async () => {
        // A file the window has open already is that model: the assistant works on it where it is.
        if (store.getState().models.some((m) => m.modelId === modelId)) return;
        const summary = (await this.deps.listModels()).find((m) => m.modelId === modelId);
        if (!summary) return;
        const before = store.getState().activeModelId;
        await firstLoadModel(this.deps, summary);
        if (e.replacedModelId) replacedByFile(store, e.replacedModelId, summary);
        assistantActivated(store, modelId, before === e.replacedModelId ? modelId : before, "AI assistant");
        if (summary.kind !== "part" && summary.kind !== "assembly") importWarningsToast(store, summary);
        if (summary.sourcePath) this.deps.recent.add(summary.sourcePath, summary.name, Date.now(), "assistant");
      }).catch((error: unknown) => {
        store.getState().setStatus({ state: "error", message: `Open failed: ${errorText(error)}` });
      });
      return this.assistantChain;
    }
    if (e.code === "cancelled") {
      store.getState().setStatus({ state: "idle", message: "Ready" });
    } else {
      const text = e.error || "unknown error";
      store.getState().setStatus({ state: "error", message: `Open failed: ${text}` });
      store.getState().pushToast({ kind: "error", title: `Could not open ${name}`, message: text });
    }
    return Promise.resolve();
  }
}

export interface OpenProgressCard {
  title: string;
  name: string | null;
  detail: string | null;
  stage: string | null;
  elapsedS: number | null;
  operationId: string | null;
  cancelling: boolean;
}

/**
 * The long-open card: shown while the user's or an assistant's open runs,
 * naming the user's file first; every second the running operations are
 * polled for the open's stage, and it can be cancelled.
 */
export class OpenProgress {
  card: OpenProgressCard | null = null;
  private timer: unknown = null;
  private cancelAsked = false;
  private listeners = new Set<() => void>();

  constructor(
    private flow: Pick<OpenFlow, "isRunning" | "openingName"> & { assistantNames(): string[] },
    private poll: () => Promise<unknown>,
    private cancel: (operationId: string) => Promise<unknown>,
    private timers: { every(fn: () => void, ms: number): unknown; cancel(h: unknown): void } = {
      every: (fn, ms) => setInterval(fn, ms),
      cancel: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    },
  ) {}

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  private emit() {
    for (const l of [...this.listeners]) l();
  }

  /** Call whenever an open starts or ends. */
  update(): void {
    if (!this.flow.isRunning) {
      if (this.timer !== null) this.timers.cancel(this.timer);
      this.timer = null;
      this.cancelAsked = false;
      if (this.card) {
        this.card = null;
        this.emit();
      }
      return;
    }
    const name = this.flow.openingName ?? this.flow.assistantNames()[0] ?? null;
    this.card = {
      ...(this.card ?? { stage: null, elapsedS: null, operationId: null, cancelling: false }),
      title: name ? "Opening model…" : "Waiting for a file…",
      name,
      detail: name ? null : "Choose a STEP file in the dialog",
    };
    if (this.timer === null) this.timer = this.timers.every(() => void this.tick(), 1000);
    this.emit();
  }

  async tick(): Promise<void> {
    let records: unknown;
    try {
      records = await this.poll();
    } catch {
      return;
    }
    if (!this.card) return;
    const open = (Array.isArray(records) ? records : []).find((r) => r && typeof r === "object" && (r as { tool?: unknown }).tool === "open_file") as
      | { operationId?: unknown; stage?: unknown; elapsedS?: unknown; cancelRequested?: unknown }
      | undefined;
    this.card = {
      ...this.card,
      stage: typeof open?.stage === "string" ? open.stage : null,
      elapsedS: typeof open?.elapsedS === "number" && Number.isFinite(open.elapsedS) ? open.elapsedS : null,
      operationId: typeof open?.operationId === "string" ? open.operationId : null,
      cancelling: this.cancelAsked || open?.cancelRequested === true,
    };
    this.emit();
  }

  /** Stops polling for good (the window went away). */
  dispose(): void {
    if (this.timer !== null) this.timers.cancel(this.timer);
    this.timer = null;
    this.listeners.clear();
  }

  async cancelOpen(): Promise<void> {
    const id = this.card?.operationId;
    if (!id) return;
    this.cancelAsked = true;
    if (this.card) this.card = { ...this.card, cancelling: true };
    this.emit();
    await this.cancel(id).catch(() => undefined);
  }
}

/** The notice over a view-only model: whether it shows and what it says. */
export function viewOnlyNotice(activeKind: string | null, dismissed: boolean, canConvert: boolean): string | null {
  if (activeKind !== "imported" || dismissed) return null;
  return canConvert ? "View-only STEP model. Click Edit as Part to modify it." : "View-only STEP model: you can orbit, section and measure it.";
}
