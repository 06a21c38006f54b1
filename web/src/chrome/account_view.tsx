// The title bar with its account button, and the sign-in, about, licence,
// update and blocked-version panels. State and texts come from account.ts.
import { useEffect, useState, useSyncExternalStore } from "react";
import { Globe, Loader2, Search, TriangleAlert, User, WifiOff } from "lucide-react";
import type { HostApi } from "../bridge/host";
import { callService } from "../bridge/invoke";
import { errorText } from "../bridge/errors";
import type { ModelSummary } from "../bridge/model_source";
import { filterSections, noticeSections, parseMarkdown, sectionCount, type NoticeSection } from "./markdown";
import { MarkdownBlocks } from "./markdown_view";
import { Modal } from "./modal";
import { accountSettingsItem, avatarSource, kLogoDataUrl, logoFrame } from "./logo";
import {
  accountState, blockedBody, cacheNote, displayName, downloadText, initials, kernelDisplayName, versionLine,
  type AccountHook, type UpdateHook, type VersionHook,
} from "./account";

function useLatest<T>(latest: { value: T; subscribe(l: () => void): () => void }): T {
  return useSyncExternalStore((l) => latest.subscribe(l), () => latest.value);
}

/** The mark, plain or on its white framed tile. */
export function Logo({ size, framed = false }: { size: number; framed?: boolean }) {
  if (!framed) return <img src={kLogoDataUrl} width={size} height={size} alt="" draggable={false} />;
  const f = logoFrame(size);
  return (
    <span className="relative inline-block bg-white ring-1 ring-slate-200 ring-inset" style={{ width: size, height: size, borderRadius: f.radius }}>
      <img src={kLogoDataUrl} width={f.image} height={f.image} alt="" draggable={false} className="absolute" style={{ left: f.inset, top: f.inset }} />
    </span>
  );
}

/** The account picture, sent without a referrer; the initials on an accent circle when there is none or it fails. */
function Avatar({ user, size }: { user: AccountStatusUser; size: number }) {
  const [failed, setFailed] = useState(false);
  const src = avatarSource(user, failed);
  return src ? (
    <img src={src} referrerPolicy="no-referrer" alt="" width={size} height={size} className="rounded-full" style={{ width: size, height: size }} onError={() => setFailed(true)} />
  ) : (
    <span className="flex items-center justify-center rounded-full bg-blue-600 text-xs text-white" style={{ width: size, height: size }}>{initials(user)}</span>
  );
}

type AccountStatusUser = Parameters<typeof initials>[0];

export interface TitleBarProps {
  account: AccountHook;
  models: ModelSummary[];
  activeModelId: string | null;
  dirty: (m: ModelSummary) => boolean;
  leftPanel: boolean;
  rightPanel: boolean;
  touch: boolean;
  mac: boolean;
  onActivate(modelId: string): void;
  onSearch(): void;
  onTogglePanel(side: "left" | "right"): void;
  onSignIn(): void;
  /** Opens the account settings; without it the item reads "Coming soon". */
  onAccountSettings?: () => void;
  /** Starts moving the window (a press on the bar outside its controls). */
  onDragWindow?(): void;
}

