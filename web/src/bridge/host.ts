// The page's one door to the desktop window. The desktop injects an object of
// this shape before any page script runs; tests install a fake of the same
// surface. No other module reads page globals for host services.

export type Unlisten = () => void;

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type DragDropNotice =
  | { type: "enter"; paths: string[] }
  | { type: "over" }
  | { type: "drop"; paths: string[] }
  | { type: "leave" };

export interface HostApi {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): Promise<Unlisten>;
  /** Address of a resource of a custom scheme, such as a KDM mesh. */
  convertFileSrc(path: string, scheme: string): string;
  isFullscreen(): Promise<boolean>;
  setFullscreen(on: boolean): Promise<void>;
  onResized(handler: () => void): Promise<Unlisten>;
  onDragDrop(handler: (notice: DragDropNotice) => void): Promise<Unlisten>;
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
  openUrl(url: string): Promise<void>;
}

/** The name under which the desktop's document-start script publishes the host. */
export const kHostGlobal = "__VANTOREL_HOST__";

let installed: HostApi | null = null;

/** Installs the host explicitly (tests, or a page that received it another way). */
export function setHost(host: HostApi | null): void {
  installed = host;
}

export function getHost(): HostApi {
  if (installed) return installed;
  const injected = (globalThis as Record<string, unknown>)[kHostGlobal];
  if (injected && typeof injected === "object") {
    installed = injected as HostApi;
    return installed;
  }
  throw new Error("the desktop host is not available in this page");
}

/**
 * The "kmesh" address of a mesh path: the path is URI-component encoded as
 * one segment, so slashes and spaces in it cannot address another resource.
 */
export function kmeshAddress(meshPath: string): string {
  return `kmesh://localhost/${encodeURIComponent(meshPath)}`;
}
