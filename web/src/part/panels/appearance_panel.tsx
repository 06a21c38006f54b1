// The appearance panel: the material and the look of the part, of selected
// bodies or of selected faces, previewed live and committed as operations.
import { useEffect, useMemo, useState } from "react";
import { Check as CheckIcon, X } from "lucide-react";
import { useUi } from "../../store/hooks";
import {
  appearanceOperations, appearanceTarget, captureFileName, captureSilent, captureSize, customMaterialFromForm, finishPatch, groupMaterials, hasOwnAppearance, isCurrentMaterial,
  kFinishes, kResolutions, kSwatches, materialLabel, materialLook, materialOperations, parseColour, PendingAppearance, previewLooks, saveCustomMaterial, searchMaterials,
  swatchBackground, targetLabel, targetLook, type Appearance, type FaceLook, type Material, type SelectedEntity,
} from "../../store/materials";
import { useActivePart, usePartController } from "./part_context";
import type { RenderSettings } from "../render_mode";

export interface AppearanceViewport {
  setBodyAppearance(key: string, base: Appearance | null, faces: FaceLook[], colour: string | null): void;
}

export function AppearancePanel({ onClose, viewport }: { onClose(): void; viewport?: AppearanceViewport | null }) {
  const part = useActivePart();
  const controller = usePartController();
  const touch = useUi((s) => s.touchMode);
  const selection = useUi((s) => s.selection);
  const colours = useUi((s) => s.bodyColors);
  const custom = useUi((s) => s.prefs.customMaterials) as unknown as Material[];
  const setPrefs = useUi((s) => s.setPrefs);
  const summary = useUi((s) => s.models.find((m) => m.modelId === s.activeModelId));
  const [choice, setChoice] = useState<"auto" | "part" | "bodies">("auto");
  const [pendingView, setPendingView] = useState<Record<string, unknown>>({});
  const [query, setQuery] = useState("");
  const [form, setForm] = useState(false);

  const modelId = part?.modelId ?? "";
  const prefix = `${modelId}/`;
  const mine: SelectedEntity[] = selection
    .filter((e) => e.bodyId.startsWith(prefix))
    .map((e) => {
      const point = e.kind === "face" ? controller?.selectedFacePoints(modelId).find((p) => p.bodyId === e.bodyId && p.faceId === e.id)?.point : undefined;
      return { bodyId: e.bodyId.slice(prefix.length), kind: e.kind, id: e.id, point: point ?? null };
    });
  const target = appearanceTarget(mine, choice);
  const bodies = summary?.bodies ?? [];
  const localColours = Object.fromEntries(Object.entries(colours).filter(([k]) => k.startsWith(prefix)).map(([k, v]) => [k.slice(prefix.length), v]));
  const revision = part?.state?.report.revision ?? 0;
  const targetKey = `${JSON.stringify(target)}@${revision}`;
  const pending = useMemo(
    () =>
      new PendingAppearance((patch) => {
        setPendingView({});
        if (controller && modelId) void controller.apply(modelId, appearanceOperations(appearanceTarget(mine, choice), patch));
      }),
    // The commit reads the target at the time of the edit.
    [controller, modelId, targetKey],
  );
  useEffect(() => () => pending.cancel(), [pending]);
  useEffect(() => {
    pending.follow(targetKey);
    setPendingView({});
  }, [pending, targetKey]);

  if (!part || !part.state) {
    return (
      <section aria-label="Appearance" className="w-80 rounded border bg-white p-2 text-sm shadow">
        {summary?.kind === "imported"
          ? `${summary.name} is view-only: Edit as Part to set its material and appearance.`
          : "Activate a part to set its material and appearance. Assemblies use their parts' materials (component overrides: AI tools or the assembly document)."}
      </section>
    );
  }
  const doc = part.state.document;
  const look = { ...targetLook(target, bodies, localColours) };
  const shown: Appearance = { ...look, ...(pendingView as Appearance) };
  const edit = (changes: Record<string, unknown>, at: "debounced" | "now") => {
    const next = { ...pendingView, ...changes };
    setPendingView(next);
    for (const l of previewLooks(target, bodies, localColours, next)) viewport?.setBodyAppearance(`${prefix}${l.bodyId}`, l.base, l.faces, localColours[l.bodyId] ?? null);
    pending.edit(changes, at);
  };
  const hasSelectedBody = mine.length > 0;
  const hasSelectedFace = mine.some((e) => e.kind === "face");
  const firstBody = target.kind === "body" ? target.bodies[0] : target.kind === "faces" ? Object.keys(target.faces)[0] : part.state.report.bodies?.[0]?.bodyId;
  const reported = part.state.report.bodies?.find((b) => b.bodyId === firstBody)?.material;
  const styleMaterial = (doc.bodyStyles ?? []).find((s) => s.body === firstBody)?.material;
  const current = target.kind === "part" ? doc.material : (styleMaterial ?? doc.material);
  const materialLine = reported?.name ? `${reported.name} · ${reported.density} g/cm³` : materialLabel(current, custom);
  const results = searchMaterials(query, null, custom);
  const colourText = parseColour(shown.color) ?? "#c3ccd6";
  const apply = (ops: Record<string, unknown>[]) => controller && void controller.apply(modelId, ops);

  return (
    <section aria-label={`Appearance · ${part.name}`} style={{ width: touch ? 380 : 320 }} className="rounded border bg-white text-sm shadow">
      <header className="flex items-center border-b px-2 py-1">
        <h2 className="flex-1 font-semibold">{`Appearance · ${part.name}`}</h2>
        <button aria-label="Close" onClick={onClose}>
          <X className="h-4 w-4" />
        </button>
      </header>
      <div className="p-2">
        <div role="radiogroup" aria-label="Apply to" className="mb-2 flex items-center gap-1 text-xs">
          <button role="radio" aria-checked={target.kind === "part"} title="Every body of the part" onClick={() => setChoice("part")}>Part</button>
          <button role="radio" aria-checked={target.kind === "body"} disabled={!hasSelectedBody} title="The selected bodies" onClick={() => setChoice("bodies")}>Bodies</button>
          <button role="radio" aria-checked={target.kind === "faces"} disabled={!hasSelectedFace} title="The selected faces (appearance only)" onClick={() => setChoice("auto")}>Faces</button>
          <span className="ml-auto text-slate-500">{targetLabel(target, (id) => bodies.find((b) => b.bodyId === id)?.name)}</span>
        </div>
        <h3 className="text-xs font-semibold uppercase text-slate-500">Colour &amp; finish</h3>
        <div className="flex items-center gap-1">
          <input type="color" aria-label="Colour" value={colourText} onChange={(e) => edit({ color: e.target.value }, "debounced")} />
          <input
            aria-label="Colour hex"
            defaultValue={colourText}
            key={colourText}
            className="w-24 border px-1"
            onKeyDown={(e) => {
              const c = parseColour(e.currentTarget.value);
              if (e.key === "Enter" && c) edit({ color: c }, "now");
            }}
          />
        </div>
        <div className="my-1 flex flex-wrap gap-1">
          {kSwatches.map(([name, hex]) => (
            <button key={hex} title={name} aria-label={name} onClick={() => edit({ color: hex }, "now")} className={`h-5 w-5 rounded-full border ${colourText === hex ? "ring-2 ring-sky-500" : ""}`} style={{ background: hex }} />
          ))}
        </div>
        <div role="radiogroup" aria-label="Finish" className="mb-1 flex flex-wrap gap-1 text-xs">
          {kFinishes.map((f) => (
            <button key={f.id} role="radio" aria-checked={shown.finish === f.id} title={f.hint} className={`rounded border px-1 ${shown.finish === f.id ? "border-sky-600" : ""}`} onClick={() => edit(finishPatch(f.id), "now")}>
              {f.label}
            </button>
          ))}
        </div>
        {(
          [
            ["metalness", "Metalness", "0 = paint / plastic, 1 = bare metal", 0],
            ["roughness", "Roughness", "0 = mirror, 1 = fully diffuse", 0],
            ["clearcoat", "Clear coat", "Lacquer layer over the colour", 0],
            ["opacity", "Opacity", "Below 1 is see-through (glass, clear plastic)", 0.05],
          ] as const
        ).map(([key, label, hint, min]) => (
          <label key={key} className="block text-xs" title={hint}>
            {label}
            <span className="flex items-center gap-1">
              <input type="range" aria-label={label} min={min} max={1} step={0.01} value={Number(shown[key] ?? 0)} className="flex-1" onChange={(e) => edit({ [key]: Number(e.target.value) }, "debounced")} />
              <span className="w-10 text-right">{Number(shown[key] ?? 0).toFixed(2)}</span>
            </span>
          </label>
        ))}
        {hasOwnAppearance(target, doc as never, bodies) && (
          <button className="text-xs underline" title="Remove this appearance (the material’s look shows again)" onClick={() => (pending.cancel(), setPendingView({}), apply(appearanceOperations(target, null)))}>
            Reset
          </button>
        )}
        <p className="my-1 text-xs text-slate-500">Appearance is display only: geometry and mass never change. Render mode shows it with studio lighting.</p>
        <h3 className="mt-2 text-xs font-semibold uppercase text-slate-500">Material</h3>
        <div className="text-xs">{materialLine}</div>
        {target.kind === "faces" && <p className="text-xs text-slate-500">Materials apply to whole bodies; picking one here sets it on the selected faces' bodies.</p>}
        <input aria-label="Search materials" placeholder="Search materials (e.g. aluminium, nylon, delrin)" value={query} onChange={(e) => setQuery(e.target.value)} className="my-1 w-full border px-1" />
        <div className="max-h-48 overflow-auto">
          {results.length === 0 && <p className="text-xs">{`No material matches “${query}”.`}</p>}
          {groupMaterials(results).map((g) => (
            <div key={g.heading}>
              <div className="text-xs font-semibold text-slate-500">{g.heading}</div>
              {g.materials.map((m) => (
                <button key={m.id} className="flex w-full items-center gap-1 text-left text-xs hover:bg-slate-100" onClick={() => apply(materialOperations(target, m.category === "custom" ? (m as never) : m.id))}>
                  <span className="h-3 w-3 rounded-full border" style={{ background: swatchBackground(materialLook(m)) }} />
                  <span className="flex-1">{m.name}</span>
                  <span>{`${m.density} g/cm³`}</span>
                  {isCurrentMaterial(m, current) && <CheckIcon className="h-3 w-3" />}
                </button>
              ))}
            </div>
          ))}
        </div>
        <div className="mt-1 flex gap-1 text-xs">
          <button className="rounded border px-1" onClick={() => setForm((f) => !f)}>Custom…</button>
          {current !== undefined && current !== null && <button className="rounded border px-1" onClick={() => apply(materialOperations(target, null))}>Remove material</button>}
        </div>
        {form && (
          <CustomForm
            onCancel={() => setForm(false)}
            onSave={(m) => {
              setPrefs({ customMaterials: saveCustomMaterial(custom as never, m) as never });
              apply(materialOperations(target, m));
              setForm(false);
            }}
          />
        )}
      </div>
    </section>
  );
}

function CustomForm(props: { onCancel(): void; onSave(m: NonNullable<ReturnType<typeof customMaterialFromForm>>): void }) {
  const [name, setName] = useState("");
  const [density, setDensity] = useState("1.0");
  const [colour, setColour] = useState("#9aa1a8");
  const [metal, setMetal] = useState(false);
  const record = customMaterialFromForm(name, density, colour, metal);
  return (
    <div className="mt-1 rounded border p-1 text-xs">
      <input aria-label="Name" placeholder="Name (e.g. PU foam)" value={name} onChange={(e) => setName(e.target.value)} className="w-full border px-1" />
      <span className="flex items-center gap-1">
        <input aria-label="Density" value={density} onChange={(e) => setDensity(e.target.value)} className="w-16 border px-1" /> g/cm³
        <input type="color" aria-label="Default colour" value={colour} onChange={(e) => setColour(e.target.value)} />
        <label>
          <input type="checkbox" checked={metal} onChange={(e) => setMetal(e.target.checked)} /> Metal
        </label>
      </span>
      <button onClick={props.onCancel}>Cancel</button>
      <button disabled={!record} onClick={() => record && props.onSave(record)}>
        Save &amp; assign
      </button>
    </div>
  );
}

// ---- Render mode bar and capture dialog --------------------------------------


export function RenderBar(props: { settings: RenderSettings; onChange(patch: Partial<RenderSettings>): void; onCapture(): void; onExit(): void }) {
  const s = props.settings;
  const button = (label: string, active: boolean, run: () => void, title?: string) => (
    <button key={label} title={title} aria-pressed={active} className={`rounded px-1.5 ${active ? "bg-sky-600 text-white" : ""}`} onClick={run}>
      {label}
    </button>
  );
  return (
    <div role="toolbar" aria-label="Render" className="flex items-center gap-1 rounded border bg-white px-2 py-1 text-xs shadow">
      <span className="font-semibold">Render</span>
      {(["studio", "outdoor", "warehouse"] as const).map((e) => button(e[0]!.toUpperCase() + e.slice(1), s.environment === e, () => props.onChange({ environment: e })))}
      {button("Backdrop", s.background === "environment", () => props.onChange({ background: "environment" }))}
      {button("Gradient", s.background === "gradient", () => props.onChange({ background: "gradient" }))}
      {button("White", s.background === "white", () => props.onChange({ background: "white" }))}
      {button("Shadow", s.groundShadow, () => props.onChange({ groundShadow: !s.groundShadow }), "Soft shadow on the ground")}
      {button("Edges", s.edges, () => props.onChange({ edges: !s.edges }), "Show model edges")}
      {button("Capture", false, props.onCapture)}
      {button("Exit", false, props.onExit, "Back to modelling (Esc)")}
    </div>
  );
}

export function CaptureDialog(props: {
  modelName: string | null;
  viewportSize: [number, number];
  capture(size: [number, number], options: { transparent: boolean }): Promise<string>;
  save(name: string, dataUrl: string): Promise<unknown>;
  onClose(): void;
}) {
  const [resolution, setResolution] = useState<string>("viewport");
  const [custom, setCustom] = useState<[string, string]>(["1600", "1200"]);
  const [transparent, setTransparent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const size = captureSize(resolution, props.viewportSize, custom);
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      const dataUrl = await props.capture(size, { transparent });
      await props.save(captureFileName(props.modelName), dataUrl);
      props.onClose();
    } catch (e) {
      const message = e instanceof Error ? e.message : typeof e === "object" && e && "message" in e ? String((e as { message: unknown }).message) : String(e);
      if (!captureSilent(message)) setError(message);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div role="dialog" aria-modal="true" aria-label="Capture image" style={{ width: 420 }} className="rounded border bg-white p-2 text-sm shadow">
      <h2 className="font-semibold">Capture image</h2>
      <div role="radiogroup" aria-label="Resolution">
        {kResolutions.map((r) => (
          <label key={r.id} className="block">
            <input type="radio" checked={resolution === r.id} onChange={() => setResolution(r.id)} /> {r.label}
          </label>
        ))}
      </div>
      {resolution === "custom" && (
        <span className="flex gap-1">
          <input aria-label="Width" value={custom[0]} onChange={(e) => setCustom([e.target.value, custom[1]])} className="w-20 border" /> ×
          <input aria-label="Height" value={custom[1]} onChange={(e) => setCustom([custom[0], e.target.value])} className="w-20 border" /> px
        </span>
      )}
      <label className="block">
        <input type="checkbox" checked={transparent} onChange={(e) => setTransparent(e.target.checked)} /> Transparent background (PNG alpha; the ground shadow is kept)
      </label>
      <p className="text-xs text-slate-500">{`${size[0]} × ${size[1]} px, anti-aliased (supersampled), from the current camera.`}</p>
      {error && <p className="text-xs text-red-600">{error}</p>}
      <div className="flex justify-end gap-1">
        <button onClick={props.onClose}>Cancel</button>
        <button disabled={busy} onClick={() => void run()}>
          {busy ? "Rendering…" : "Save PNG"}
        </button>
      </div>
    </div>
  );
}