export function TitleBar(p: TitleBarProps) {
  const status = useLatest(p.account.state);
  const [modelsOpen, setModelsOpen] = useState(false);
  const [accountOpen, setAccountOpen] = useState(false);
  const active = p.models.find((m) => m.modelId === p.activeModelId) ?? null;
  const state = accountState(status);
  const ext = active?.kind === "imported" ? (active.sourcePath?.split(".").pop() ?? "step").toUpperCase() : null;
  return (
    <header
      className="flex items-center gap-2 border-b border-slate-300 bg-slate-50 text-sm"
      style={{ height: p.touch ? 48 : 38, paddingLeft: p.mac ? 78 : 10 }}
      onMouseDown={(e) => {
        if (e.button === 0 && !(e.target as Element).closest("button, input, [role=menu]")) p.onDragWindow?.();
      }}
    >
      <Logo size={20} />
      <span className="font-semibold">Vantorel</span>
      {active && (
        <span className="relative flex items-center gap-1">
          /
          {p.models.length > 1 ? (
            <button aria-haspopup="menu" onClick={() => setModelsOpen(!modelsOpen)}>{`${active.name} +${p.models.length - 1}`}</button>
          ) : (
            <span>{active.name}</span>
          )}
          {p.dirty(active) && <span title="Unsaved changes">•</span>}
          {ext && <span className="rounded bg-slate-200 px-1 text-xs" title={`Imported from ${ext} — read-only; changes cannot be saved back to this file.`}>Imported</span>}
          {modelsOpen && (
            <div role="menu" className="absolute top-6 left-0 z-30 w-64 rounded border bg-white p-1 shadow">
              <div className="px-2 text-xs text-slate-500">Open models</div>
              {p.models.map((m) => (
                <button key={m.modelId} role="menuitemradio" aria-checked={m.modelId === p.activeModelId} className="flex w-full justify-between px-2 py-1 text-left" onClick={() => (setModelsOpen(false), p.onActivate(m.modelId))}>
                  <span>{`${m.modelId === p.activeModelId ? "✓ " : ""}${m.name}${p.dirty(m) ? " •" : ""}`}</span>
                  <span className="text-xs text-slate-500">{`${m.bodies.length} ${m.bodies.length === 1 ? "body" : "bodies"}`}</span>
                </button>
              ))}
            </div>
          )}
        </span>
      )}
      <button className="mx-auto hidden w-72 items-center gap-1 rounded border border-slate-300 bg-white px-2 text-slate-500 md:flex" data-tip="Command palette" onClick={p.onSearch}>
        <Search className="h-3 w-3" /> Search commands…
      </button>
      <button className="mx-auto md:hidden" aria-label="Search commands…" onClick={p.onSearch}>
        <Search className="h-4 w-4" />
      </button>
      <button onClick={() => p.onTogglePanel("left")}>{p.leftPanel ? "Hide model browser" : "Show model browser"}</button>
      <button onClick={() => p.onTogglePanel("right")}>{p.rightPanel ? "Hide inspector" : "Show inspector"}</button>
      <span className="relative mr-2">
        {state === "signedIn" ? (
          <button aria-label={`Account: ${displayName(status.user)}`} title={`Account: ${displayName(status.user)}`} className="flex h-7 w-7 items-center justify-center rounded-full" onClick={() => setAccountOpen(!accountOpen)}>
            <Avatar user={status.user} size={28} />
          </button>
        ) : state === "unconfigured" ? (
          <button aria-label="Sign-in not configured" title="Sign-in not configured" onClick={() => setAccountOpen(!accountOpen)}>
            <User className="h-4 w-4" />
          </button>
        ) : (
          <button title={state === "signingIn" ? "Finish signing in in your web browser" : "Sign in to your Vantorel account (optional)"} onClick={p.onSignIn}>
            {state === "signingIn" ? <Loader2 className="h-4 w-4 animate-spin" /> : "Sign in"}
          </button>
        )}
        {accountOpen && (
          <div role="menu" className="absolute top-8 right-0 z-30 w-64 rounded border bg-white p-2 shadow">
            {state === "signedIn" ? (
              <>
                <div className="flex items-center gap-2">
                  <Avatar user={status.user} size={30} />
                  <div>
                    <div className="font-semibold">{displayName(status.user)}</div>
                    {status.user?.email && status.user.email !== displayName(status.user) && <div className="text-xs">{status.user.email}</div>}
                  </div>
                </div>
                {(() => {
                  const item = accountSettingsItem(p.onAccountSettings);
                  return (
                    <button role="menuitem" disabled={item.disabled} title={item.tip} className={`block w-full text-left ${item.disabled ? "opacity-50" : ""}`} onClick={() => (setAccountOpen(false), p.onAccountSettings?.())}>
                      Account settings…
                    </button>
                  );
                })()}
                <hr />
                <button role="menuitem" className="block w-full text-left" onClick={() => (setAccountOpen(false), void p.account.signOut())}>Sign out</button>
              </>
            ) : (
              <>
                <div className="font-semibold">Sign-in not configured</div>
                <div className="text-xs">This build has no account service.</div>
                <button role="menuitem" disabled className="block w-full text-left opacity-50">Vantorel works fully without an account.</button>
              </>
            )}
          </div>
        )}
      </span>
    </header>
  );
}

