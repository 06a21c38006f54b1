// The sketch panel in the left column: header, status, tools with their
// options, selection tools, relations, dimensions, plane and footer. All
// behaviour lives in the controller; this only shows its state.
import { useState, type ReactNode } from "react";
import { formatValue, parseValueText } from "../../expr/expressions";
import { statusText, type SketchController } from "./controller";
import { useEditorState } from "./SketchOverlay";
import { kRelationInfo, relationLabel } from "./relations";
import {
  basePlane,
  dimensionRow,
  kConstructionTooltip,
  kDimensionsHelp,
  kPlaneTip,
  kRelationsHelp,
  modifyTooltip,
  openSegmentsText,
  innerSegmentsText,
  panelRole,
  planeText,
  regionsText,
} from "./panel_texts";
import { kDrawingTools, kModifyTools, kPaletteLabels, kToolHelp, type ToolName } from "./tools";
import { CommandIcon } from "../../icons/command_icon";
import type { PlaneFrame } from "../geometry";

export interface SketchPanelProps {
  controller: SketchController;
  isNew: boolean;
  title: string;
  onCommit(): void;
  /** Leaving without saving; a changed sketch asks first (the question is in this panel). */
  onCancel(): void;
  /** The question's "Discard changes": leaves, the changes lost. */
  onDiscard?(): void;
  /** The frame of a base plane chosen in the panel. */
  frameOf(plane: Record<string, unknown>): PlaneFrame | null;
  /** The user's shortcut text of a command, for the buttons' tooltips; none without one. */
  shortcutOf?: (commandId: string) => string | null;
}

export const kLeaveQuestion = "Leave the sketch without saving?";
export const kLeaveDetail = "The changes made in this sketch are lost.";

const kStatusColour = { neutral: "text-slate-500", solving: "text-slate-500", over: "text-red-600", defined: "text-slate-900", under: "text-blue-700" } as const;
const kHintColour = { error: "text-red-600", warn: "text-amber-600", info: "text-slate-500" } as const;

function Section({ title, children, open = true }: { title: string; children: ReactNode; open?: boolean }) {
  return (
    <details open={open} className="border-t border-slate-200 px-3 py-2">
      <summary className="cursor-pointer text-xs font-semibold uppercase text-slate-500">{title}</summary>
      <div className="mt-2 space-y-2 text-sm">{children}</div>
    </details>
  );
}

function NumberField({ label, value, min, step, unit, onChange }: { label: string; value: number; min?: number; step?: number; unit?: string; onChange(v: number): boolean | void }) {
  const [text, setText] = useState(String(value));
  return (
    <label className="flex items-center justify-between gap-2">
      <span>{label}</span>
      <span className="flex items-center gap-1">
        <input
          type="number"
          className="w-20 border px-1"
          value={text}
          min={min}
          step={step}
          onChange={(e) => {
            setText(e.target.value);
            const v = Number(e.target.value);
            if (e.target.value.trim() !== "" && Number.isFinite(v) && (min === undefined || v >= min)) onChange(v);
          }}
        />
        {unit && <span className="text-xs text-slate-500">{unit}</span>}
      </span>
    </label>
  );
}

// Five columns where the panel is wide enough, fewer when it is narrower than
// five cells that hold the labels: a label never runs into its neighbour.
const kPaletteGrid = "grid grid-cols-[repeat(auto-fill,minmax(44px,1fr))] gap-0.5";

function PaletteButton({ tool, label, pressed, disabled, title, onClick }: { tool: ToolName | "construction"; label?: string; pressed: boolean; disabled?: boolean; title: string; onClick(): void }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      disabled={disabled}
      title={title}
      onClick={onClick}
      className={`flex min-w-0 flex-col items-center rounded px-0.5 py-1 text-center text-[10px] leading-tight [overflow-wrap:anywhere] disabled:opacity-40 ${pressed ? "bg-blue-100 ring-1 ring-blue-400" : "hover:bg-slate-100"}`}
    >
      <CommandIcon command={{ id: `sketch.tool.${tool}`, icon: `sketch-${tool}` }} className="h-5 w-5" />
      <span>{label ?? kPaletteLabels[tool as ToolName]}</span>
    </button>
  );
}

