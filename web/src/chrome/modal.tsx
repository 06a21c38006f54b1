// The modal dialog frame: centred over a dimmed backdrop, min(width, window
// − 32 px) wide, a header with the title and a Close button, the body and an
// optional footer. It focuses the element marked autofocus (else itself) on
// opening and gives the focus back on closing; Escape or a press on the
// backdrop closes it.
import { useEffect, useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { kModalLayer } from "../overlay/overlay_places";

export function Modal({ title, width = 460, onClose, footer, children, closable = true }: { title: string; width?: number; onClose?: () => void; footer?: ReactNode; children: ReactNode; closable?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const close = closable ? onClose : undefined;
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const auto = box.current?.querySelector<HTMLElement>("[autofocus], [data-autofocus]");
    (auto ?? box.current)?.focus();
    return () => before?.focus?.();
  }, []);
  return (
    <div className={`fixed inset-0 ${kModalLayer} flex items-center justify-center bg-black/30`} onMouseDown={(e) => close && e.target === e.currentTarget && close()}>
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        className="flex max-h-[90vh] flex-col rounded bg-white text-sm shadow-lg outline-none"
        style={{ width: `min(${width}px, calc(100vw - 32px))` }}
        onKeyDown={(e) => {
          if (e.key === "Escape" && close) {
            e.stopPropagation();
            close();
          }
        }}
      >
        <div className="flex items-center justify-between px-4 pt-3 pb-2">
          <h2 className="font-semibold">{title}</h2>
          {close && (
            <button aria-label="Close" onClick={close}>
              <X className="h-4 w-4" />
            </button>
          )}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-4">{children}</div>
        {footer && <div className="flex justify-end gap-2 px-4 py-3">{footer}</div>}
      </div>
    </div>
  );
}
