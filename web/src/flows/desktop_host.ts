// The page's adaptation to the desktop shell: one queue through which every
// route of opening files passes (drops, second launches, start-up files,
// menu recent items), the AI-connection status, and the page's log lines.
import { errorText } from "../bridge/errors";
import type { HostApi } from "../bridge/host";
import { callPlain } from "../bridge/invoke";
import type { StatusLine, UiStore } from "../store/ui_store";
import { kDocumentExtensions } from "./open_flow";

export type LogLevel = "error" | "warning" | "info" | "idle" | "loading" | "ready";
export type Log = (level: LogLevel | string, message: string) => void;

export function hostLog(host: HostApi): Log {
  return (level, message) => void callPlain(host, "log_message", { level, message }).catch(() => undefined);
}

export const isDocumentPath = (path: string) => {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && kDocumentExtensions.includes(path.slice(dot + 1).toLowerCase());
};

/**
 * Paths are held until the window can open them, then opened strictly one
 * after another; a failed open does not stop the ones behind it.
 */
export class OpenQueue {
  private held: string[] = [];
  private started = false;
  private chain: Promise<void> = Promise.resolve();

  constructor(
    private open: (path: string) => Promise<void>,
    private log: Log,
  ) {}

  submit(paths: string[], dropped = false): Promise<void> {
    const kept = paths.filter(isDocumentPath);
    if (dropped && kept.length < paths.length) this.log("warning", `ignored unsupported files: ${paths.filter((p) => !isDocumentPath(p)).join(", ")}`);
    if (!this.started) {
      this.held.push(...kept);
      return Promise.resolve();
    }
    return this.enqueue(kept);
  }

  private enqueue(paths: string[]): Promise<void> {
    for (const p of paths) this.chain = this.chain.then(() => this.open(p)).catch(() => undefined);
    return this.chain;
  }

  /** Runs once both the viewport and the open handler are ready: start-up and pending files first, then what was held. */
  async start(startupFiles: () => Promise<string[]>, pendingFiles: () => Promise<string[]>): Promise<void> {
    if (this.started) return;
    this.started = true;
    const startup = await startupFiles().catch(() => [] as string[]);
    const pending = await pendingFiles().catch((error: unknown) => {
      this.log("warning", `take_pending_open_files: ${errorText(error)}`);
      return [] as string[];
    });
    const all = [...new Set([...startup, ...pending, ...this.held])].filter(isDocumentPath);
    this.held = [];
    await this.enqueue(all);
  }
}

export interface ControlStatus {
  available: boolean;
  connectedClients: number;
  names?: string[];
  mcpCommand?: string;
}

/** "vantorel://control-clients": the count, and the names given, kept, or cleared when nobody is connected. */
export function controlClients(status: ControlStatus, event: { clients?: unknown; names?: unknown }): ControlStatus {
  const clients = typeof event.clients === "number" && Number.isFinite(event.clients) ? event.clients : 0;
  const names = clients === 0 ? [] : Array.isArray(event.names) ? event.names.filter((n): n is string => typeof n === "string") : (status.names ?? []);
  return { ...status, connectedClients: clients, names };
}

/** A log line for every change of the status that carries a message. */
export function logStatusChanges(store: UiStore, log: Log): () => void {
  let last: StatusLine = store.getState().status;
  return store.subscribe((s) => {
    if (s.status === last) return;
    last = s.status;
    if (s.status.message) log(s.status.state, s.status.message);
  });
}

/** What the menu's item does when no command took it. */
export function unhandledMenuItem(id: string, helpActions: Record<string, () => void>, log: Log): void {
  const action = Object.hasOwn(helpActions, id) ? helpActions[id] : undefined;
  if (action) action();
  else log("info", `menu item '${id}' did nothing`);
}

export interface RecentSource {
  list(): Array<{ path: string; name: string }>;
  subscribe(listener: () => void): () => void;
}

