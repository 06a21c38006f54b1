// The notice over a view-only STEP model, dismissed per model for this page.
import { useState } from "react";
import { X } from "lucide-react";
import { viewOnlyNotice } from "../flows/open_flow";

export function ViewOnlyNotice({ model, convert }: { model: { modelId: string; kind: string } | null; convert: (() => void) | null }) {
  const [dismissed, setDismissed] = useState<Record<string, true>>({});
  const text = viewOnlyNotice(model?.kind ?? null, !!(model && dismissed[model.modelId]), convert !== null);
  if (!text || !model) return null;
  return (
    <div role="status" className="absolute top-2 left-1/2 z-10 flex -translate-x-1/2 items-center gap-2 rounded border border-amber-300 bg-amber-50 px-3 py-1 text-sm whitespace-nowrap shadow">
      {text}
      {convert && <button className="font-semibold" onClick={convert}>Edit as Part</button>}
      <button aria-label="Dismiss" onClick={() => setDismissed((d) => ({ ...d, [model.modelId]: true }))}><X className="h-4 w-4" /></button>
    </div>
  );
}
