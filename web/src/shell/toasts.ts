import type { Toast } from "../store/ui_store";

/** Errors stay until dismissed, warnings 9 s, the rest 5 s, unless the toast says otherwise. */
export function toastTimeout(toast: Pick<Toast, "kind" | "timeoutMs">): number {
  if (toast.timeoutMs !== undefined) return toast.timeoutMs;
  return toast.kind === "error" ? 0 : toast.kind === "warning" ? 9000 : 5000;
}
