// Vantorel's own mark: a 160-pixel square (a folded "V" on a blue tile),
// carried in the page as a data address so that it needs no file, and the
// proportions of its framed form.

const kMarkSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160" viewBox="0 0 160 160">' +
  '<defs><linearGradient id="t" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2563eb"/><stop offset="1" stop-color="#1e3a8a"/></linearGradient></defs>' +
  '<rect width="160" height="160" rx="34" fill="url(#t)"/>' +
  '<polygon points="32,40 60,40 80,106 80,132" fill="#e0f2fe"/>' +
  '<polygon points="128,40 100,40 80,106 80,132" fill="#7dd3fc"/>' +
  '<circle cx="80" cy="30" r="7" fill="#fbbf24"/>' +
  "</svg>";

export const kLogoSize = 160;
export const kLogoDataUrl = `data:image/svg+xml;base64,${btoa(kMarkSvg)}`;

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
