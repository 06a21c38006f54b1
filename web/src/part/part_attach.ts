// Parts that the open, restore or recovery flows show arrive in the store as
// summaries only; the part controller reads each one's document once, so
// that its history, parameters and editors have a state to work on.
import type { UiStore } from "../store/ui_store";
import type { PartController } from "./part_controller";

export function attachOpenedParts(store: UiStore, controller: Pick<PartController, "attachPart">): () => void {
  const asked = new Set<string>();
  const sync = () => {
    const s = store.getState();
    for (const m of s.models) {
      if (m.kind !== "part" || s.parts[m.modelId] || asked.has(m.modelId)) continue;
      asked.add(m.modelId);
      void controller.attachPart(m);
    }
    // A closed part is read again when it is opened again.
    for (const id of [...asked]) if (!s.models.some((m) => m.modelId === id)) asked.delete(id);
  };
  sync();
  return store.subscribe(sync);
}
