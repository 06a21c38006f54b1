// The sketch overlay over the viewport: the display list as SVG, then the
// relation glyphs and dimension labels as buttons, and the inline dimension
// editor in place of the label being edited.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent, type PointerEvent } from "react";
import { formatValue } from "../../expr/expressions";
import { modelToPlane } from "../geometry";
import type { EditorState, SketchController } from "./controller";
import { buildOverlay, type OverlayItem, type Theme } from "./overlay";
import { toolPreview } from "./preview";
import { overlayView, sketchInterceptor, type SketchViewportPort } from "./viewport_port";

export function useEditorState(controller: SketchController): EditorState {
  const state = () => controller.getState();
  // The same state for a render outside the window (the panel's tests render it to markup).
  return useSyncExternalStore((l) => controller.subscribe(l), state, state);
}

const path = (points: Array<[number, number]>, closed = false) =>
  points.map((p, i) => `${i === 0 ? "M" : "L"}${p[0].toFixed(1)} ${p[1].toFixed(1)}`).join(" ") + (closed ? " Z" : "");

function Item({ item }: { item: OverlayItem }) {
  switch (item.kind) {
    case "polyline":
      return <path d={path(item.points, item.closed)} fill="none" stroke={item.color} strokeWidth={item.width} strokeDasharray={item.dash} opacity={item.opacity} />;
    case "fill":
      return <path d={item.loops.map((l) => path(l, true)).join(" ")} fill={item.color} fillRule="evenodd" stroke="none" />;
    case "circle":
      return <circle cx={item.at[0]} cy={item.at[1]} r={item.r} fill={item.fill ?? "none"} stroke={item.stroke} strokeWidth={item.width} />;
    case "polygon":
      return <path d={path(item.points, true)} fill={item.fill ?? "none"} stroke={item.stroke} strokeWidth={item.width} />;
    case "text":
      return (
        <g>
          <rect x={item.at[0] - 7} y={item.at[1] - 7} width={14} height={14} rx={4} fill={item.color} />
          <text x={item.at[0]} y={item.at[1] + 3.5} textAnchor="middle" fontSize={10} fill="#fff">
            {item.text}
          </text>
        </g>
      );
  }
}

export interface SketchOverlayProps {
  controller: SketchController;
  port: SketchViewportPort;
  theme: Theme;
  touchMode: boolean;
}

export function SketchOverlay({ controller, port, theme, touchMode }: SketchOverlayProps) {
  const state = useEditorState(controller);
  const [camera, setCamera] = useState(0);
  const touch = useRef(touchMode);
  touch.current = touchMode;
  useEffect(() => port.on("camerachange", () => setCamera((n) => n + 1)), [port]);
  useEffect(() => {
    port.setPointerInterceptor(sketchInterceptor(controller, port, () => touch.current));
    return () => port.setPointerInterceptor(null);
  }, [controller, port]);
  const frame = state.frame;
  const drawn = useMemo(() => {
    if (!frame) return null;
    const view = overlayView(port, frame, theme, theme === "dark" ? "#4c9dff" : "#0a66d8", theme === "dark" ? "#9aa3ae" : "#6b7280");
    const preview = toolPreview(state.tool, state.cursor, state.content, { text: state.opts.text });
    return buildOverlay({ state, preview }, view);
    // camera changes redraw through `camera`
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state, frame, port, theme, camera]);
  if (!frame || !drawn) return null;
  const { width, height } = port.canvasSize();
  const labelAt = (id: string) => drawn.labels.find((l) => l.dimensionId === id)?.at;
  const editing = state.editingDim ? state.content.dimensions.find((d) => d.id === state.editingDim) : undefined;
  const editAt = editing ? (labelAt(editing.id) ?? editorPosition(controller, port, editing.id)) : null;
  return (
    <div className="pointer-events-none absolute inset-0" data-testid="sketch-overlay">
      <svg width={width} height={height} className="absolute inset-0">
        {drawn.items.map((item, i) => (
          <Item key={i} item={item} />
        ))}
      </svg>
      {drawn.glyphs.map((g, i) => (
        <button
          key={`${g.constraintId}-${i}`}
          type="button"
          title={g.tooltip}
          className="pointer-events-auto absolute rounded px-1 text-[10px] leading-4"
          style={{ left: g.at[0], top: g.at[1], background: g.selected ? kSelect[theme] : "transparent", color: kUnder[theme] }}
          onPointerDown={(e) => {
            e.stopPropagation();
            controller.selectItem(`k:${g.constraintId}`, e.shiftKey || e.metaKey || e.ctrlKey);
          }}
        >
          {g.text}
        </button>
      ))}
      {drawn.labels.map((l) => (
        <DimensionLabelButton key={l.dimensionId} controller={controller} port={port} label={l} theme={theme} />
      ))}
      {editing && editAt && <InlineDimensionEditor controller={controller} id={editing.id} prefix={editing.type === "diameter" ? "Ø" : editing.type === "radius" ? "R" : ""} initial={formatValue(editing.value ?? null)} at={editAt} />}
    </div>
  );
}

