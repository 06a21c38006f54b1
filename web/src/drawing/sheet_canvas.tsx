// The sheet canvas: one laid-out sheet as vector graphics on a desk. It sends
// nothing itself; every gesture ends in one report to the workspace.
import { memo, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import {
  cursorFor, fitCamera, fitKey, initialCamera, itemPath, keyOutcome, kColours, kLayerStyles, moveGesture, movedItems, pickAt,
  pickedRefItems, pickItems, pressGesture, releaseReport, samePick, screenToSheet, strokeWidth, wheelCamera,
  type Camera, type Gesture, type Pick,
} from "./canvas_math";
import type { CanvasReport } from "./controller";
import type { DrawingState, Pt, RenderedSheet, SheetItem } from "./state";
import { layoutTextWidth } from "./text_metrics";
import type { DrawingSelection, DrawingTool } from "./tools";

export interface SheetCanvasProps {
  modelId: string;
  state: DrawingState;
  sheet: RenderedSheet;
  selection: DrawingSelection | null;
  tool: DrawingTool;
  dark?: boolean;
  onReport(report: CanvasReport): void;
}

function ItemShape({ item, colour, zoom }: { item: SheetItem; colour: string | null; zoom: number }) {
  const ink = colour ?? kColours.ink;
  const style = kLayerStyles[item.layer];
  if (item.k === "text") {
    // Drawn at the width the layout gave it, so that runs placed one after
    // another keep their gaps in any face.
    const width = layoutTextWidth(item.text, item.h, item.bold ?? false);
    return (
      <text
        textLength={width > 0 ? width : undefined}
        lengthAdjust={width > 0 ? "spacingAndGlyphs" : undefined}
        transform={`translate(${item.p[0]} ${item.p[1]}) scale(1 -1) rotate(${-(item.rot ?? 0)})`}
        fontSize={item.h / 0.718}
        fontFamily="Helvetica, Arial, sans-serif"
        fontWeight={item.bold ? 700 : 400}
        textAnchor={item.anchor}
        style={{ whiteSpace: "pre" }}
        xmlSpace="preserve"
        fill={ink}
      >
        {item.text}
      </text>
    );
  }
  if (item.k === "fill") return <path d={itemPath(item) ?? ""} fill={ink} stroke="none" />;
  const common = { fill: "none", stroke: ink, strokeWidth: strokeWidth(item.layer, zoom), strokeDasharray: style.dash ?? undefined };
  if (item.k === "circle") return <circle cx={item.c[0]} cy={item.c[1]} r={item.r} {...common} />;
  return <path d={itemPath(item) ?? ""} strokeLinecap="round" strokeLinejoin="round" {...common} />;
}

const Items = memo(function Items({ items, colour, zoom }: { items: SheetItem[]; colour: string | null; zoom: number }) {
  return (
    <>
      {items.map((item, i) => (
        <ItemShape key={i} item={item} colour={colour} zoom={zoom} />
      ))}
    </>
  );
});

const editingTarget = (t: EventTarget | null) => {
  const el = t as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName) || el.isContentEditable === true;
};

