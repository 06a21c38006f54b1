// The drawing editor's modal dialogs. Each holds its form only while open
// and hands its result to a callback; validity comes from the plain modules.
import { useState, type ReactNode } from "react";
import { StickyNote } from "lucide-react";
import { kModalLayer } from "../overlay/overlay_places";
import { kCharacteristics, characteristic, kSheetSizes } from "./labels";
import {
  canCreate, initialNewDrawingForm, kExportChoices, newDrawingRequest, orientationChoices, scaleTextInvalid, toggleView,
} from "./panels";
import { symbolFormValid, type SymbolForm } from "./tools";
import type { DrawingRequest } from "../bridge/model_source";
import type { ExportFormat } from "./controller";

export function Modal(props: { title: string; width: number; icon?: ReactNode; onClose(): void; footer: ReactNode; children?: ReactNode }) {
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={props.title}
      className={`fixed inset-0 ${kModalLayer} flex items-center justify-center bg-black/30`}
      onKeyDown={(e) => {
        if (e.key === "Escape") props.onClose();
      }}
    >
      <div style={{ width: props.width }} className="rounded bg-white p-4 text-sm shadow-lg">
        <h2 className="mb-3 flex items-center gap-2 font-semibold">
          {props.icon}
          {props.title}
        </h2>
        <div className="flex flex-col gap-2">{props.children}</div>
        <div className="mt-4 flex justify-end gap-2 [&_button:disabled]:opacity-40">{props.footer}</div>
      </div>
    </div>
  );
}

export function RenameSheetDialog(props: { initial: string; onRename(text: string): void; onClose(): void }) {
  const [text, setText] = useState(props.initial);
  return (
    <Modal
      title="Rename sheet"
      width={340}
      onClose={props.onClose}
      footer={
        <>
          <button onClick={props.onClose}>Cancel</button>
          <button className="font-semibold" onClick={() => props.onRename(text)}>
            Rename
          </button>
        </>
      }
    >
      <input autoFocus value={text} placeholder="e.g. Details" onChange={(e) => setText(e.target.value)} />
    </Modal>
  );
}

export function NoteDialog(props: { onAdd(text: string): void; onClose(): void }) {
  const [text, setText] = useState("");
  return (
    <Modal
      title="Add note"
      width={380}
      icon={<StickyNote className="h-4 w-4" />}
      onClose={props.onClose}
      footer={
        <>
          <button onClick={props.onClose}>Cancel</button>
          <button className="font-semibold" disabled={text.trim() === ""} onClick={() => props.onAdd(text)}>
            Add
          </button>
        </>
      }
    >
      <textarea autoFocus rows={4} className="font-mono" value={text} placeholder={"e.g. BREAK ALL SHARP EDGES\nDEBURR"} onChange={(e) => setText(e.target.value)} />
    </Modal>
  );
}

const kSymbolTitles = { datum: "Datum feature", finish: "Surface finish", gdt: "Geometric tolerance" } as const;