/** Keeps the native menu's recent files in step with the page's list (now, and after every change). */
export function syncRecentFiles(recent: RecentSource, host: HostApi, log: Log): () => void {
  const send = () =>
    void callPlain(host, "set_recent_files", { items: recent.list().slice(0, 10).map((e) => ({ path: e.path, name: e.name })) }).catch((error: unknown) =>
      log("warning", `set_recent_files: ${errorText(error)}`),
    );
  send();
  return recent.subscribe(send);
}

/** Reads the window's full-screen state at start and after every resize. */
export function followFullScreen(host: HostApi, set: (on: boolean) => void, log: Log): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  const read = () =>
    void host.isFullscreen().then(
      (on) => !stopped && set(on),
      (error: unknown) => log("warning", `full screen: ${errorText(error)}`),
    );
  read();
  void host.onResized(read).then(
    (u) => (stopped ? u() : (unlisten = u)),
    () => undefined,
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/**
 * A native menu item: a recent file with its path opens it; "clear_recent"
 * empties the list; anything else goes to the command runner and, when that
 * does not take it, to the help actions (or the log).
 */
export function handleMenuEvent(
  event: { id?: unknown; path?: unknown },
  deps: { open(path: string): void; clearRecent(): void; runMenu(id: string): boolean; helpActions: Record<string, () => void>; log: Log },
): void {
  if (typeof event.id !== "string") return;
  const id = event.id;
  if (id.startsWith("open_recent:")) {
    if (typeof event.path === "string" && event.path !== "") deps.open(event.path);
    return;
  }
  if (id === "clear_recent") return deps.clearRecent();
  if (deps.runMenu(id)) return;
  unhandledMenuItem(id, deps.helpActions, deps.log);
}

export interface StartupArgs {
  open: string[];
  capture: string | null;
}

/** The shell's start-up arguments; anything malformed counts as no files and no capture. */
export function readStartupArgs(raw: unknown): StartupArgs {
  const v = raw && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const open = Array.isArray(v.open) ? v.open.filter((p): p is string => typeof p === "string" && p !== "") : [];
  return { open, capture: typeof v.capture === "string" && v.capture !== "" ? v.capture : null };
}

export const kStartupCaptureSize = { width: 1280, height: 800 } as const;

export interface StartupDeps {
  startupArgs(): Promise<unknown>;
  pendingFiles(): Promise<string[]>;
  /** Renders the isometric view at the given size as a PNG data address. */
  capture(size: { width: number; height: number }): Promise<string>;
  writePng(path: string, dataUrl: string): Promise<unknown>;
}

/**
 * The start-up step: the start-up, pending and held files are opened, then,
 * when the arguments name a capture path and some start-up file, the view
 * is rendered and handed to the shell to write. A failed capture or write
 * rejects, so that it reaches the log as an unhandled rejection.
 */
export async function runStartup(queue: OpenQueue, deps: StartupDeps): Promise<void> {
  const args = readStartupArgs(await deps.startupArgs().catch(() => null));
  await queue.start(async () => args.open, deps.pendingFiles);
  if (args.capture === null || args.open.length === 0) return;
  const dataUrl = await deps.capture({ ...kStartupCaptureSize });
  await deps.writePng(args.capture, dataUrl);
}

/** The desktop shell reloads a page whose process ended with this mark in its address. */
export const kRestartedMark = "restarted";
export const kRestartedNotice = "The view stopped unexpectedly and was restarted; your models are still open";

/** Whether this page is the reload after its process ended (its address's query carries the mark). */
export function isRestartedPage(search: string): boolean {
  return new URLSearchParams(search).has(kRestartedMark);
}

/** The one notice of a restarted page, once its open models are back. */
export function noticeRestart(store: UiStore): void {
  store.getState().pushToast({ kind: "warning", title: kRestartedNotice, message: "Unsaved changes were also kept for recovery.", timeoutMs: 12000 });
  store.getState().setStatus({ state: "idle", message: kRestartedNotice, kernelMs: null, clientMs: null });
}

