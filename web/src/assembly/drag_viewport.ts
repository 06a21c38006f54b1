// Move mode over the real viewport: the drag tool's picks and rays from the
// engine, and the tool installed as the viewport's pointer interceptor while
// move mode wants it.
import type { UiStore } from "../store/ui_store";
import type { PointerInterceptor, ViewerEngine } from "../viewport/viewer_engine";
import type { AssemblyController } from "./controller";
import { ComponentDragTool, type DragViewport } from "./tools";

export type DragEngine = Pick<ViewerEngine, "pickPoint" | "pointerRay" | "viewDirection" | "setPointerInterceptor" | "getPointerInterceptor">;

export function dragViewport(engine: Pick<DragEngine, "pickPoint" | "pointerRay" | "viewDirection">): DragViewport {
  return {
    pickPoint(x, y) {
      const hit = engine.pickPoint(x, y);
      return hit ? { bodyKey: hit.bodyId, point: hit.point } : null;
    },
    ray: (x, y) => engine.pointerRay(x, y),
    viewDirection: () => engine.viewDirection(),
  };
}

/** The tool as an interceptor: a press it does not claim stays with navigation and selection. */
export function dragInterceptor(tool: ComponentDragTool): PointerInterceptor {
  return {
    down: (e) => tool.press(e),
    move: (e) => tool.move(e.x, e.y),
    up: () => void tool.release(),
    cancel: () => tool.cancel(),
  };
}

/** Installs the drag tool for one assembly; the returned function removes it, unless another tool replaced it since. */
export function installDragTool(
  engine: DragEngine,
  modelId: string,
  controller: Pick<AssemblyController, "state" | "dragStart" | "dragMove" | "dragEnd" | "dragCancel">,
  store: UiStore,
): () => void {
  const interceptor = dragInterceptor(new ComponentDragTool(modelId, controller, dragViewport(engine), store));
  engine.setPointerInterceptor(interceptor);
  return () => {
    if (engine.getPointerInterceptor() === interceptor) engine.setPointerInterceptor(null);
  };
}