const kSelect = { light: "#ea580c", dark: "#fb923c" } as const;
const kUnder = { light: "#1d5fe0", dark: "#6aa5ff" } as const;

function editorPosition(controller: SketchController, port: SketchViewportPort, id: string): [number, number] | null {
  const s = controller.getState();
  const d = s.content.dimensions.find((x) => x.id === id);
  if (!d || !s.frame || !Array.isArray(d.label)) return null;
  const view = overlayView(port, s.frame, "light", "", "");
  return view.project([Number(d.label[0]), Number(d.label[1])]);
}

function DimensionLabelButton({ controller, port, label, theme }: { controller: SketchController; port: SketchViewportPort; label: { dimensionId: string; text: string; prefix: string; at: [number, number]; selected: boolean; driven: boolean }; theme: Theme }) {
  const press = useRef<{ x: number; y: number; moved: boolean } | null>(null);
  const onDown = (e: PointerEvent<HTMLButtonElement>) => {
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    press.current = { x: e.clientX, y: e.clientY, moved: false };
  };
  const onMove = (e: PointerEvent<HTMLButtonElement>) => {
    const p = press.current;
    const frame = controller.getState().frame;
    if (!p || !frame) return;
    if (!p.moved && Math.hypot(e.clientX - p.x, e.clientY - p.y) < 4) return;
    p.moved = true;
    const box = e.currentTarget.parentElement?.getBoundingClientRect();
    const hit = port.rayPlane(e.clientX - (box?.left ?? 0), e.clientY - (box?.top ?? 0), frame.origin, frame.normal);
    if (hit) controller.moveLabel(label.dimensionId, modelToPlane(frame, hit));
  };
  const onUp = (e: PointerEvent<HTMLButtonElement>) => {
    const p = press.current;
    press.current = null;
    if (!p || p.moved) return;
    const item = `d:${label.dimensionId}`;
    if (label.selected || e.pointerType === "touch" || e.detail >= 2) controller.openDimensionEditor(label.dimensionId);
    else controller.selectItem(item, e.shiftKey || e.metaKey || e.ctrlKey);
  };
  return (
    <button
      type="button"
      className="pointer-events-auto absolute -translate-x-1/2 -translate-y-1/2 rounded bg-white/80 px-1 text-xs dark:bg-slate-900/80"
      style={{ left: label.at[0], top: label.at[1], color: label.selected ? kSelect[theme] : label.driven ? "#6b7280" : kUnder[theme] }}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onDoubleClick={() => controller.openDimensionEditor(label.dimensionId)}
    >
      {label.prefix}
      {label.text}
    </button>
  );
}

function InlineDimensionEditor({ controller, id, prefix, initial, at }: { controller: SketchController; id: string; prefix: string; initial: string; at: [number, number] }) {
  const [text, setText] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const apply = async () => setError(await controller.applyDimensionText(id, text));
  const onKey = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Enter") void apply();
    else if (e.key === "Escape") controller.openDimensionEditor(null);
  };
  return (
    <div className="pointer-events-auto absolute -translate-x-1/2 -translate-y-1/2 rounded border border-slate-300 bg-white p-1 text-xs shadow dark:bg-slate-900" style={{ left: at[0], top: at[1] }} onKeyDown={onKey} onPointerDown={(e) => e.stopPropagation()}>
      <div className="flex items-center gap-1">
        {prefix && <span>{prefix}</span>}
        <input ref={input} aria-label="Dimension value" className="w-24 border px-1" value={text} onChange={(e) => setText(e.target.value)} />
        <button type="button" onClick={() => void apply()}>
          OK
        </button>
      </div>
      <div className="text-slate-500">number or expression, e.g. width/2</div>
      {error && <div className="text-red-600">{error}</div>}
    </div>
  );
}
