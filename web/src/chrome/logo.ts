// Vantorel's own mark: a 160-pixel square PNG (a folded "V" on a blue tile),
// carried in the page as a data address so that it needs no file of its own
// at run time, and the proportions of its framed form.
import logoPng from "./logo.png?inline";

export const kLogoSize = 160;
export const kLogoDataUrl: string = logoPng;

/** The framed logo of a given size: a white tile with 23.5 % corner radius and the mark at 74 %. */
export function logoFrame(size: number): { radius: number; image: number; inset: number } {
  const image = size * 0.74;
  return { radius: size * 0.235, image, inset: (size - image) / 2 };
}

/** The account menu's settings item: enabled only when something handles it. */
export function accountSettingsItem(handler: (() => void) | null | undefined): { disabled: boolean; tip: string | undefined } {
  return handler ? { disabled: false, tip: undefined } : { disabled: true, tip: "Coming soon" };
}

/** The account picture to load, or null for the initials (no picture, or it failed to load). */
export function avatarSource(user: { avatarUrl?: unknown } | null | undefined, failed: boolean): string | null {
  const url = typeof user?.avatarUrl === "string" ? user.avatarUrl.trim() : "";
  return url && !failed ? url : null;
}
