// The drag handle over the viewport that changes an extrude's distance or a
// hole's depth: an arrow with its value, dragged with snapping and previewed,
// applied on release (asking first before replacing an expression).
import { useEffect, useRef, useState } from "react";
import { useUi } from "../../store/hooks";
import { formatLength, showInField } from "../../units/display_units";
import { dragTarget, dragValue, handleOperation, handleVisible, releaseAction, typedOperation, type HandleAxis, type PlanarFace, type Vec3 } from "../depth_handle";
import { useActivePart, usePartController } from "./part_context";

/** What the handle needs of the viewport. */
export interface HandleViewport {
  /** Viewport pixels of a world point, or null when it is off screen. */
  project(p: Vec3): [number, number] | null;
  /** Millimetres per pixel at the view's target. */
  pixelSize(): number;
  /** The planar face behind a selected face, or null for curved faces. */
  planarFace(bodyKey: string, faceId: number): PlanarFace | null;
  /** The planar faces of a model's bodies. */
  planarFaces(modelId: string): PlanarFace[];
}

const add = (a: Vec3, b: Vec3, s = 1): Vec3 => [a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s];

export function DepthHandleOverlay({ viewport, blocked }: { viewport: HandleViewport; blocked?: boolean }) {
  const part = useActivePart();
  const controller = usePartController();
  const selection = useUi((s) => s.selection);
  const selectedFeature = useUi((s) => s.selectedFeatureId);
  const editor = useUi((s) => s.featureEditor);
  const session = useUi((s) => s.sketchSession);
  const reference = useUi((s) => s.referenceEdit);
  const render = useUi((s) => s.renderMode);
  const prefs = useUi((s) => s.prefs);
  const [drag, setDrag] = useState<{ start: number; value: number; x: number; y: number } | null>(null);
  const [ask, setAsk] = useState<{ question: string; op: Record<string, unknown> } | null>(null);
  const [typing, setTyping] = useState<string | null>(null);
  const [, redraw] = useState(0);
  const lastKey = useRef("");

  const hidden = !part?.state || !!editor || !!session || !!reference || !!render || !!blocked || !controller;
  let axis: HandleAxis | null = null;
  if (!hidden) {
    const prefix = `${part!.modelId}/`;
    const one = selection.length === 1 && selection[0]!.kind === "face" && selection[0]!.bodyId.startsWith(prefix) ? selection[0]! : null;
    axis = dragTarget({
      document: part!.state!.document,
      report: part!.state!.report,
      selectedFace: one && typeof one.id === "number" ? viewport.planarFace(one.bodyId, one.id) : null,
      selectedFeatureId: selectedFeature,
      onlyBodiesSelected: selection.every((e) => e.kind === "body"),
      planarFaces: () => viewport.planarFaces(part!.modelId),
    });
  }
  const key = axis ? `${axis.featureId}:${axis.value}` : "";
  useEffect(() => {
    // Another target or value resets the handle.
    if (key !== lastKey.current) {
      lastKey.current = key;
      setDrag(null);
      setAsk(null);
      setTyping(null);
    }
  }, [key]);
  useEffect(() => {
    if (!drag || !part) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      setDrag(null);
      void controller?.endPreview(part.modelId);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [drag, controller, part]);
  if (!axis || !part || !controller) return null;

  const from = viewport.project(axis.point);
  const probe = viewport.project(add(axis.point, axis.direction, 40 * viewport.pixelSize()));
  const projected = from && probe ? Math.hypot(probe[0] - from[0], probe[1] - from[1]) : 0;
  if (!handleVisible(!!from, !!probe, projected)) return null;
  const dir: [number, number] = [(probe![0] - from![0]) / projected, (probe![1] - from![1]) / projected];
  const tip: [number, number] = [from![0] + dir[0] * 58, from![1] + dir[1] * 58];
  const perMm = (): [number, number] => {
    const one = viewport.project(add(axis!.point, axis!.direction, 1));
    return one ? [one[0] - from![0], one[1] - from![1]] : [0, 0];
  };
  const modelId = part.modelId;
  const shown = drag ? drag.value : axis.value;
  const finish = (value: number) => {
    const action = releaseAction(axis!, axis!.value, value);
    if (action.kind === "end-preview") void controller.endPreview(modelId);
    else if (action.kind === "ask") setAsk({ question: action.question, op: action.op });
    else void controller.apply(modelId, [action.op]);
  };
  return (
    <div className="pointer-events-none absolute inset-0">
      <svg className="absolute inset-0 h-full w-full overflow-visible">
        <line x1={from![0]} y1={from![1]} x2={tip[0]} y2={tip[1]} stroke="white" strokeWidth={5} />
        <line
          x1={from![0]}
          y1={from![1]}
          x2={tip[0]}
          y2={tip[1]}
          stroke="#2f7bf5"
          strokeWidth={2.5}
          className="pointer-events-auto cursor-grab"
          role="slider"
          aria-label={`${axis.label}: drag to change`}
          aria-valuenow={shown}
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            (e.currentTarget as Element).setPointerCapture(e.pointerId);
            setDrag({ start: axis!.value, value: axis!.value, x: e.clientX, y: e.clientY });
          }}
          onPointerMove={(e) => {
            if (!drag) return;
            const value = dragValue({ start: drag.start, dx: e.clientX - drag.x, dy: e.clientY - drag.y, screenPerMm: perMm(), factor: axis!.factor, shift: e.shiftKey });
            if (value !== drag.value) {
              setDrag({ ...drag, value });
              void controller.preview(modelId, [handleOperation(axis!, value)]);
            }
          }}
          onPointerUp={() => {
            if (!drag) return;
            const value = drag.value;
            setDrag(null);
            finish(value);
          }}
        />
        <circle cx={tip[0]} cy={tip[1]} r={4} fill="white" stroke="#2f7bf5" strokeWidth={1.5} />
      </svg>
      <div className="pointer-events-auto absolute rounded bg-white px-1 text-xs shadow" style={{ left: tip[0] + dir[0] * 12, top: tip[1] + dir[1] * 12 - 8 }}>
        {typing !== null ? (
          <input
            autoFocus
            aria-label={axis.label}
            value={typing}
            className="w-24 border px-1"
            onChange={(e) => setTyping(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") setTyping(null);
              if (e.key === "Enter") e.currentTarget.blur();
            }}
            onBlur={() => {
              const op = typing === null ? null : typedOperation(axis!, typing, prefs.units);
              setTyping(null);
              if (op) void controller.apply(modelId, [op]);
            }}
          />
        ) : (
          <button onClick={() => setTyping(axis!.complex && !drag ? String(axis!.expression) : showInField(shown, prefs.units))}>
            {`${axis.label} ${formatLength(shown, { unit: prefs.units, decimals: prefs.decimals })}`}
          </button>
        )}
      </div>
      {ask && (
        <div role="alertdialog" className="pointer-events-auto absolute rounded border bg-white p-2 text-sm shadow" style={{ left: tip[0], top: tip[1] + 24 }}>
          <p>{ask.question}</p>
          <button
            onClick={() => {
              setAsk(null);
              void controller.endPreview(modelId);
              redraw((n) => n + 1);
            }}
          >
            Keep expression
          </button>
          <button
            onClick={() => {
              const op = ask.op;
              setAsk(null);
              void controller.apply(modelId, [op]);
            }}
          >
            Replace
          </button>
        </div>
      )}
    </div>
  );
}