export function SketchPanel({ controller, isNew, title, onCommit, onCancel, onDiscard, frameOf, shortcutOf }: SketchPanelProps) {
  const keyTip = (commandId: string) => shortcutOf?.(commandId) || undefined;
  const s = useEditorState(controller);
  const status = statusText(s);
  const c = s.content;
  const tool = s.tool.tool;
  const empty = c.entities.length === 0 && c.constraints.length === 0 && c.dimensions.length === 0 && s.profiles.length === 0;
  const selectedEntities = c.entities.filter((e) => s.selection.includes(e.id));
  const offered = controller.relationsOffered();
  const v = s.selectionValues;
  const plane = (s.plane && typeof s.plane === "object" ? s.plane : {}) as Record<string, unknown>;
  const mirrorAxis = selectedEntities.find((e) => e.type === "line" && e.construction === true);
  const mirrorRest = selectedEntities.filter((e) => e !== mirrorAxis);
  const setBase = (base: "XY" | "XZ" | "YZ", offset?: number | string) => {
    const next = basePlane(base, s.plane, offset);
    controller.setPlane(next, frameOf(next));
  };
  // The panel shares the column with the history and the browser: it takes the
  // larger share (the browser keeps a few rows, the history a fifth) so that its
  // palette shows whole, and scrolls in itself rather than pushing them off the foot.
  return (
    <div role="dialog" aria-label={panelRole(isNew)} className="flex min-h-0 flex-[6_1_0%] flex-col overflow-y-auto text-sm">
      <div className="flex items-center gap-2 px-3 py-2">
        <span aria-hidden>✎</span>
        <h2 className="flex-1 truncate font-semibold">{title}</h2>
        <button type="button" title={keyTip("sketch.commit")} disabled={s.committing} onClick={onCommit}>
          {s.committing ? "…" : "Confirm sketch"}
        </button>
        <button type="button" onClick={onCancel}>
          Exit without saving
        </button>
      </div>
      {s.leaving && (
        <div role="alertdialog" aria-label={kLeaveQuestion} className="mx-3 mb-2 space-y-2 rounded border border-amber-300 bg-amber-50 p-2">
          <div className="font-medium">{kLeaveQuestion}</div>
          <div className="text-slate-600">{kLeaveDetail}</div>
          <div className="flex flex-wrap gap-2">
            <button type="button" disabled={s.committing} onClick={onCommit}>
              Confirm sketch
            </button>
            <button type="button" onClick={onDiscard}>
              Discard changes
            </button>
            <button type="button" autoFocus onClick={() => controller.keepEditing()}>
              Keep editing
            </button>
          </div>
        </div>
      )}
      <div role="status" aria-live="polite" className="space-y-1 px-3 pb-2">
        <div className={kStatusColour[status.tone]} data-testid="sketch-status">
          ● {status.text}
        </div>
        <div>{regionsText(s.regions)}</div>
        {s.report && !s.report.solved && s.report.message && <div className="text-red-600">{s.report.message}</div>}
        {openSegmentsText(s.openSegments) && <div>{openSegmentsText(s.openSegments)}</div>}
        {innerSegmentsText(s.innerSegments) && <div>{innerSegmentsText(s.innerSegments)}</div>}
        {s.profileError && <div>{s.profileError}</div>}
        {s.hint && <div className={kHintColour[s.hint.tone]}>{s.hint.text}</div>}
        {empty && s.notice && <div>{s.notice}</div>}
        {s.commitError && (
          <div role="alert" className="rounded border border-red-300 bg-red-50 p-2 text-red-700">
            {s.commitError}
          </div>
        )}
      </div>
      <Section title="Tools">
        <div className={kPaletteGrid} data-testid="sketch-tools">
          {kDrawingTools.map((t) => (
            <PaletteButton key={t.id} tool={t.id} pressed={tool === t.id} title={t.key ? `${t.label} (${t.key})` : t.label} onClick={() => controller.setTool(t.id)} />
          ))}
          <PaletteButton tool="construction" label="C/L" pressed={s.construction} title={`${kConstructionTooltip} (X)`} onClick={() => void controller.toggleConstruction()} />
        </div>
        <div className="text-xs font-semibold text-slate-500">Modify</div>
        <div className={kPaletteGrid}>
          {kModifyTools.map((t) => (
            <PaletteButton key={t.id} tool={t.id} disabled={!s.canEdit} pressed={tool === t.id} title={modifyTooltip(t.label, s.canEdit)} onClick={() => controller.setTool(t.id)} />
          ))}
        </div>
        <p className="text-xs text-slate-500">{kToolHelp[tool]}</p>
        <div className="flex flex-wrap gap-1">
          <button type="button" title={keyTip("sketch.undo")} disabled={s.past.length === 0} onClick={() => void controller.undo()}>
            Undo (sketch)
          </button>
          <button type="button" title={keyTip("sketch.redo")} disabled={s.future.length === 0} onClick={() => void controller.redo()}>
            Redo (sketch)
          </button>
          <button type="button" title="Delete" disabled={s.selection.length === 0} onClick={() => void controller.deleteSelection()}>
            Delete selection
          </button>
          <label>
            <input type="checkbox" checked={s.gridSnap} onChange={(e) => controller.setGridSnap(e.target.checked)} /> Snap to grid
          </label>
        </div>
        {tool === "text" && (
          <div className="space-y-1">
            <input aria-label="Text" className="w-full border px-1" value={s.opts.text.text} onChange={(e) => controller.setTextOptions({ text: e.target.value })} />
            <NumberField label="Height" unit="mm" min={0} step={0.5} value={s.opts.text.height} onChange={(x) => controller.setOption("height", x)} />
            <div className="flex gap-1">
              <button type="button" aria-pressed={s.opts.text.font === "sans"} onClick={() => controller.setTextOptions({ font: "sans" })}>
                Sans
              </button>
              <button type="button" aria-pressed={s.opts.text.font === "mono"} onClick={() => controller.setTextOptions({ font: "mono" })}>
                Mono
              </button>
              <button type="button" aria-pressed={s.opts.text.bold} onClick={() => controller.setTextOptions({ bold: !s.opts.text.bold })}>
                B
              </button>
              <button type="button" aria-pressed={s.opts.text.italic} onClick={() => controller.setTextOptions({ italic: !s.opts.text.italic })}>
                I
              </button>
            </div>
          </div>
        )}
        {tool === "fillet" && <NumberField label="Radius" unit="mm" min={0} step={0.5} value={s.opts.filletRadius} onChange={(x) => controller.setOption("filletRadius", x)} />}
        {tool === "chamfer" && <NumberField label="Distance" unit="mm" min={0} step={0.5} value={s.opts.chamferDistance} onChange={(x) => controller.setOption("chamferDistance", x)} />}
        {tool === "conic" && <NumberField label="Rho" min={0.05} step={0.05} value={s.opts.conicRho} onChange={(x) => controller.setOption("conicRho", x)} />}
        {tool === "offset" && (
          <div className="space-y-1">
            <NumberField label="Distance" unit="mm" min={0} step={0.5} value={s.opts.offsetDistance} onChange={(x) => controller.setOption("offsetDistance", x)} />
            <label>
              <input type="checkbox" checked={s.opts.offsetBoth} onChange={(e) => controller.setOffsetBoth(e.target.checked)} /> Both sides (arc caps)
            </label>
            {s.opts.offsetBoth && (
              <button type="button" disabled={selectedEntities.length === 0} onClick={() => void controller.selectionEdit("offset_both")}>
                Offset both sides
              </button>
            )}
          </div>
        )}
      </Section>
      {(tool === "select" || tool === "offset") && selectedEntities.length > 0 && s.canEdit && (
        <Section title={`Selection (${selectedEntities.length})`}>
          <button type="button" disabled={mirrorRest.length === 0} onClick={() => void controller.selectionEdit("mirror")}>
            {mirrorAxis ? ` Mirror about ${mirrorAxis.id}` : " Mirror about Y axis"}
          </button>
          {selectedEntities.some((e) => ["slot", "arc_slot", "text"].includes(e.type)) && (
            <button type="button" onClick={() => void controller.selectionEdit("explode")}>
               Explode
            </button>
          )}
          <NumberField label="Linear count" min={2} step={1} value={v.linearCount} onChange={(x) => Number.isInteger(x) && controller.setSelectionValues({ linearCount: x })} />
          <NumberField label="Spacing" unit="mm" value={v.spacing} onChange={(x) => controller.setSelectionValues({ spacing: x })} />
          <NumberField label="Direction" unit="°" min={-360} step={15} value={v.direction} onChange={(x) => controller.setSelectionValues({ direction: x })} />
          <button type="button" onClick={() => void controller.selectionEdit("linear_pattern")}>
             Pattern
          </button>
          <NumberField label="Circular count" min={2} step={1} value={v.circularCount} onChange={(x) => Number.isInteger(x) && controller.setSelectionValues({ circularCount: x })} />
          <button type="button" onClick={() => void controller.selectionEdit("circular_pattern")}>
             About origin
          </button>
          <NumberField label="Move dx" unit="mm" value={v.dx} onChange={(x) => controller.setSelectionValues({ dx: x })} />
          <NumberField label="Move dy" unit="mm" value={v.dy} onChange={(x) => controller.setSelectionValues({ dy: x })} />
          <NumberField label="Rotate" unit="°" value={v.rotate} onChange={(x) => controller.setSelectionValues({ rotate: x })} />
          <NumberField label="Scale" unit="×" min={0.01} step={0.1} value={v.scale} onChange={(x) => controller.setSelectionValues({ scale: x })} />
          <label>
            <input type="checkbox" checked={v.copy} onChange={(e) => controller.setSelectionValues({ copy: e.target.checked })} /> Copy
          </label>
          <div className="flex gap-1">
            <button type="button" onClick={() => void controller.selectionEdit("move")}>
               Move
            </button>
            <button type="button" onClick={() => void controller.selectionEdit("rotate")}>
               Rotate
            </button>
            <button type="button" onClick={() => void controller.selectionEdit("scale")}>
               Scale
            </button>
          </div>
        </Section>
      )}
      <Section title={`Relations (${c.constraints.length})`}>
        {tool === "select" && offered.length > 0 ? (
          <div className="flex flex-wrap gap-1">
            {offered.map((r) => (
              <button key={r.type} type="button" onClick={() => void controller.addRelation(r.type, r.refs)}>
                {kRelationInfo[r.type]?.glyph} {relationLabel(r.type)}
              </button>
            ))}
          </div>
        ) : (
          <p className="text-xs text-slate-500">{kRelationsHelp}</p>
        )}
        <ul className="space-y-1">
          {c.constraints.map((k) => (
            <li key={k.id} className="flex items-center gap-1">
              <button
                type="button"
                className="flex-1 text-left"
                aria-pressed={s.selection.includes(`k:${k.id}`)}
                onClick={(e) => controller.selectItem(`k:${k.id}`, e.shiftKey || e.metaKey)}
              >
                {kRelationInfo[k.type]?.glyph ?? "?"} {relationLabel(k.type)} {k.refs.join(", ")}
              </button>
              <button type="button" aria-label="Delete relation" title="Delete relation" onClick={() => void controller.deleteRelation(k.id)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      </Section>
      <Section title={`Dimensions (${c.dimensions.length})`}>
        {c.dimensions.length === 0 && <p className="text-xs text-slate-500">{kDimensionsHelp}</p>}
        <ul className="space-y-1">
          {c.dimensions.map((d) => {
            const row = dimensionRow(d, s);
            return (
              <li key={d.id} className="space-y-1">
                <div>{row.text}</div>
                {row.driven !== null ? (
                  <div className="text-slate-500">{row.driven}</div>
                ) : (
                  <ExpressionField value={formatValue(d.value ?? null)} unit={d.type === "angle" ? "deg" : "mm"} onCommit={(text) => void controller.setDimensionValue(d.id, parseValueText(text))} />
                )}
                <div className="flex gap-1">
                  <button type="button" onClick={() => void controller.setDriven(d.id, d.reference !== true)}>
                    {d.reference === true ? "Make driving" : "Make driven (reference)"}
                  </button>
                  <button type="button" onClick={() => void controller.deleteDimension(d.id)}>
                    Delete dimension
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      </Section>
      <Section title="Plane" open={isNew && empty}>
        {planeText(s.plane) ?? (
          <div className="space-y-1">
            <div className="flex gap-1">
              {(["XY", "XZ", "YZ"] as const).map((b) => (
                <button key={b} type="button" aria-pressed={plane.base === b} onClick={() => setBase(b)}>
                  {b === "XY" ? "Top (XY)" : b === "XZ" ? "Front (XZ)" : "Right (YZ)"}
                </button>
              ))}
            </div>
            <label className="flex items-center gap-2">
              Offset
              <input
                className="w-20 border px-1"
                placeholder="0"
                defaultValue={plane.offset === undefined ? "" : String(plane.offset)}
                onChange={(e) => {
                  const base = plane.base === "XZ" || plane.base === "YZ" ? plane.base : "XY";
                  setBase(base, e.target.value.trim() === "" ? "" : parseValueText(e.target.value));
                }}
              />
              <span className="text-xs text-slate-500">mm</span>
            </label>
          </div>
        )}
        <p className="text-xs text-slate-500">{kPlaneTip}</p>
      </Section>
      <div className="mt-auto flex items-center gap-2 border-t border-slate-200 px-3 py-2">
        <span className="flex-1 text-xs text-slate-500">Esc cancels the current tool</span>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" data-testid="sketch-ok" disabled={s.committing} onClick={onCommit}>
          OK
        </button>
      </div>
    </div>
  );
}

function ExpressionField({ value, unit, onCommit }: { value: string; unit: string; onCommit(text: string): void }) {
  const [text, setText] = useState(value);
  return (
    <label className="flex items-center gap-1">
      <input
        className="w-28 border px-1"
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          if (e.target.value.trim() !== "") onCommit(e.target.value);
        }}
      />
      <span className="text-xs text-slate-500">{unit}</span>
    </label>
  );
}