export function SheetCanvas(props: SheetCanvasProps) {
  const { sheet, tool, selection } = props;
  const host = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ w: 800, h: 600 });
  const [camera, setCamera] = useState<Camera>(() => initialCamera(600));
  const [gesture, setGesture] = useState<Gesture>({ kind: "none" });
  const [hover, setHover] = useState<Pick | null>(null);
  const fitted = useRef<string | null>(null);
  const latest = useRef({ props, camera, size });
  latest.current = { props, camera, size };

  const fit = () => {
    const { w, h } = latest.current.size;
    setCamera(fitCamera(w, h, latest.current.props.sheet.width, latest.current.props.sheet.height));
  };

  useEffect(() => {
    const el = host.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const r = el.getBoundingClientRect();
      setSize({ w: r.width, h: r.height });
      const key = fitKey(latest.current.props.modelId, latest.current.props.sheet);
      if (fitted.current !== key) {
        fitted.current = key;
        setCamera(fitCamera(r.width, r.height, latest.current.props.sheet.width, latest.current.props.sheet.height));
      }
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const key = fitKey(props.modelId, sheet);
  useEffect(() => {
    if (fitted.current === key) return;
    const r = host.current?.getBoundingClientRect();
    if (!r || r.width === 0) return;
    fitted.current = key;
    setCamera(fitCamera(r.width, r.height, sheet.width, sheet.height));
  }, [key, sheet.width, sheet.height]);

  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = el.getBoundingClientRect();
      setCamera((c) => wheelCamera(c, { dx: e.deltaX, dy: e.deltaY, ctrl: e.ctrlKey, pixels: e.deltaMode === 0, sx: e.clientX - r.left, sy: e.clientY - r.top }));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const p = latest.current.props;
      const outcome = keyOutcome(
        { key: e.key, meta: e.metaKey, ctrl: e.ctrlKey, alt: e.altKey, editing: editingTarget(e.target) || editingTarget(document.activeElement) },
        p.tool,
        p.selection,
      );
      if (!outcome) return;
      if (outcome.kind === "fit") return fit();
      if (outcome.preventDefault) e.preventDefault();
      p.onReport(outcome.report);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const local = (e: ReactPointerEvent): Pt => {
    const r = host.current!.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  };

  const onPointerDown = (e: ReactPointerEvent) => {
    const screen = local(e);
    const g = pressGesture(e.button, screen, camera, tool, pickAt(sheet, screenToSheet(camera, ...screen), camera.z));
    if (!g) return;
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    setGesture(g);
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const screen = local(e);
    if (gesture.kind === "none") {
      const next = pickAt(sheet, screenToSheet(camera, ...screen), camera.z);
      if (!samePick(next, hover)) setHover(next);
      return;
    }
    const moved = moveGesture(gesture, screen, camera);
    setGesture(moved.gesture);
    if (moved.camera !== camera) setCamera(moved.camera);
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    if (e.button === 2 || gesture.kind === "none") return;
    const screen = local(e);
    const point = screenToSheet(camera, ...screen);
    const report = releaseReport(gesture, { state: props.state, sheet, tool, pick: pickAt(sheet, point, camera.z), point });
    setGesture({ kind: "none" });
    if (report) props.onReport(report);
  };

  const dragging = gesture.kind === "drag" && gesture.active ? gesture : null;
  const moving = useMemo(() => (dragging ? new Set(movedItems(sheet.items, dragging.target)) : null), [dragging?.target, sheet.items]);
  const resting = useMemo(() => (moving ? sheet.items.filter((i) => !moving.has(i)) : sheet.items), [moving, sheet.items]);
  const frameOf = (id: string) => sheet.views.find((v) => v.id === id);
  const grownFrame = (id: string, style: { fill: string; fillOpacity: number; strokeWidth: number; dash: string; strokeOpacity?: number }) => {
    const f = frameOf(id);
    if (!f) return null;
    return (
      <rect
        x={f.min[0] - 3}
        y={f.min[1] - 3}
        width={f.max[0] - f.min[0] + 6}
        height={f.max[1] - f.min[1] + 6}
        fill={style.fill}
        fillOpacity={style.fillOpacity}
        stroke={style.fill}
        strokeOpacity={style.strokeOpacity ?? 1}
        strokeWidth={style.strokeWidth / camera.z}
        strokeDasharray={style.dash.split(" ").map((n) => Number(n) / camera.z).join(" ")}
      />
    );
  };
  const showHover = !dragging && hover && !samePick(hover, selection);

  return (
    <div
      ref={host}
      data-testid="drawing-canvas"
      aria-label="Drawing sheet"
      className="absolute inset-0 overflow-hidden"
      style={{ background: props.dark ? kColours.deskDark : kColours.desk, touchAction: "none", userSelect: "none", cursor: cursorFor(gesture, tool, hover) }}
      onContextMenu={(e) => e.preventDefault()}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerLeave={() => setHover(null)}
      onDoubleClick={fit}
    >
      <svg width={size.w} height={size.h}>
        <defs>
          <filter id="sheet-shadow" x="-5%" y="-5%" width="110%" height="110%">
            <feDropShadow dx="0" dy="1.5" stdDeviation="3" floodOpacity="0.18" />
          </filter>
        </defs>
        <g transform={`translate(${camera.x} ${camera.y}) scale(${camera.z} ${-camera.z})`}>
          <rect x={0} y={0} width={sheet.width} height={sheet.height} fill={kColours.paper} filter="url(#sheet-shadow)" />
          <Items items={resting} colour={null} zoom={camera.z} />
          {tool.kind === "select" && hover?.kind === "view" && grownFrame(hover.id, { fill: kColours.hover, fillOpacity: 0.04, strokeOpacity: 0.5, strokeWidth: 1, dash: "4 3" })}
          {selection?.kind === "view" && grownFrame(selection.id, { fill: kColours.selection, fillOpacity: 0.05, strokeWidth: 1.5, dash: "5 3" })}
          {showHover && <Items items={pickItems(sheet.items, hover)} colour={kColours.hover} zoom={camera.z * 0.5} />}
          {!dragging && <Items items={pickItems(sheet.items, selection)} colour={kColours.selection} zoom={camera.z * 0.45} />}
          <Items items={pickedRefItems(sheet.items, tool)} colour={kColours.picked} zoom={camera.z * 0.4} />
          {dragging && moving && (
            <g transform={`translate(${dragging.delta[0]} ${dragging.delta[1]})`} opacity={0.85}>
              <Items items={[...moving]} colour={kColours.selection} zoom={camera.z} />
            </g>
          )}
        </g>
      </svg>
    </div>
  );
}
