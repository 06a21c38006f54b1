// The part controller as the component tree sees it, and the part state of
// the active part.
import { createContext, useContext } from "react";
import { useUi } from "../../store/hooks";
import type { PartController } from "../part_controller";
import type { PartStateRecord } from "../part_state";

export const PartControllerContext = createContext<PartController | null>(null);

/** The controller, or null while the source has no modeling. */
export const usePartController = () => useContext(PartControllerContext);

export function useActivePart(): { modelId: string; name: string; state: PartStateRecord | null } | null {
  const model = useUi((s) => s.models.find((m) => m.modelId === s.activeModelId) ?? null);
  const state = useUi((s) => (model ? ((s.parts[model.modelId] as PartStateRecord | undefined) ?? null) : null));
  if (!model || model.kind !== "part") return null;
  return { modelId: model.modelId, name: model.name, state };
}

export const rowHeight = (touch: boolean) => (touch ? 40 : 24);
export const indent = (depth: number) => 6 + 14 * depth;

/** One pointer event offered to an interceptor; it returns true to claim it. */
export interface ViewportPointer {
  phase: "down" | "move" | "up" | "cancel";
  button: number;
  rayOrigin: [number, number, number];
  rayDirection: [number, number, number];
  shift: boolean;
  ctrl: boolean;
  meta: boolean;
  alt: boolean;
  touch: boolean;
  /** The surface under the pointer, when a body is there. */
  hit: { bodyKey: string; point: [number, number, number]; planarNormal: [number, number, number] | null } | null;
}

/** What part editing asks of the viewport; each member is optional where the viewport may lack it. */
export interface PartViewportHooks {
  project(p: [number, number, number]): [number, number] | null;
  pixelSize(): number;
  size(): [number, number];
  planarFace(bodyKey: string, faceId: number): { normal: [number, number, number]; point: [number, number, number]; center?: [number, number, number]; area?: number } | null;
  planarFaces(modelId: string): Array<{ normal: [number, number, number]; point: [number, number, number]; center?: [number, number, number]; area?: number }>;
  /** Installs an interceptor; the returned remover takes away only that one (null takes away all these hooks installed). */
  setPointerInterceptor?(fn: ((e: ViewportPointer) => boolean) | null): (() => void) | void;
  setThreadLines?(lines: Array<Array<[number, number, number]>>): void;
  setReferenceImages?(list: unknown[]): void;
  highlightBodies?(keys: string[]): void;
  /** Camera moves and image loads, after which the handles are drawn again. */
  onViewChange?(fn: () => void): () => void;
}

export const PartViewportContext = createContext<PartViewportHooks | null>(null);
export const usePartViewport = () => useContext(PartViewportContext);
