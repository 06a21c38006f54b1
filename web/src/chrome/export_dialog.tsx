// The export dialog of a model: one button per format, the first focused.
import { kExportFormats } from "../flows/save_export";
import { Modal } from "./modal";

export function ExportDialog({ name, onChoose, onClose }: { name: string; onChoose: (format: string) => void; onClose: () => void }) {
  return (
    <Modal title={`Export ${name}`} width={384} onClose={onClose} footer={<button onClick={onClose}>Cancel</button>}>
      <div className="flex flex-col gap-1">
        {kExportFormats.map((f, i) => (
          <button
            key={f.format}
            autoFocus={i === 0}
            data-autofocus={i === 0 ? "" : undefined}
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
    </Modal>
  );
}
