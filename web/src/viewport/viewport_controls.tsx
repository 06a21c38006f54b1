// The controls laid over the 3-D view: view cube, selection-filter bar,
// context menu, start screen, drop and progress overlays and the notice of
// an imported model. Their rules live in controls.ts.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import * as THREE from "three";
import {
  contextMenu,
  cubeCell,
  cubeCellLabel,
  cubeDragThreshold,
  filterAfterKey,
  folderOf,
  kCubeFrames,
  kCubeOrbitDegPerPixel,
  kCubeTurns,
  progressLines,
  recentShown,
  startSubline,
  type CubeFace,
  type MenuContext,
  type Progress,
  type RecentFile,
  type ToolbarCommand,
  type ToolbarItem,
  toolbarTitle,
} from "./controls";
import { kSelectionFilters, type SelectionFilter } from "./selection";
import type { ViewerEngine } from "./viewer_engine";
import { menuContext, runMenuAction, type MenuEngine, type MenuEvent, type MenuHooks } from "./context_menu_actions";
import type { UiStore } from "../store/ui_store";

const kShades: Record<CubeFace, string> = {
  front: "transparent",
  back: "transparent",
  top: "rgb(255 255 255 / 0.1)",
  right: "rgb(0 0 0 / 0.07)",
  left: "rgb(0 0 0 / 0.07)",
  bottom: "rgb(0 0 0 / 0.12)",
};

/** A face placed in world axes: its right along u, its up along v, its outward normal n, 32 px out. */
function faceMatrix(face: CubeFace): string {
  const { n, u, v } = kCubeFrames[face];
  return `matrix3d(${[...u, 0, -v[0], -v[1], -v[2], 0, ...n, 0, 32 * n[0], 32 * n[1], 32 * n[2], 1].join(",")})`;
}

export function ViewCube({ engine }: { engine: ViewerEngine }) {
  const [matrix, setMatrix] = useState("");
  const drag = useRef<{ x: number; y: number; moved: boolean; threshold: number } | null>(null);
  const swallow = useRef(false);
  useEffect(() => {
    const update = () => {
      // World to screen: the camera's right, its up turned downwards (screen y grows down) and its back.
      const e = new THREE.Matrix4().makeRotationFromQuaternion(new THREE.Quaternion(...engine.getCameraState().quaternion)).elements;
      const right = [e[0]!, e[1]!, e[2]!];
      const up = [e[4]!, e[5]!, e[6]!];
      const back = [e[8]!, e[9]!, e[10]!];
      const m = [0, 1, 2].flatMap((j) => [right[j]!, -up[j]!, back[j]!, 0]);
      setMatrix(`matrix3d(${[...m, 0, 0, 0, 1].join(",")})`);
    };
    update();
    return engine.on("camerachange", update);
  }, [engine]);
  const down = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    drag.current = { x: e.clientX, y: e.clientY, moved: false, threshold: cubeDragThreshold(e.pointerType) };
  };
  const move = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    const dy = e.clientY - d.y;
    if (!d.moved && Math.hypot(dx, dy) <= d.threshold) return;
    d.moved = true;
    engine.turnView(-dx * kCubeOrbitDegPerPixel, -dy * kCubeOrbitDegPerPixel, 0, false);
    d.x = e.clientX;
    d.y = e.clientY;
  };
  const up = () => {
    swallow.current = !!drag.current?.moved;
    drag.current = null;
  };
  const pickCell = (face: CubeFace, c: number, r: number) => {
    if (swallow.current) {
      swallow.current = false;
      return;
    }
    const cell = cubeCell(face, c, r);
    if ("view" in cell) engine.setView(cell.view, { fit: true });
    else engine.setViewDirection(cell.direction, { fit: true });
  };
  const widths = ["20%", "60%", "20%"];
  return (
    <div className="absolute right-2 top-2 select-none" style={{ width: 134, height: 134 }} onPointerDown={down} onPointerMove={move} onPointerUp={up}>
      <div className="absolute left-[35px] top-[35px] h-16 w-16" style={{ transformStyle: "preserve-3d", transform: matrix, perspective: "none" }}>
        {(Object.keys(kCubeFrames) as CubeFace[]).map((face) => (
          <div key={face} className="absolute inset-0 grid border border-slate-400 bg-slate-100 text-[10px]" style={{ transform: faceMatrix(face), gridTemplateColumns: widths.join(" "), gridTemplateRows: widths.join(" "), backfaceVisibility: "hidden", boxShadow: `inset 0 0 0 64px ${kShades[face]}` }}>
            {[0, 1, 2].flatMap((r) =>
              [0, 1, 2].map((c) => (
                <button key={`${r}${c}`} type="button" aria-label={cubeCellLabel(face, c, r)} onClick={() => pickCell(face, c, r)} className="hover:bg-blue-200/60">
                  {r === 1 && c === 1 ? kCubeFrames[face].label : ""}
                </button>
              )),
            )}
          </div>
        ))}
      </div>
      {kCubeTurns.map((t, i) => (
        <button key={t.label} type="button" aria-label={t.label} title={t.label} className="absolute text-xs" style={[{ left: 60, top: 0 }, { left: 60, bottom: 0 }, { left: 0, top: 60 }, { right: 0, top: 60 }][i]} onClick={() => engine.turnView(t.yaw, t.pitch, 0)}>
          {["▲", "▼", "◀", "▶"][i]}
        </button>
      ))}
      <button type="button" aria-label={engine.hasHomeView() ? "Home" : "Home (isometric)"} className="absolute left-0 top-0 text-xs" onClick={() => engine.goHome()}>
        ⌂
      </button>
      <button type="button" aria-label="Roll 90° counter-clockwise" className="absolute bottom-0 left-0 text-xs" onClick={() => engine.turnView(0, 0, 90)}>
        ↺
      </button>
      <button type="button" aria-label="Roll 90° clockwise" className="absolute bottom-0 right-0 text-xs" onClick={() => engine.turnView(0, 0, -90)}>
        ↻
      </button>
    </div>
  );
}