export function SymbolDialog(props: { initial: SymbolForm; onAdd(form: SymbolForm): void; onClose(): void }) {
  const [form, setForm] = useState<SymbolForm>(props.initial);
  const set = (patch: Partial<SymbolForm>) => setForm({ ...form, ...patch } as SymbolForm);
  let body: ReactNode;
  if (form.kind === "datum") {
    body = (
      <label>
        Letter
        <input autoFocus maxLength={3} value={form.letter} onChange={(e) => set({ letter: e.target.value })} />
      </label>
    );
  } else if (form.kind === "finish") {
    body = (
      <>
        <label>
          Requirement
          <input autoFocus placeholder="Ra 1.6" value={form.text} onChange={(e) => set({ text: e.target.value })} />
        </label>
        <label>
          Process
          <select value={form.process} onChange={(e) => set({ process: e.target.value })}>
            <option value="any">Any process</option>
            <option value="removal">Material removal required</option>
            <option value="no_removal">No material removal</option>
          </select>
        </label>
      </>
    );
  } else {
    const need = characteristic(form.characteristic)?.datums ?? "optional";
    body = (
      <>
        <label>
          Characteristic
          <select value={form.characteristic} onChange={(e) => set({ characteristic: e.target.value })}>
            {kCharacteristics.map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Tolerance (mm)
          <input autoFocus value={form.tolerance} onChange={(e) => set({ tolerance: e.target.value })} />
        </label>
        <div>
          Zone
          <label>
            <input type="checkbox" checked={form.diameter} onChange={(e) => set({ diameter: e.target.checked })} /> Ø (cylindrical)
          </label>
          <select aria-label="Material condition" value={form.modifier} onChange={(e) => set({ modifier: e.target.value as "" | "M" | "L" })}>
            <option value="">No modifier</option>
            <option value="M">Ⓜ MMC</option>
            <option value="L">Ⓛ LMC</option>
          </select>
        </div>
        {need !== "none" && (
          <label>
            {need === "required" ? "Datums *" : "Datums"}
            <input placeholder="A, B, C(M)" value={form.datums} onChange={(e) => set({ datums: e.target.value })} />
          </label>
        )}
      </>
    );
  }
  return (
    <Modal
      title={kSymbolTitles[form.kind]}
      width={420}
      onClose={props.onClose}
      footer={
        <>
          <button onClick={props.onClose}>Cancel</button>
          <button className="font-semibold" disabled={!symbolFormValid(form)} onClick={() => props.onAdd(form)}>
            Add
          </button>
        </>
      }
    >
      {body}
    </Modal>
  );
}

export function NewDrawingDialog(props: {
  sourceName: string;
  sourceId: string;
  sourceKind: "assembly" | "step" | "part";
  onCreate(request: DrawingRequest): void;
  onClose(): void;
}) {
  const [form, setForm] = useState(initialNewDrawingForm);
  const assembly = props.sourceKind === "assembly";
  return (
    <Modal
      title={`New drawing of ${props.sourceName}`}
      width={460}
      onClose={props.onClose}
      footer={
        <>
          <button onClick={props.onClose}>Cancel</button>
          <button
            autoFocus
            className="font-semibold"
            disabled={!canCreate(form)}
            onClick={() => {
              props.onClose();
              props.onCreate(newDrawingRequest(form, props.sourceId, props.sourceKind));
            }}
          >
            Create drawing
          </button>
        </>
      }
    >
      <label>
        Sheet
        <select value={form.size} onChange={(e) => setForm({ ...form, size: e.target.value })}>
          <option value="">Automatic (A4 / A3)</option>
          {kSheetSizes.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
        <select value={form.orientation} onChange={(e) => setForm({ ...form, orientation: e.target.value as "landscape" | "portrait" })}>
          <option value="landscape">Landscape</option>
          <option value="portrait">Portrait</option>
        </select>
      </label>
      <label>
        Projection
        <select value={form.projection} onChange={(e) => setForm({ ...form, projection: e.target.value as "first-angle" | "third-angle" })}>
          <option value="first-angle">First angle (ISO)</option>
          <option value="third-angle">Third angle (ASME)</option>
        </select>
      </label>
      <label>
        Scale
        <input
          value={form.scale}
          placeholder="Automatic (largest that fits)"
          style={scaleTextInvalid(form.scale) ? { outline: "1px solid #dc2626" } : undefined}
          onChange={(e) => setForm({ ...form, scale: e.target.value })}
        />
      </label>
      <div>
        Views
        <div className="flex flex-wrap gap-1">
          {orientationChoices.map((o) => (
            <button
              key={o.value}
              aria-pressed={form.views.includes(o.value)}
              className={`rounded border px-2 ${form.views.includes(o.value) ? "border-blue-600 bg-blue-100" : "border-slate-300"}`}
              onClick={() => setForm(toggleView(form, o.value))}>
              {o.label}
            </button>
          ))}
        </div>
      </div>
      <label>
        <input type="checkbox" checked={form.autoDimension} onChange={(e) => setForm({ ...form, autoDimension: e.target.checked })} />
        {assembly ? "Auto dimension (overall sizes)" : "Auto dimension (overall sizes, holes, radii)"}
      </label>
      {assembly && (
        <>
          <label>
            <input type="checkbox" checked={form.bomTable} onChange={(e) => setForm({ ...form, bomTable: e.target.checked })} />
            Bill of materials table
          </label>
          <label>
            <input type="checkbox" checked={form.balloons} onChange={(e) => setForm({ ...form, balloons: e.target.checked })} />
            Item balloons on the isometric view
          </label>
        </>
      )}
    </Modal>
  );
}

export function DrawingExportDialog(props: { drawingName: string; onExport(format: ExportFormat): void; onClose(): void }) {
  return (
    <Modal title={`Export ${props.drawingName}`} width={480} onClose={props.onClose} footer={<button onClick={props.onClose}>Cancel</button>}>
      {kExportChoices.map((c, i) => (
        <button
          key={c.format}
          autoFocus={i === 0}
          className="flex flex-col items-start rounded border border-slate-300 p-2 text-left"
          onClick={() => {
            props.onClose();
            props.onExport(c.format);
          }}
        >
          <span className="font-semibold">{c.title}</span>
          <span>{c.text}</span>
        </button>
      ))}
    </Modal>
  );
}
