// The one tooltip of the window: any element with data-tip (and optionally
// data-tip-key and data-tip-note) gets it, timed and placed by tooltip.ts.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { TooltipController, tooltipPlace } from "./tooltip";

/** Whether a modal dialog that does not hold the element is open: a question over the page hides its tips. */
export function underDialog(el: Element): boolean {
  return Array.from(el.ownerDocument.querySelectorAll('[aria-modal="true"]')).some((d) => !d.contains(el));
}

export function TooltipLayer() {
  const [shown, setShown] = useState<HTMLElement | null>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const controller = useMemo(
    () =>
      new TooltipController<HTMLElement>(
        { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>), now: () => performance.now() },
        setShown,
        (el) => el.isConnected && !!el.dataset.tip && !underDialog(el),
      ),
    [],
  );
  useEffect(() => {
    const over = (e: PointerEvent) => {
      const el = (e.target as Element | null)?.closest?.("[data-tip]") as HTMLElement | null;
      if (el && el !== controller.shown) controller.enter(el, e.pointerType);
    };
    const out = (e: PointerEvent) => {
      const el = (e.target as Element | null)?.closest?.("[data-tip]");
      if (el && !el.contains(e.relatedTarget as Node | null)) controller.close();
    };
    const close = () => controller.close();
    document.addEventListener("pointerover", over);
    document.addEventListener("pointerout", out);
    document.addEventListener("pointerdown", close, true);
    document.addEventListener("keydown", close, true);
    window.addEventListener("blur", close);
    const MO = (globalThis as { MutationObserver?: typeof MutationObserver }).MutationObserver;
    const gone = MO ? new MO(() => controller.prune()) : null;
    gone?.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["data-tip"] });
    return () => {
      gone?.disconnect();
      controller.close();
      document.removeEventListener("pointerover", over);
      document.removeEventListener("pointerout", out);
      document.removeEventListener("pointerdown", close, true);
      document.removeEventListener("keydown", close, true);
      window.removeEventListener("blur", close);
    };
  }, [controller]);
  useLayoutEffect(() => {
    if (!shown || !box.current) return setPos(null);
    const r = shown.getBoundingClientRect();
    setPos(tooltipPlace({ left: r.left, top: r.top, width: r.width, height: r.height }, { width: box.current.offsetWidth, height: box.current.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
  }, [shown]);
  if (!shown || !shown.dataset.tip) return null;
  return (
    <div ref={box} role="tooltip" className="pointer-events-none fixed z-[60] max-w-xs rounded bg-slate-800 px-2 py-1 text-xs text-white shadow" style={pos ?? { left: -9999, top: -9999 }}>
      {shown.dataset.tip}
      {shown.dataset.tipKey && <kbd className="ml-2 rounded border border-slate-500 px-1">{shown.dataset.tipKey}</kbd>}
      {shown.dataset.tipNote && <div className="text-slate-300">{shown.dataset.tipNote}</div>}
    </div>
  );
}
