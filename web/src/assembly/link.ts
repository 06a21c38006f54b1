// Joins the assembly controller to the store and the shell's events once the
// viewport exists: assembly changes go through the controller, an assembly
// that appears in the store without a state is read, a closed one is
// forgotten, and move mode ends whenever no assembly is active.
import type { ModelChangedEvent, ModelSource } from "../bridge/model_source";
import type { BodyPalette } from "../viewport/mesh_loading";
import type { UiStore } from "../store/ui_store";
import { AssemblyController, type AssemblyViewport } from "./controller";

export interface AssemblyLink {
  controller: AssemblyController;
  moveMode(): boolean;
  setMoveMode(on: boolean): void;
  /** Calls the listener whenever moveMode() changes (the window's Escape included); returns its remover. */
  onMoveMode(listener: () => void): () => void;
  dispose(): void;
}

export function linkAssemblies(
  store: UiStore,
  source: Partial<ModelSource>,
  viewport: () => AssemblyViewport | null,
  options: { palette?: BodyPalette; externalAuthor?: () => string | null; onSaved?: (path: string) => void } = {},
): AssemblyLink {
  const controller = new AssemblyController({ store, source, viewport, palette: options.palette, externalAuthor: options.externalAuthor, onSaved: options.onSaved });
  let move = false;
  const attaching = new Set<string>();
  let known = new Set<string>();
  const moveListeners = new Set<() => void>();
  let shownMove = false;
  const moving = () => move && controller.activeAssemblyId() !== null;
  const announceMove = () => {
    if (moving() === shownMove) return;
    shownMove = moving();
    for (const l of [...moveListeners]) l();
  };

  const sync = () => {
    const s = store.getState();
    const now = new Set<string>();
    for (const m of s.models) {
      if (m.kind !== "assembly") continue;
      now.add(m.modelId);
      if (!s.assemblies[m.modelId] && !attaching.has(m.modelId) && controller.available) {
        attaching.add(m.modelId);
        void controller.attach(m, { fit: true }).finally(() => attaching.delete(m.modelId));
      }
    }
    for (const id of known) if (!now.has(id)) controller.forget(id);
    known = now;
    if (move && controller.activeAssemblyId() === null) move = false;
    announceMove();
  };
  sync();
  const unsubscribe = store.subscribe(sync);
  const unlisten = source.onModelChanged ? source.onModelChanged((e: ModelChangedEvent) => void controller.onModelChanged(e)) : () => undefined;

  return {
    controller,
    moveMode: moving,
    setMoveMode: (on) => {
      move = on && controller.activeAssemblyId() !== null;
      announceMove();
    },
    onMoveMode(listener) {
      moveListeners.add(listener);
      return () => void moveListeners.delete(listener);
    },
    dispose() {
      moveListeners.clear();
      unsubscribe();
      unlisten();
      controller.dragCancel();
    },
  };
}
