// The question a feature delete asks, over the shell's delete texts; the
// answer is one batch through the part controller.
import { useState } from "react";
import { useUi } from "../../store/hooks";
import { deleteDialog, deleteOperations, deleteStrict } from "../../flows/delete_feature";
import { displayNameOf } from "../catalogue";
import { useActivePart, usePartController } from "./part_context";
import { kModalLayer } from "../../overlay/overlay_places";
import type { ShortcutLabel } from "../../store/defaults";

export type { ShortcutLabel };

export function DeleteFeatureDialog({ shortcutLabel }: { shortcutLabel?: ShortcutLabel }) {
  const id = useUi((s) => s.deleteFeatureId);
  const keymap = useUi((s) => s.prefs.keymap);
  const clear = useUi((s) => s.requestDelete);
  const part = useActivePart();
  const controller = usePartController();
  // Checked at first: deleting what uses the feature is the choice that leaves no feature in error.
  const [also, setAlso] = useState(true);
  const features = (part?.state?.document.features ?? []) as Array<{ id: string; name?: string }>;
  if (!id || !part || !controller || !features.some((f) => f.id === id)) return null;
  const d = deleteDialog(features, id, shortcutLabel?.(keymap, "edit.undo") ?? null, (f) => displayNameOf(features, f));
  const close = () => {
    setAlso(true);
    clear(null);
  };
  return (
    <div className={`absolute inset-0 ${kModalLayer} flex items-center justify-center bg-black/20`}>
      <div role="dialog" aria-modal="true" aria-label={d.title} className="w-96 rounded border bg-white p-3 text-sm shadow">
        <h2 className="mb-1 font-semibold">{d.title}</h2>
        {d.lines.map((l, i) => (
          <p key={i}>{l}</p>
        ))}
        {d.checkbox && (
          <label className="mt-1 block">
            <input type="checkbox" checked={also} onChange={(e) => setAlso(e.target.checked)} /> {d.checkbox}
          </label>
        )}
        {d.keptLine && !also && <p className="mt-1 text-amber-700">{d.keptLine}</p>}
        <div className="mt-2 flex justify-end gap-2">
          <button className="rounded border px-2" onClick={close}>
            Cancel
          </button>
          <button
            className="rounded bg-red-600 px-2 text-white"
            onClick={() => {
              const ops = deleteOperations(features, id, d.dependents, also);
              close();
              void controller.apply(part.modelId, ops, { strict: deleteStrict(d.dependents, also) });
            }}
          >
            Delete
          </button>
        </div>
      </div>
    </div>
  );
}
