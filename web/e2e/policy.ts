// The content security policy the desktop serves the page with: the same
// one line of eight directives the desktop configuration builds, with the
// avatar host of the build (CTest passes it; the build's default otherwise).
export const kAvatarHost = process.env.VANTOREL_AVATAR_HOST || "https://*.googleusercontent.com";

export function contentSecurityPolicy(avatarHost = kAvatarHost): string {
  return [
    "default-src 'self'",
    `img-src 'self' data: blob: ${avatarHost}`,
    "style-src 'self' 'unsafe-inline'",
    "connect-src 'self' ipc: http://ipc.localhost kmesh: http://kmesh.localhost",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join("; ");
}
