// The export dialog of a model: one button per format, the first focused.
import { kExportFormats } from "../shell/save_export";

export function ExportDialog({ name, onChoose, onClose }: { name: string; onChoose: (format: string) => void; onClose: () => void }) {
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/30" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label={`Export ${name}`} className="w-96 rounded bg-white p-4 shadow-lg" onKeyDown={(e) => e.key === "Escape" && onClose()}>
        <h2 className="mb-2 font-semibold">{`Export ${name}`}</h2>
        <div className="flex flex-col gap-1">
          {kExportFormats.map((f, i) => (
            <button
              key={f.format}
              autoFocus={i === 0}
              className="rounded border border-slate-200 p-2 text-left hover:bg-slate-50"
              onClick={() => {
                onClose();
                onChoose(f.format);
              }}
            >
              <div className="font-semibold">{f.label}</div>
              <div className="text-xs text-slate-500">{f.detail}</div>
            </button>
          ))}
        </div>
        <div className="mt-3 flex justify-end">
          <button onClick={onClose}>Cancel</button>
        </div>
      </div>
    </div>
  );
}