export function SelectionFilterBar({ value, onChange, focusSignal }: { value: SelectionFilter; onChange: (f: SelectionFilter) => void; focusSignal?: number }) {
  const [ring, setRing] = useState(false);
  useEffect(() => {
    if (!focusSignal) return;
    setRing(true);
    const t = setTimeout(() => setRing(false), 900);
    return () => clearTimeout(t);
  }, [focusSignal]);
  return (
    <div
      role="radiogroup"
      aria-label="Selection filter"
      className={`absolute bottom-2 left-1/2 flex -translate-x-1/2 items-center gap-1 rounded bg-white/90 px-2 py-1 text-xs shadow ${ring ? "ring-2 ring-blue-500" : ""}`}
      onKeyDown={(e) => {
        const next = filterAfterKey(value, e.key);
        if (next) {
          e.preventDefault();
          onChange(next);
        }
      }}
    >
      <span className="text-slate-500">Select</span>
      {kSelectionFilters.map((f) => (
        <button key={f.id} type="button" role="radio" aria-checked={value === f.id} title={f.hint} tabIndex={value === f.id ? 0 : -1} className={value === f.id ? "font-semibold text-blue-600" : ""} onClick={() => onChange(f.id)}>
          {f.label}
        </button>
      ))}
    </div>
  );
}

export function ContextMenu({ x, y, context, run, close }: { x: number; y: number; context: MenuContext; run: (id: string) => void; close: () => void }) {
  return (
    <div role="menu" className="fixed z-50 min-w-48 rounded bg-white py-1 text-sm shadow-lg" style={{ left: x, top: y }} onMouseLeave={close}>
      {contextMenu(context).map((e, i) =>
        e.type === "heading" ? (
          <div key={i} className="px-3 py-1 text-xs font-semibold text-slate-500">
            {e.label}
          </div>
        ) : e.type === "separator" ? (
          <hr key={i} className="my-1" />
        ) : (
          <button
            key={i}
            type="button"
            role={e.checked === undefined ? "menuitem" : "menuitemcheckbox"}
            aria-checked={e.checked}
            disabled={e.disabled}
            className="block w-full px-3 py-1 text-left hover:bg-slate-100 disabled:opacity-50"
            onClick={() => {
              run(e.id);
              close();
            }}
          >
            {e.label}
          </button>
        ),
      )}
    </div>
  );
}