export function SignInDialog({ account, onClose }: { account: AccountHook; onClose: () => void }) {
  const status = useLatest(account.state);
  const [busy, setBusy] = useState(false);
  const state = accountState(status);
  useEffect(() => {
    if (state === "signedIn") onClose();
  }, [state, onClose]);
  if (state === "unconfigured") {
    return (
      <Modal title="Sign in" width={440} onClose={onClose}>
        <p className="font-semibold">Sign-in not configured</p>
        <p>This build of Vantorel has no account service set up. Everything else works as usual — an account is optional, and your files stay on this computer.</p>
        <div className="mt-3 flex justify-end"><button onClick={onClose}>OK</button></div>
      </Modal>
    );
  }
  const error = account.callError ?? (state !== "signingIn" && status.error ? errorText(status.error) : null);
  const close = () => {
    if (state === "signingIn") void account.cancelSignIn();
    onClose();
  };
  const signIn = async () => {
    setBusy(true);
    await account.signIn();
    setBusy(false);
  };
  return (
    <Modal title="Sign in to Vantorel" width={440} onClose={close}>
      {error && (
        <p role="alert" className="mb-2 flex items-center gap-1 rounded border border-red-300 bg-red-50 p-2 text-red-800">
          {status.error?.code === "network" && <WifiOff className="h-4 w-4" />}
          {error}
        </p>
      )}
      {state === "signingIn" ? (
        <>
          <p className="flex items-center gap-2"><Loader2 className="h-4 w-4 animate-spin" /> Waiting for your browser…</p>
          <p>Finish signing in with Google in the browser window that opened. Vantorel continues automatically when you are done.</p>
          <div className="mt-3 flex justify-end gap-2">
            <button onClick={() => void signIn()}> Open browser again</button>
            <button onClick={() => void account.cancelSignIn().then(onClose)}>Cancel</button>
          </div>
        </>
      ) : (
        <>
          <p>Vantorel opens your web browser so you can sign in with your Google account. Your password is never entered in Vantorel, and you come back here automatically.</p>
          <p className="mt-1">An account is optional: modeling, files and AI assistants work without one.</p>
          <div className="mt-3 flex justify-end gap-2">
            <button onClick={onClose}>Not now</button>
            <button className="font-semibold" disabled={busy} onClick={() => void signIn()}>
              {busy ? <Loader2 className="mr-1 inline h-4 w-4 animate-spin" /> : <Globe aria-hidden className="mr-1 inline h-4 w-4" />}
              {error ? "Try again" : "Continue with Google"}
            </button>
          </div>
        </>
      )}
    </Modal>
  );
}

export interface AppInfo {
  name?: string;
  version?: string;
  kernel?: string;
  commit?: string;
  buildDate?: string;
}

export function AboutDialog({ info, onLicenses, onClose }: { info: AppInfo; onLicenses: () => void; onClose: () => void }) {
  const name = info.name || "Vantorel";
  const rows: Array<[string, string | undefined]> = [
    ["Version", info.version],
    ["Geometry kernel", info.kernel ? kernelDisplayName(info.kernel) : undefined],
    ["Build", info.commit?.slice(0, 12)],
    ["Built", info.buildDate],
  ];
  return (
    <Modal title={`About ${name}`} width={420} onClose={onClose}>
      <Logo size={64} framed />
      <h2 className="text-lg font-semibold">{name}</h2>
      {info.version && <p>{`Version ${info.version}`}</p>}
      <p>Parametric CAD that works with your AI assistant.</p>
      <table className="my-2">
        <tbody>
          {rows.filter(([, v]) => v).map(([k, v]) => (
            <tr key={k}><td className="pr-3 text-slate-500">{k}</td><td>{v}</td></tr>
          ))}
        </tbody>
      </table>
      <p>{`${name} includes open-source software. `}See Third-party licenses for their notices.</p>
      <div className="mt-3 flex justify-end gap-2">
        <button onClick={onLicenses}> Third-party licenses</button>
        <button className="font-semibold" onClick={onClose}>Done</button>
      </div>
    </Modal>
  );
}

export function LicensesDialog({ host, onClose }: { host: HostApi; onClose: () => void }) {
  const [state, setState] = useState<{ sections: NoticeSection[] } | { error: string } | null>(null);
  const [query, setQuery] = useState("");
  const load = () => {
    setState(null);
    callService<string>(host, "third_party_notices").then(
      (text) => setState({ sections: noticeSections(parseMarkdown(typeof text === "string" ? text : "")) }),
      (error: unknown) => setState({ error: errorText(error) }),
    );
  };
  useEffect(load, [host]);
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const shown = state && "sections" in state ? filterSections(state.sections, query) : [];
  return (
    <Modal title="Third-party licenses" width={760} onClose={onClose}>
      {state === null && <p><Loader2 className="inline h-4 w-4 animate-spin" /> Loading notices…</p>}
      {state && "error" in state && (
        <p className="text-red-700">{state.error} <button onClick={load}>Retry</button></p>
      )}
      {state && "sections" in state && (
        <>
          <div className="sticky top-0 flex gap-1 bg-white py-1">
            <input className="flex-1 rounded border border-slate-300 px-1" placeholder="Filter by package or licence name" value={query} onChange={(e) => setQuery(e.target.value)} />
            {query && <button aria-label="Clear filter" onClick={() => setQuery("")}>×</button>}
          </div>
          {shown.length === 0 && <p>{`Nothing matches “${query.trim()}”.`}</p>}
          <div className="max-h-[60vh] overflow-y-auto">
            {shown.map((sec, i) => (
              <section key={i} className="border-b border-slate-200 py-1">
                {sec.title && <h3 className="font-semibold">{sec.title}</h3>}
                <MarkdownBlocks blocks={sec.blocks} words={words} />
              </section>
            ))}
          </div>
        </>
      )}
      <div className="mt-3 flex items-center justify-end gap-2">
        {state && "sections" in state && <span className="mr-auto text-xs text-slate-500">{sectionCount(shown.length, state.sections.length, words.length > 0)}</span>}
        <button onClick={onClose}>Done</button>
      </div>
    </Modal>
  );
}

