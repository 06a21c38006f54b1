// A stand-in for the desktop host with the same surface: it records every
// invocation, answers from a table of handlers, and pushes events on demand.
// Used by unit tests and by the browser tests' page.
import type { DragDropNotice, HostApi, HostEvent, Unlisten } from "./host";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Invocation {
  command: string;
  args: Record<string, unknown>;
}

export class FakeHost implements HostApi {
  readonly invocations: Invocation[] = [];
  readonly opened: string[] = [];
  fullscreen = false;
  /** When set, subscriptions are confirmed only by confirmListens(). */
  holdListens = false;
  private handlers = new Map<string, Handler>();
  private listeners = new Map<string, Set<(e: HostEvent) => void>>();
  private pendingConfirmations: Array<() => void> = [];
  private dragDrop = new Set<(n: DragDropNotice) => void>();
  private resized = new Set<() => void>();

  constructor(handlers: Record<string, Handler> = {}) {
    for (const [k, v] of Object.entries(handlers)) this.handlers.set(k, v);
  }

  /** Answers `command`; a handler that throws makes the invocation reject with the thrown value. */
  answer(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.invocations.push({ command, args: structuredClone(args) });
    const handler = this.handlers.get(command);
    if (!handler) return Promise.reject({ code: "unsupported", message: `no fake answer for ${command}` });
    try {
      return Promise.resolve(handler(args));
    } catch (thrown) {
      return Promise.reject(thrown);
    }
  }

  calls(command: string): Record<string, unknown>[] {
    return this.invocations.filter((i) => i.command === command).map((i) => i.args);
  }

  listen(event: string, handler: (e: HostEvent) => void): Promise<Unlisten> {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    const unlisten = () => {
      set.delete(handler);
    };
    const confirm = () => set.add(handler);
    if (!this.holdListens) {
      confirm();
      return Promise.resolve(unlisten);
    }
    return new Promise((resolve) => {
      this.pendingConfirmations.push(() => {
        confirm();
        resolve(unlisten);
      });
    });
  }

  confirmListens(): void {
    const pending = this.pendingConfirmations.splice(0);
    for (const p of pending) p();
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  emit(event: string, payload: unknown): void {
    for (const l of [...(this.listeners.get(event) ?? [])]) l({ event, payload });
  }

  convertFileSrc(path: string, scheme: string): string {
    return `${scheme}://localhost/${encodeURIComponent(path)}`;
  }

  async isFullscreen(): Promise<boolean> {
    return this.fullscreen;
  }
  async setFullscreen(on: boolean): Promise<void> {
    this.fullscreen = on;
    for (const r of this.resized) r();
  }
  async onResized(handler: () => void): Promise<Unlisten> {
    this.resized.add(handler);
    return () => this.resized.delete(handler);
  }
  async onDragDrop(handler: (n: DragDropNotice) => void): Promise<Unlisten> {
    this.dragDrop.add(handler);
    return () => this.dragDrop.delete(handler);
  }
  pushDragDrop(notice: DragDropNotice): void {
    for (const h of this.dragDrop) h(notice);
  }
  async startDragging(): Promise<void> {}
  async toggleMaximize(): Promise<void> {}
  async openUrl(url: string): Promise<void> {
    this.opened.push(url);
  }
}