export interface StartScreenProps {
  appName: string;
  recent: RecentFile[];
  disabled: boolean;
  open: () => void;
  openRecent: (path: string) => void;
  removeRecent: (path: string) => void;
  newPart?: () => void;
  samples?: Array<{ path: string; name: string; description: string }>;
  openSample?: (path: string) => void;
  touchMode?: boolean;
  relativeTime?: (ms: number) => string;
  mod?: string;
}

export function StartScreen(p: StartScreenProps) {
  const shown = recentShown(p.recent);
  const when = p.relativeTime ?? ((ms: number) => new Date(ms).toLocaleString());
  const mod = p.mod ?? "Ctrl";
  return (
    <div className="absolute inset-0 flex items-center justify-center bg-slate-900/30">
      <div className="w-[480px] rounded-lg bg-white p-6 shadow-xl">
        <h1 className="text-lg font-semibold">Welcome to {p.appName}</h1>
        <p className="text-sm text-slate-600">{startSubline(!!p.newPart)}</p>
        <div className="mt-4 flex gap-2">
          {p.newPart && (
            <button type="button" autoFocus className="rounded bg-blue-600 px-3 py-1 text-white" disabled={p.disabled} onClick={p.newPart}>
              New Part
            </button>
          )}
          <button type="button" autoFocus={!p.newPart} className={p.newPart ? "rounded border px-3 py-1" : "rounded bg-blue-600 px-3 py-1 text-white"} disabled={p.disabled} onClick={p.open}>
            Open STEP file…
          </button>
        </div>
        <p className="mt-2 text-xs text-slate-500">
          or drop a <em>.step</em> / <em>.stp</em> file anywhere
        </p>
        {p.samples && p.samples.length > 0 && p.openSample && (
          <div className="mt-4">
            <h2 className="text-sm font-semibold">Open sample</h2>
            {p.samples.map((s) => (
              <button key={s.path} type="button" title={s.description} className="block text-left text-sm" onClick={() => p.openSample!(s.path)}>
                {s.name} <span className="text-slate-500">{s.description}</span>
              </button>
            ))}
          </div>
        )}
        <div className="mt-4">
          <h2 className="text-sm font-semibold">Recent files</h2>
          {shown.length === 0 ? (
            <p className="text-sm text-slate-500">Files you open will appear here.</p>
          ) : (
            <ul>
              {shown.map((f) => (
                <li key={f.path} className="group flex items-center gap-2 text-sm" title={f.path}>
                  <button type="button" className="flex-1 text-left" onClick={() => p.openRecent(f.path)}>
                    {f.name} <span className="text-slate-500">{folderOf(f.path)}</span> <span className="text-slate-400">{when(f.openedAt)}</span>
                  </button>
                  <button type="button" aria-label={`Remove ${f.name} from recent files`} title="Remove from list" className={p.touchMode ? "" : "invisible group-hover:visible"} onClick={() => p.removeRecent(f.path)}>
                    ×
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <p className="mt-4 text-xs text-slate-500">
          {mod}+O Open · {mod}+K Commands · F Fit · {mod}+7 Isometric
        </p>
      </div>
    </div>
  );
}

export function DropOverlay() {
  return (
    <div className="pointer-events-none fixed inset-0 z-50 flex flex-col items-center justify-center border-4 border-dashed border-blue-500 bg-blue-500/10">
      <p className="text-lg font-semibold">Drop to open</p>
      <p className="text-sm">STEP files (.step, .stp)</p>
    </div>
  );
}

export function ProgressOverlay(p: Progress & { cancel?: () => void }) {
  const lines = progressLines(p);
  return (
    <div className="absolute inset-0 flex items-center justify-center bg-slate-900/20">
      <div role="status" aria-live="polite" className="w-[320px] rounded-lg bg-white p-4 shadow-xl">
        <p className="font-semibold">
          <span className="mr-2 inline-block animate-spin">◌</span>
          {lines.title}
        </p>
        <p className="text-sm">{lines.name}</p>
        {lines.stage && <p className="text-xs text-slate-500">{lines.stage}</p>}
        <div className="mt-2 h-1 w-full overflow-hidden rounded bg-slate-200">
          <div className="h-1 w-1/3 animate-pulse bg-blue-500" />
        </div>
        {p.cancel && (
          <button type="button" className="mt-2" disabled={p.cancelling} onClick={p.cancel}>
            {p.cancelling ? "Cancelling…" : "Cancel"}
          </button>
        )}
      </div>
    </div>
  );
}

export function ImportedModelNotice({ text, edit, dismiss }: { text: string; edit?: () => void; dismiss: () => void }) {
  return (
    <div role="note" aria-label="Imported model notice" className="absolute left-1/2 top-12 flex max-w-xl -translate-x-1/2 items-center gap-2 rounded bg-amber-50 px-3 py-1 text-sm shadow">
      <span className="truncate">{text}</span>
      {edit && (
        <button type="button" onClick={edit}>
          Edit as Part
        </button>
      )}
      <button type="button" onClick={dismiss}>
        Dismiss
      </button>
    </div>
  );
}

/** Opens the context menu on the engine's "contextmenu" event while a model is open. */
export function ViewportContextMenu({ engine, store, hooks }: { engine: ViewerEngine; store: UiStore; hooks?: MenuHooks }) {
  const [open, setOpen] = useState<(MenuEvent & { clientX: number; clientY: number }) | null>(null);
  useEffect(
    () =>
      engine.on("contextmenu", (payload) => {
        if (store.getState().models.length === 0) return;
        setOpen(payload as MenuEvent & { clientX: number; clientY: number });
      }),
    [engine, store],
  );
  if (!open) return null;
  const menuEngine = engine as unknown as MenuEngine;
  return (
    <ContextMenu
      x={open.clientX}
      y={open.clientY}
      context={menuContext(open, menuEngine, store)}
      run={(id) => runMenuAction(id, open, menuEngine, store, hooks)}
      close={() => setOpen(null)}
    />
  );
}

/** The selection-filter bar and the context menu, joined to the page's store. */
export function ViewportChrome({ engine, store, hooks }: { engine: ViewerEngine; store: UiStore; hooks?: MenuHooks }) {
  const [filter, setFilter] = useState<SelectionFilter>(store.getState().selectionFilter);
  useEffect(() => store.subscribe((s) => setFilter(s.selectionFilter)), [store]);
  return (
    <>
      <SelectionFilterBar value={filter} onChange={(f) => store.getState().setSelectionFilter(f)} />
      <ViewportContextMenu engine={engine} store={store} {...(hooks ? { hooks } : {})} />
    </>
  );
}

/**
 * Room the view toolbar leaves on each side of the top edge: the view cube's
 * 134 px and its margin on the right, the same on the left so that it stays
 * centred, which also keeps it clear of the panels stacked at the top right.
 */
export const kViewToolbarClearance = 150;

/** The entries a folded toolbar's overflow menu lists: its buttons, then each menu's items under its heading. */
export function overflowSections(items: ToolbarItem[]): Array<{ heading: string | null; items: ToolbarCommand[] }> {
  const out: Array<{ heading: string | null; items: ToolbarCommand[] }> = [];
  for (const item of items) {
    if (item.type === "button") {
      const last = out[out.length - 1];
      if (last && last.heading === null) last.items.push(item.command);
      else out.push({ heading: null, items: [item.command] });
    } else out.push({ heading: item.heading ?? item.label.split(":")[0]!, items: item.items });
  }
  return out;
}

/** The toolbar at the top centre of the viewport; `items` come from viewToolbar() over the command catalogue. */
export function ViewToolbar({ items }: { items: ToolbarItem[] }) {
  const [open, setOpen] = useState<{ index: number; left: number } | null>(null);
  const frame = useRef<HTMLDivElement>(null);
  const row = useRef<HTMLDivElement>(null);
  // One line: where the view is too narrow for every entry, the last ones fold into a "More" menu at its end
  // (a row cut at the view cube's corner hid them with no sign of them).
  const [shown, setShown] = useState(items.length);
  const [room, setRoom] = useState(0);
  const layoutKey = `${room}|${items.map((i) => (i.type === "button" ? i.command.title : i.label)).join("|")}`;
  useLayoutEffect(() => setShown(items.length), [layoutKey, items.length]);
  useLayoutEffect(() => {
    const el = row.current;
    if (el && shown > 0 && el.scrollWidth > el.clientWidth + 1) setShown(shown - 1);
  });
  useEffect(() => {
    const view = frame.current?.parentElement;
    if (!view || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => setRoom(view.clientWidth));
    watch.observe(view);
    return () => watch.disconnect();
  }, []);
  const button = (c: ToolbarCommand, menu = false) => (
    <button
      key={c.id}
      type="button"
      title={`${toolbarTitle(c)}${c.shortcut ? ` (${c.shortcut})` : ""}`}
      aria-pressed={menu ? undefined : c.checked}
      disabled={c.disabled}
      className={menu ? "block w-full whitespace-nowrap px-3 py-1 text-left hover:bg-slate-100" : `shrink-0 whitespace-nowrap px-2 py-1 ${c.checked ? "text-blue-600" : ""}`}
      onClick={() => {
        setOpen(null);
        c.run();
      }}
    >
      {c.title}
      {menu && c.shortcut && <span className="float-right pl-4 text-slate-400">{c.shortcut}</span>}
    </button>
  );
  const toggle = (i: number, at: HTMLElement) => {
    const base = frame.current?.getBoundingClientRect().left ?? 0;
    setOpen(open?.index === i ? null : { index: i, left: at.getBoundingClientRect().left - base });
  };
  const visible = items.slice(0, shown);
  const folded = items.slice(shown);
  const menuOpen = open && open.index < visible.length ? visible[open.index] : undefined;
  const overflowOpen = open?.index === items.length;
  return (
    <div ref={frame} className="absolute inset-x-0 top-2 mx-auto w-fit text-xs" style={{ maxWidth: `calc(100% - ${2 * kViewToolbarClearance}px)` }}>
      <div ref={row} role="toolbar" aria-label="View" className="flex flex-nowrap items-center gap-1 overflow-hidden whitespace-nowrap rounded bg-white/90 px-1 shadow">
        {visible.map((item, i) =>
          item.type === "button" ? (
            button(item.command)
          ) : (
            <button key={item.label} type="button" aria-haspopup="menu" aria-expanded={open?.index === i} title={item.label} className={`shrink-0 whitespace-nowrap px-2 py-1 ${item.highlighted ? "text-blue-600" : ""}`} onClick={(e) => toggle(i, e.currentTarget)}>
              {item.label.split(":")[0]} ▾
            </button>
          ),
        )}
        {folded.length > 0 && (
          <button key="overflow" type="button" aria-haspopup="menu" aria-expanded={overflowOpen} title="More view commands" className="shrink-0 whitespace-nowrap px-2 py-1" onClick={(e) => toggle(items.length, e.currentTarget)}>
            More ▾
          </button>
        )}
      </div>
      {menuOpen && menuOpen.type === "menu" && (
        <div role="menu" className="absolute top-full z-50 min-w-44 rounded bg-white py-1 shadow-lg" style={{ left: open!.left }}>
          {menuOpen.heading && <div className="px-3 py-1 font-semibold text-slate-500">{menuOpen.heading}</div>}
          {menuOpen.items.map((c) => button(c, true))}
        </div>
      )}
      {overflowOpen && folded.length > 0 && (
        <div role="menu" className="absolute right-0 top-full z-50 max-h-96 min-w-44 overflow-y-auto rounded bg-white py-1 shadow-lg">
          {overflowSections(folded).map((section, i) => (
            <div key={i}>
              {section.heading && <div className="px-3 py-1 font-semibold text-slate-500">{section.heading}</div>}
              {section.items.map((c) => button(c, true))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