export function UpdateCard({ update, blocked, onInstall, onDownload }: { update: UpdateHook; blocked: boolean; onInstall: () => void; onDownload: () => void }) {
  const offer = useLatest(update.offer);
  const [notes, setNotes] = useState(false);
  if (!offer || blocked) return null;
  const busy = offer.phase === "downloading" || offer.phase === "installing";
  return (
    <div role="status" className="border-b border-blue-200 bg-blue-50 px-3 py-2 text-sm">
      <div className="font-semibold">{`Update available — Vantorel ${offer.version}`}</div>
      <div>
        {offer.currentVersion ? `You have ${offer.currentVersion}. ` : ""}
        {offer.installable ? "Vantorel relaunches to finish; you can save your work first." : "Download the installer to update."}
      </div>
      {offer.message && <div>{offer.message}</div>}
      {offer.notes && <button onClick={() => setNotes(!notes)}>{notes ? "Hide release notes" : "What’s new"}</button>}
      {notes && offer.notes && (
        <div className="max-h-48 overflow-y-auto text-xs">
          <MarkdownBlocks blocks={parseMarkdown(offer.notes)} />
        </div>
      )}
      {busy && <div>{downloadText(offer.phase, offer.progress)}</div>}
      {offer.phase === "error" && <div className="text-red-700">{offer.error}</div>}
      <div className="mt-1 flex gap-2">
        <button disabled={busy} onClick={() => update.dismiss()}>Later</button>
        {offer.installable ? (
          <button disabled={busy} className="font-semibold" onClick={onInstall}>{offer.phase === "error" ? "Try again" : "Install & relaunch"}</button>
        ) : (
          <button onClick={onDownload}>Download</button>
        )}
      </div>
    </div>
  );
}

export function BlockedDialog(p: { version: VersionHook; update: UpdateHook; unsaved: string[]; onSave: () => void; onExport: (() => void) | null; onQuit: () => void; onInstall: () => void; onDownload: () => void }) {
  const status = useLatest(p.version.status);
  const offer = useLatest(p.update.offer);
  const [checking, setChecking] = useState(false);
  if (status?.state !== "blocked") return null;
  const busy = offer?.phase === "downloading" || offer?.phase === "installing";
  const note = cacheNote(status, new Date());
  return (
    <Modal title="This version is no longer supported" width={480} closable={false}>
      <p className="mb-2 flex items-center gap-2"><TriangleAlert className="h-5 w-5 text-amber-600" /></p>
      <p>{blockedBody(status, "Vantorel")}</p>
      <p className="mt-1">
        {versionLine(status)}{" "}
        <button disabled={checking || busy} onClick={() => (setChecking(true), void p.version.checkAgain().finally(() => setChecking(false)))}>
          {checking ? <Loader2 className="inline h-3 w-3 animate-spin" /> : "Check again"}
        </button>
      </p>
      {note && <p className="text-xs text-slate-500">{note}</p>}
      <div className="my-2 rounded border p-2">
        {p.unsaved.length > 0 ? (
          <>
            <p>{p.unsaved.length === 1 ? `Unsaved changes in ${p.unsaved[0]}` : `Unsaved changes in ${p.unsaved.length} models`}</p>
            {p.unsaved.length > 1 && <ul>{p.unsaved.map((n) => <li key={n}>{n}</li>)}</ul>}
            <p>Editing is turned off, but you can still save and export your work.</p>
          </>
        ) : (
          <p>Editing is turned off. Your files are not affected; updating keeps them as they are.</p>
        )}
        <button disabled={p.unsaved.length === 0} onClick={p.onSave}>{p.unsaved.length > 1 ? "Save all" : "Save"}</button>{" "}
        {p.onExport && <button onClick={p.onExport}>Export…</button>}
      </div>
      {busy && offer && <p>{downloadText(offer.phase, offer.progress)}</p>}
      {offer?.phase === "error" && <p className="text-red-700">{offer.error}</p>}
      <div className="mt-3 flex justify-end gap-2">
        <button onClick={p.onQuit}>Quit Vantorel</button>
        {status.downloadUrl && <button onClick={p.onDownload}>Download</button>}
        <button className="font-semibold" disabled={busy} onClick={p.onInstall}>{offer?.phase === "error" ? "Try again" : "Update now"}</button>
      </div>
    </Modal>
  );
}
