// Deleting a feature, with the later features that use it.
import type { UiStore } from "../store/ui_store";
import { featureDependents } from "./flows";

export interface FeatureRecord {
  id: string;
  name?: string;
  [member: string]: unknown;
}

/** The feature a delete acts on: the given one, the selected one, or the first that made every selected body. */
export function featureToDelete(
  store: UiStore,
  features: FeatureRecord[],
  bodiesOfFeature: (featureId: string) => string[],
  given?: string | null,
): string | null {
  const s = store.getState();
  if (given) return given;
  if (s.selectedFeatureId) return s.selectedFeatureId;
  const prefix = `${s.activeModelId}/`;
  const selected = s.selection;
  if (selected.length > 0 && selected.every((e) => e.kind === "body" && e.bodyId.startsWith(prefix))) {
    const bodyIds = new Set(selected.map((e) => e.bodyId.slice(prefix.length)));
    const feature = features.find((f) => bodiesOfFeature(f.id).some((b) => bodyIds.has(b)));
    if (feature) return feature.id;
  }
  store.getState().pushToast({ kind: "info", title: "Select a feature to delete", message: "Pick it in the History tree (or select its body).", timeoutMs: 3500 });
  return null;
}

/** The dialog's texts; `displayName` names features as the window shows them (default: their own names, else ids). */
export function deleteDialog(
  features: FeatureRecord[],
  featureId: string,
  undoShortcut: string | null,
  displayName: (id: string) => string = (id) => features.find((f) => f.id === id)?.name ?? id,
) {
  const name = displayName;
  const dependents = featureDependents(features, featureId);
  // Without a shortcut the command's own name stands alone: "Undo (Undo)" would name it twice.
  const undo = undoShortcut ? `Undo (${undoShortcut})` : "Undo";
  const lines = [`The feature ${name(featureId)} will be removed. ${undo} brings it back.`];
  if (dependents.length) lines.push(`Used by: ${dependents.map(name).join(", ")}.`);
  // Kept, the features that use it lose a reference; they stay in the history in error until given another.
  const keptLine = dependents.length
    ? `${dependents.map(name).join(", ")} ${dependents.length === 1 ? "stays and fails" : "stay and fail"} without it until ${dependents.length === 1 ? "it is" : "they are"} given another reference.`
    : null;
  return { title: `Delete ${name(featureId)}?`, lines, dependents, checkbox: dependents.length ? "Also delete the features that use it" : null, keptLine };
}

/** Deleting the feature alone leaves its dependents in error, so that batch must not be strict. */
export function deleteStrict(dependents: string[], alsoDependents: boolean): boolean {
  return alsoDependents || dependents.length === 0;
}

/** One batch: the dependents in reverse history order when asked, then the feature. */
export function deleteOperations(features: FeatureRecord[], featureId: string, dependents: string[], alsoDependents: boolean) {
  const order = new Map(features.map((f, i) => [f.id, i]));
  const doomed = alsoDependents ? [...dependents].sort((a, b) => order.get(b)! - order.get(a)!) : [];
  return [...doomed, featureId].map((id) => ({ op: "delete_feature", id }));
}
