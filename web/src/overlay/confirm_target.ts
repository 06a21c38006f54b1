// What the confirmation corner shows and does: the OK / Cancel target a form
// or sketch registers, the corner's labels and where it sits, and the target
// of an open feature form.

export interface ConfirmTarget {
  label: string;
  kind?: "feature" | "sketch";
  enterCommits?: boolean;
  busy?: boolean;
  ok(): void;
  cancel(): void;
}

/** The corner's two round buttons with their gap. */
export const kCornerSize = { width: 88, height: 44 };

/** The corner's top-left point: its default place, or 30 px left and 50 px above the anchor, kept 4 px inside. */
export function cornerPosition(anchor: { x: number; y: number } | null, touch: boolean, viewport: { width: number; height: number }, size: { width: number; height: number }): { top: number; right?: number; left?: number } {
  if (!anchor) return { top: touch ? 196 : 146, right: 12 };
  const left = Math.min(Math.max(4, anchor.x - 30), viewport.width - size.width - 4);
  const top = Math.min(Math.max(4, anchor.y - 50), viewport.height - size.height - 4);
  return { top, left };
}

export function cornerLabels(t: ConfirmTarget): { ok: string; cancel: string } {
  return t.kind === "sketch" ? { ok: `Exit sketch (save) — ${t.label}`, cancel: "Exit sketch without saving" } : { ok: `OK — ${t.label}`, cancel: "Cancel" };
}

/** What the confirmation corner needs of an open feature form. */
export interface FeatureFormLike {
  readonly blocked: boolean;
  readonly committing: boolean;
  commit(): Promise<boolean>;
  close(): Promise<void>;
}

/** The open feature form's OK / Cancel: Enter commits; OK waits while the form is blocked or committing. */
export function featureConfirmTarget(form: FeatureFormLike, label: string): ConfirmTarget {
  return {
    label,
    kind: "feature",
    enterCommits: true,
    get busy() {
      return form.committing || form.blocked;
    },
    ok: () => {
      if (!form.committing && !form.blocked) void form.commit();
    },
    cancel: () => void form.close(),
  };
}
