// The card shown over the viewport while a long open runs.
import { useSyncExternalStore } from "react";
import { Loader2 } from "lucide-react";
import type { OpenProgress } from "../flows/open_flow";

export function OpenCard({ progress }: { progress: OpenProgress }) {
  const card = useSyncExternalStore((l) => progress.subscribe(l), () => progress.card);
  if (!card) return null;
  return (
    <div role="status" className="absolute top-1/3 left-1/2 z-10 w-72 -translate-x-1/2 rounded border border-slate-300 bg-white p-3 text-sm shadow">
      <div className="flex items-center gap-2 font-semibold"><Loader2 className="h-4 w-4 animate-spin" />{card.title}</div>
      {card.name && <div>{card.name}</div>}
      {card.detail && <div className="text-xs text-slate-500">{card.detail}</div>}
      {card.stage && <div className="text-xs">{`${card.stage}${card.elapsedS !== null ? ` · ${card.elapsedS.toFixed(0)} s` : ""}`}</div>}
      {card.operationId && (
        <button className="mt-1" disabled={card.cancelling} onClick={() => void progress.cancelOpen()}>{card.cancelling ? "Cancelling…" : "Cancel"}</button>
      )}
    </div>
  );
}
