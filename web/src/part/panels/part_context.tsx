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
