// The AI assistants dialog on screen; texts and decisions from ai_clients.ts.
import { useEffect, useMemo, useReducer, useState } from "react";
import { FileText, Loader2, RefreshCw, Terminal } from "lucide-react";
import type { HostApi } from "../bridge/host";
import { callService } from "../bridge/invoke";
import type { ControlStatus } from "../flows/desktop_host";
import { Modal } from "./modal";
import {
  ClientsLoader, clientState, confirmation, kExamplePrompts, kStateChips, mcpJson, missingServerText, outcome, rowButtons, rowLine, serverCommand, statusLine,
  type Action, type AiClient, type Outcome,
} from "./ai_clients";

const kTone = { green: "bg-green-600", accent: "bg-blue-600", grey: "bg-slate-400" };

export function AiDialog({ host, control, onClose }: { host: HostApi; control: ControlStatus; onClose: () => void }) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const loader = useMemo(() => new ClientsLoader(() => callService(host, "ai_clients_status"), redraw), [host]);
  const [busy, setBusy] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<{ id: string; action: Action } | null>(null);
  const [outcomes, setOutcomes] = useState<Record<string, Outcome>>({});
  const [showMissing, setShowMissing] = useState(false);
  useEffect(() => void loader.load(), [loader]);
  const status = loader.status;
  const command = serverCommand(status, control);
  const line = statusLine(control, command !== null);
  const present = status?.clients.filter((c) => clientState(c) !== "missing") ?? [];
  const missing = status?.clients.filter((c) => clientState(c) === "missing") ?? [];
  const act = async (c: AiClient, action: Action) => {
    setBusy(c.id);
    setOutcomes((o) => {
      const next = { ...o };
      delete next[c.id];
      return next;
    });
    let result: Outcome;
    try {
      result = outcome(c, action, await callService(host, action === "connect" ? "connect_ai_client" : "disconnect_ai_client", { id: c.id }));
    } catch (error) {
      result = outcome(c, action, undefined, (error as { message?: unknown })?.message ?? error);
    }
    setOutcomes((o) => ({ ...o, [c.id]: result }));
    if (result.ok) setConfirming(null);
    setBusy(null);
    await loader.load();
  };
  const row = (c: AiClient) => {
    const b = rowButtons(c, status?.mcpCommand ?? null, busy !== null);
    const state = clientState(c);
    const conf = confirming?.id === c.id ? confirmation(c, confirming.action) : null;
    const out = outcomes[c.id];
    return (
      <li key={c.id} className="border-b border-slate-200 py-2">
        <div className="flex items-center gap-2">
          {c.method === "cli" ? <Terminal className="h-4 w-4" /> : <FileText className="h-4 w-4" />}
          <span className="font-medium">{c.name}</span>
          <span className="rounded bg-slate-100 px-1 text-xs">{kStateChips[state]}</span>
          <span className="ml-auto flex gap-1">
            {!conf && busy === c.id && <Loader2 className="h-4 w-4 animate-spin" />}
            {!conf && b.disconnect && <button disabled={!b.disconnect.enabled} onClick={() => setConfirming({ id: c.id, action: "disconnect" })}>Disconnect</button>}
            {!conf && b.connect && (
              <button disabled={!b.connect.enabled} className={b.connect.primary ? "font-semibold" : ""} onClick={() => setConfirming({ id: c.id, action: "connect" })}>{b.connect.label}</button>
            )}
          </span>
        </div>
        <div className="text-xs text-slate-500">{rowLine(c)}</div>
        {conf && confirming && (
          <div className="mt-1 rounded border border-slate-300 p-2">
            <p>{conf.parts.map((p, i) => (p.mono ? <code key={i}>{p.text}</code> : <span key={i}>{p.text}</span>))}</p>
            {conf.preview && <pre className="my-1 overflow-x-auto rounded bg-slate-100 p-1 text-xs">{conf.preview}</pre>}
            <div className="flex justify-end gap-2">
              <button onClick={() => setConfirming(null)}>Cancel</button>
              <button className="font-semibold" disabled={busy !== null} onClick={() => void act(c, confirming.action)}>
                {busy === c.id && <Loader2 className="mr-1 inline h-4 w-4 animate-spin" />}
                {conf.button}
              </button>
            </div>
          </div>
        )}
        {out && (
          <div className={out.ok ? "text-green-700" : "text-red-700"}>
            {out.text}
            {out.detail && <div className="text-xs">{out.detail}</div>}
          </div>
        )}
      </li>
    );
  };
  return (
    <Modal title="AI assistants" width={620} onClose={onClose} footer={<button className="font-semibold" onClick={onClose}>Done</button>}>
        <p className="flex items-center gap-2"><span className={`h-2 w-2 rounded-full ${kTone[line.tone]}`} />{line.text}</p>
        <p className="my-2">Vantorel is an MCP server on this computer, so any MCP-capable AI client can use it, whichever model it runs. The assistant uses the same commands as you: open files, build and edit parts, change views, take screenshots to check its work, and read what you selected. Everything happens in this window, so you can watch.</p>
        <section className="my-2">
          <div className="flex items-center gap-2">
            <h3 className="font-semibold">Connect an AI client</h3>
            {loader.loading && <Loader2 className="h-4 w-4 animate-spin" />}
            <button className="ml-auto flex items-center gap-1" disabled={loader.loading || busy !== null} onClick={() => void loader.load()}>
              <RefreshCw className="h-3 w-3" /> Check again
            </button>
          </div>
          {!status && !loader.error && <p>Looking for AI clients on this computer…</p>}
          {!status && loader.error && (
            <p className="text-red-700">{`Could not check your AI clients: ${loader.error}`} <button onClick={() => void loader.load()}>Retry</button></p>
          )}
          {status && (
            <>
              {status.mcpCommand === null && <p className="text-amber-700">{missingServerText(status.mcpHint)}</p>}
              {present.length === 0 && <p>No supported AI client was found on this computer. Install one below, or use the generic setup for any other MCP client.</p>}
              <ul>{present.map(row)}</ul>
              {missing.length > 0 && (
                <>
                  <button onClick={() => setShowMissing(!showMissing)}>{`Not installed (${missing.length}): ${missing.map((c) => c.name).join(", ")}`}</button>
                  {showMissing && <ul>{missing.map(row)}</ul>}
                </>
              )}
            </>
          )}
        </section>
        <details className="my-2">
          <summary className="font-semibold">Other MCP clients</summary>
          {command ? (
            <>
              <p>Add Vantorel as a local (stdio) MCP server. Most clients accept this JSON in their MCP settings (some name the key <code>servers</code>):</p>
              <pre className="rounded bg-slate-100 p-1 text-xs">{mcpJson(command)}</pre>
              <p>Or point the client at this command (no arguments):</p>
              <pre className="rounded bg-slate-100 p-1 text-xs">{command}</pre>
              <p>
                Small local models (about 8B, 32k context): add <code>{'"args": ["--profile", "core"]'}</code> to use a small tool set that fits their context window (or set <code>VANTOREL_MCP_PROFILE=core</code>):
              </p>
              <pre className="rounded bg-slate-100 p-1 text-xs">{mcpJson(command, true)}</pre>
            </>
          ) : (
            <p>The server command is shown here in the Vantorel desktop app.</p>
          )}
          <p>Coming later: ChatGPT (desktop, web and mobile apps) and other clients that only connect to remote MCP servers over the internet cannot start a local server yet. They need a remote connector, which is planned.</p>
        </details>
        <h3 className="font-semibold">Try asking your assistant</h3>
        <ul className="mb-2 list-disc pl-5">{kExamplePrompts.map((p) => <li key={p}>{`“${p}”`}</li>)}</ul>
        <p><strong>What an assistant can do</strong>: Inspect STEP files and build parametric parts: parameters, sketches, extrudes, holes, fillets and patterns, with exact dimensions and volume.</p>
        <p><strong>You stay in control</strong>: AI edits appear in the feature history like your own, so you can change or undo every step.</p>
        <p><strong>Private by design</strong>: The connection is local only (no network port) and protected by a per-launch key readable only by your user account.</p>
    </Modal>
  );
}
