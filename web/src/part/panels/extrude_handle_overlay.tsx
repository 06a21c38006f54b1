// The open extrude editor's arrow over the viewport and its floating
// distance panel: dragging or typing changes the draft, which previews.
import { useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import { useUi } from "../../store/hooks";
import { dragValue, extrudeHandleGeometry, floatingPanelPosition, reportFrame, type Vec3 } from "../depth_handle";
import { currentExtrude, onExtrude } from "../extrude_channel";
import type { FeatureEditorSession } from "../editor_session";
import type { PartStateRecord } from "../part_state";
import { ExprField } from "./fields";
import { parameterContext, positive } from "../feature_editor";
import type { HandleViewport } from "./depth_handle_overlay";

const add = (a: Vec3, b: Vec3, s: number): Vec3 => [a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s];

export function ExtrudeHandleOverlay({ viewport, size }: { viewport: HandleViewport; size: [number, number] }) {
  const [session, setSession] = useState<FeatureEditorSession | null>(currentExtrude());
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const lastGood = useRef(10);
  const [drag, setDrag] = useState<{ start: number; x: number; y: number } | null>(null);
  // The panel is as wide as its controls; it is placed by its measured size.
  const box = useRef<HTMLDivElement>(null);
  const [boxSize, setBoxSize] = useState<[number, number]>([330, 32]);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measured: [number, number] = [el.offsetWidth, el.offsetHeight];
    if (measured[0] > 0 && (measured[0] !== boxSize[0] || measured[1] !== boxSize[1])) setBoxSize(measured);
  });
  useEffect(() => onExtrude(setSession), []);
  const part = useUi((s) => (session ? (s.parts[session.request.modelId] as PartStateRecord | undefined) : undefined));
  const display = useUi((s) => s.prefs.units);
  useEffect(() => session?.subscribe(redraw), [session]);
  if (!session || !part) return null;
  const d = session.draft;
  const sketchId = typeof d.sketch === "string" ? d.sketch : "";
  const frame = reportFrame(part.report, sketchId);
  if (!frame || d.through) return null;
  const sketch = (part.document.features ?? []).find((f) => f.id === sketchId) ?? null;
  const g = extrudeHandleGeometry(d, sketch, frame, part.document.parameters, lastGood.current);
  lastGood.current = g.distance;
  const tip = viewport.project(g.tip);
  const probe = viewport.project(add(g.tip, g.direction, 40 * viewport.pixelSize()));
  const len = tip && probe ? Math.hypot(probe[0] - tip[0], probe[1] - tip[1]) : 0;
  const shown = !!tip && !!probe && len >= 4;
  const dir: [number, number] = shown ? [(probe![0] - tip![0]) / len, (probe![1] - tip![1]) / len] : [1, 0];
  const head: [number, number] | null = shown ? [tip![0] + dir[0] * 58, tip![1] + dir[1] * 58] : null;
  const panel = floatingPanelPosition(head, dir, size, boxSize);
  const perMm = (): [number, number] => {
    const one = viewport.project(add(g.tip, g.direction, 1));
    return one && tip ? [one[0] - tip[0], one[1] - tip[1]] : [0, 0];
  };
  const symmetric = d.direction === "symmetric";
  return (
    <div className="pointer-events-none absolute inset-0">
      {shown && (
        <svg className="absolute inset-0 h-full w-full overflow-visible">
          <line x1={tip![0]} y1={tip![1]} x2={head![0]} y2={head![1]} stroke="white" strokeWidth={5} />
          <line
            x1={tip![0]}
            y1={tip![1]}
            x2={head![0]}
            y2={head![1]}
            stroke="#2f7bf5"
            strokeWidth={2.5}
            role="slider"
            aria-label="Extrude distance: drag to change"
            aria-valuenow={g.distance}
            className="pointer-events-auto cursor-grab"
            onPointerDown={(e) => {
              if (e.button !== 0) return;
              (e.currentTarget as Element).setPointerCapture(e.pointerId);
              setDrag({ start: g.distance, x: e.clientX, y: e.clientY });
            }}
            onPointerMove={(e) => {
              if (!drag) return;
              session.set("distance", dragValue({ start: drag.start, dx: e.clientX - drag.x, dy: e.clientY - drag.y, screenPerMm: perMm(), factor: g.factor, shift: e.shiftKey }));
            }}
            onPointerUp={() => setDrag(null)}
          />
          <circle cx={tip![0]} cy={tip![1]} r={4} fill="white" stroke="#2f7bf5" strokeWidth={1.5} />
        </svg>
      )}
      <div
        role="group"
        aria-label="Extrude on canvas"
        title="Enter applies · Esc cancels · Tab moves between the controls"
        ref={box}
        className="pointer-events-auto absolute flex items-center gap-1 whitespace-nowrap rounded border bg-white p-1 text-xs shadow"
        style={{ left: panel[0], top: panel[1], width: "max-content" }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !session.blocked && !session.committing) {
            e.preventDefault();
            void session.commit();
          } else if (e.key === "Escape") {
            e.preventDefault();
            void session.close();
          }
        }}
      >
        <span>Distance</span>
        <span className="flex w-24 flex-none">
          <ExprField compact autoFocus label="Extrude distance" value={d.distance} rule={positive("Distance")} paramMenu={false} env={{ params: parameterContext(part.document.parameters), display }} onChange={(v) => session.set("distance", v)} />
        </span>
        <span>{display}</span>
        <button disabled={symmetric} title={symmetric ? "Not for a symmetric extent" : "Flip direction"} aria-pressed={d.direction === "reverse"} onClick={() => session.set("direction", d.direction === "reverse" ? undefined : "reverse")}>
          Flip direction
        </button>
        <button title="Symmetric: half each way" aria-pressed={symmetric} onClick={() => session.set("direction", symmetric ? undefined : "symmetric")}>
          Symmetric
        </button>
      </div>
    </div>
  );
}
