// The DXF import dialog on screen; its choices and texts come from
// flows/dxf_import.ts.
import { useEffect, useState } from "react";
import { Loader2 } from "lucide-react";
import { errorText, isErrorBody } from "../bridge/errors";
import {
  countsText, importRequest, importToast, initialChoices, kDxfUnits, layerNote, previewPaths, primaryLabel, readInspection, scaleOf, sizeText, unitLabel,
  type DxfChoices, type DxfInspection,
} from "../flows/dxf_import";
import { baseName } from "../flows/recent_files";
import { Modal } from "./modal";

export interface DxfDialogProps {
  activePart: { modelId: string; name: string } | null;
  pick(): Promise<string>;
  inspect(path: string): Promise<unknown>;
  importDxf(path: string, options: unknown): Promise<unknown>;
  /** The imported part becomes the active model (it may be new). */
  adopt(answer: unknown): Promise<void>;
  toast(t: { kind: "success"; title: string; message: string; timeoutMs: number }): void;
  onClose(): void;
}

export function DxfImportDialog(p: DxfDialogProps) {
  const [path, setPath] = useState<string | null>(null);
  const [inspection, setInspection] = useState<DxfInspection | null>(null);
  const [choices, setChoices] = useState<DxfChoices | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [scaleText, setScaleText] = useState("1");
  useEffect(() => {
    let live = true;
    p.pick().then(
      async (chosen) => {
        if (!live) return;
        setPath(chosen);
        try {
          const i = readInspection(await p.inspect(chosen));
          if (!live) return;
          setInspection(i);
          setChoices(initialChoices(i, p.activePart !== null));
        } catch (e) {
          if (live) setError(errorText(e));
        }
      },
      (e: unknown) => {
        if (isErrorBody(e) && e.code === "cancelled") p.onClose();
        else if (live) setError(errorText(e));
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const set = (patch: Partial<DxfChoices>) => choices && setChoices({ ...choices, ...patch });
  const run = async () => {
    if (!path || !choices) return;
    setBusy(true);
    setError(null);
    try {
      const req = importRequest(path, choices, p.activePart?.modelId ?? null);
      const answer = await p.importDxf(req.path, req.options);
      await p.adopt(answer);
      p.toast({ kind: "success", ...importToast(answer), timeoutMs: 5000 });
      p.onClose();
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  const counts = inspection ? countsText(inspection) : null;
  return (
    <Modal
      title={path ? `Import ${baseName(path)}` : "Import DXF"}
      width={560}
      onClose={p.onClose}
      footer={
        <>
          <button onClick={p.onClose}>Cancel</button>
          <button className="font-semibold" disabled={!inspection || !choices || choices.layers.length === 0 || busy} onClick={() => void run()}>
            {busy && <Loader2 className="mr-1 inline h-4 w-4 animate-spin" />}
            {choices ? primaryLabel(choices, p.activePart?.name ?? null) : "Create part"}
          </button>
        </>
      }
    >
        {error && <p role="alert" className="mb-2 rounded border border-red-300 bg-red-50 p-2 text-red-800">{error}</p>}
        {!inspection && !error && <p><Loader2 className="mr-1 inline h-4 w-4 animate-spin" />{path ? "Reading the drawing…" : "Choose a DXF file…"}</p>}
        {inspection && choices && (
          <>
            <svg width={360} height={220} className="rounded border border-slate-200 bg-slate-50" aria-label="Preview">
              {previewPaths(inspection, choices).map((d, i) => <path key={i} d={d} fill="none" stroke="currentColor" strokeWidth={1} />)}
            </svg>
            {sizeText(inspection, choices) && <p>{sizeText(inspection, choices)}</p>}
            {counts && <p className="text-xs">{counts.counts}</p>}
            {counts?.skipped && <p className="text-xs text-slate-500">{counts.skipped}</p>}
            {inspection.warnings.map((w, i) => <p key={i} className="text-xs text-amber-700">{w}</p>)}
            <div className="my-2">
              {inspection.layers.map((l) => (
                <label key={l.name} className="flex items-center gap-1">
                  <input
                    type="checkbox"
                    aria-label={`Layer ${l.name}`}
                    disabled={l.entities === 0}
                    checked={choices.layers.includes(l.name)}
                    onChange={(e) => set({ layers: e.target.checked ? [...choices.layers, l.name] : choices.layers.filter((n) => n !== l.name) })}
                  />
                  {l.name} <span className="text-xs text-slate-500">{layerNote(l)}</span>
                </label>
              ))}
            </div>
            <label className="block">Units{" "}
              <select value={choices.units} onChange={(e) => set({ units: e.target.value as DxfChoices["units"] })}>
                {kDxfUnits.map((u) => <option key={u} value={u}>{unitLabel(u, inspection.units)}</option>)}
              </select>
            </label>
            {!inspection.units && <p className="text-xs text-slate-500">The file does not state its units.</p>}
            <label className="block">Scale{" "}
              <input type="number" min={0} step={0.1} className="w-20 rounded border border-slate-300 px-1" value={scaleText} onChange={(e) => {
                setScaleText(e.target.value);
                const v = scaleOf(e.target.value);
                if (v !== null) set({ scale: v });
              }} />
            </label>
            <label className="block">Origin{" "}
              <select value={choices.origin} onChange={(e) => set({ origin: e.target.value as DxfChoices["origin"] })}>
                <option value="file">File</option>
                <option value="center">Centre</option>
                <option value="min">Corner</option>
              </select>
            </label>
            <label className="flex items-center gap-1"><input type="checkbox" checked={choices.text} onChange={(e) => set({ text: e.target.checked })} /> Import text</label>
            {p.activePart && (
              <>
                <label className="block">Into{" "}
                  <select value={choices.into} onChange={(e) => set({ into: e.target.value as DxfChoices["into"] })}>
                    <option value="active">Active part</option>
                    <option value="new">New part</option>
                  </select>
                </label>
                {choices.into === "active" && (
                  <label className="block">Plane{" "}
                    <select value={choices.plane} onChange={(e) => set({ plane: e.target.value as DxfChoices["plane"] })}>
                      <option>XY</option><option>XZ</option><option>YZ</option>
                    </select>
                  </label>
                )}
              </>
            )}
          </>
        )}
    </Modal>
  );
}
