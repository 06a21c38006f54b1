// The Settings dialog and the shortcut reference sheet on screen. Every
// control writes its preference at once through the store; the choices and
// texts come from settings.ts and the shortcut editor.
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import type { Command } from "../commands/catalogue";
import { chordToSpec, displaySpec, pressChord } from "../commands/dispatch";
import { buildKeymap } from "../commands/keymap";
import {
  addKey, conflictLines, editorNote, editorRows, kPresetLabels, keepBothKey, reassignKey, removeKey, resetAll, resetKey, resetLabels, shortcutSheet,
  type AddOutcome, type KeymapPref,
} from "../commands/shortcut_editor";
import { kKeymapPresets, kNavPresets, type KeymapPreset, type NavPreset } from "../store/defaults";
import type { UiStore } from "../store/ui_store";
import { kUnitLabels, type DisplayUnit } from "../units/display_units";
import { kPresetNames } from "../viewport/bindings";
import { Modal } from "./modal";
import {
  customDensityOf, kArrowSteps, kRecoveryChoices, kSettingsHints, kTabLabels, kTransitions, materialOptions, nearestTransition, recoveryLabel, settingsTabs,
  unitsHint, wheelHint, type SettingsTab,
} from "./settings";

function Row({ label, hint, children }: { label: string; hint?: string; children: React.ReactNode }) {
  return (
    <label className="mb-2 block">
      <span className="block text-sm font-medium">{label}</span>
      {children}
      {hint && <span className="block text-xs text-slate-500">{hint}</span>}
    </label>
  );
}

function Choice<T extends string | number>({ value, options, onChange, label }: { value: T; options: Array<[T, string, string?]>; onChange: (v: T) => void; label: string }) {
  return (
    <select aria-label={label} className="rounded border border-slate-300 px-1" value={String(value)} onChange={(e) => onChange(options.find(([v]) => String(v) === e.target.value)![0])}>
      {options.map(([v, text, tip]) => (
        <option key={String(v)} value={String(v)} title={tip}>{text}</option>
      ))}
    </select>
  );
}

export function SettingsDialog({ store, tab, commands, mac, onClose }: { store: UiStore; tab: string; commands: Command[] | null; mac: boolean; onClose: () => void }) {
  const prefs = useStore(store, (s) => s.prefs);
  const set = store.getState().setPrefs;
  const { tabs, open } = settingsTabs(commands !== null, tab);
  const [shown, setShown] = useState<SettingsTab>(open);
  const [densityText, setDensityText] = useState(String(prefs.customDensity));
  const preset = kPresetNames[prefs.navPreset];
  return (
    <Modal title="Settings" width={shown === "keyboard" ? 680 : 560} onClose={onClose} footer={<button className="font-semibold" onClick={onClose}>Done</button>}>
        <div role="tablist" className="mb-3 flex gap-2">
          {tabs.map((t) => (
            <button key={t} role="tab" aria-selected={t === shown} className={t === shown ? "font-semibold underline" : ""} onClick={() => setShown(t)}>{kTabLabels[t]}</button>
          ))}
        </div>
        {shown === "general" && (
          <div>
            <h3 className="font-semibold">Units</h3>
            <Row label="Display units" hint={unitsHint(prefs.units, prefs.decimals)}>
              <Choice label="Display units" value={prefs.units} options={(["mm", "cm", "m", "in"] as DisplayUnit[]).map((u) => [u, u, kUnitLabels[u]])} onChange={(units) => set({ units })} />
            </Row>
            <Row label="Decimal places">
              <Choice label="Decimal places" value={prefs.decimals} options={[0, 1, 2, 3, 4, 5, 6].map((d) => [d, String(d)])} onChange={(decimals) => set({ decimals })} />
            </Row>
            <h3 className="font-semibold">Appearance & input</h3>
            <Row label="Theme">
              <Choice label="Theme" value={prefs.theme} options={[["system", "System"], ["light", "Light"], ["dark", "Dark"]]} onChange={(theme) => set({ theme })} />
            </Row>
            <Row label="Touch mode" hint={kSettingsHints.touch}>
              <Choice label="Touch mode" value={prefs.touchMode} options={[["auto", "Auto"], ["on", "On"], ["off", "Off"]]} onChange={(touchMode) => set({ touchMode })} />
            </Row>
            <Row label="Silhouette edges" hint={kSettingsHints.silhouettes}>
              <span className="flex items-center gap-1 text-sm">
                <input type="checkbox" checked={prefs.silhouettes} onChange={(e) => set({ silhouettes: e.target.checked })} /> Show silhouette edges
              </span>
            </Row>
            <h3 className="font-semibold">Documents</h3>
            <Row label="Default material" hint={kSettingsHints.material}>
              <span className="flex items-center gap-2">
                <Choice label="Default material" value={prefs.material} options={materialOptions().map((m) => [m.value, m.label])} onChange={(material) => set({ material })} />
                {prefs.material === "custom" && (
                  <span className="flex items-center gap-1 text-sm">
                    <input
                      aria-label="Custom density"
                      className="w-20 rounded border border-slate-300 px-1"
                      value={densityText}
                      onChange={(e) => {
                        setDensityText(e.target.value);
                        const v = customDensityOf(e.target.value);
                        if (v !== null) set({ customDensity: v });
                      }}
                    />
                    g/cm³
                  </span>
                )}
              </span>
            </Row>
            <Row label="Recovery snapshots" hint={kSettingsHints.recovery}>
              <Choice
                label="Recovery snapshots"
                value={prefs.autosaveSeconds}
                options={[...new Set([...kRecoveryChoices, prefs.autosaveSeconds])].sort((a, b) => a - b).map((s) => [s, recoveryLabel(s)])}
                onChange={(autosaveSeconds) => set({ autosaveSeconds })}
              />
            </Row>
          </div>
        )}
        {shown === "mouse" && (
          <div>
            <h3 className="font-semibold">Mouse</h3>
            <Row label="Mouse navigation" hint={preset?.summary}>
              <Choice
                label="Mouse navigation"
                value={prefs.navPreset}
                options={kNavPresets.map((p) => [p, kPresetNames[p].name])}
                onChange={(navPreset: NavPreset) => {
                  set({ navPreset });
                  store.getState().setView({ navPreset });
                }}
              />
            </Row>
            <Row label="Rotate about" hint={kSettingsHints.pivot}>
              <Choice label="Rotate about" value={prefs.orbitPivot} options={[["cursor", "Point under cursor"], ["center", "View centre"]]} onChange={(orbitPivot) => set({ orbitPivot })} />
            </Row>
            <Row label="Wheel zoom" hint={wheelHint(prefs.navPreset, preset?.name ?? "")}>
              <span className="flex items-center gap-1 text-sm">
                <input type="checkbox" checked={prefs.reverseWheelZoom} onChange={(e) => set({ reverseWheelZoom: e.target.checked })} /> Reverse mouse wheel zoom direction
              </span>
            </Row>
            <Row label="Mouse gestures" hint={kSettingsHints.gestures}>
              <Choice label="Mouse gestures" value={prefs.mouseGestures} options={[[0, "Off"], [4, "4 directions"], [8, "8 directions"]]} onChange={(mouseGestures) => set({ mouseGestures: mouseGestures as 0 | 4 | 8 })} />
            </Row>
            <h3 className="font-semibold">View rotation</h3>
            <Row label="Arrow keys" hint={kSettingsHints.arrows}>
              <Choice label="Arrow keys" value={kArrowSteps.includes(prefs.arrowStepDeg) ? prefs.arrowStepDeg : 15} options={kArrowSteps.map((d) => [d, `${d}°`])} onChange={(arrowStepDeg) => set({ arrowStepDeg })} />
            </Row>
            <Row label="View transitions" hint={kSettingsHints.transitions}>
              <Choice label="View transitions" value={nearestTransition(prefs.viewTransition)} options={kTransitions.map(([l, v]) => [v, l])} onChange={(viewTransition) => set({ viewTransition })} />
            </Row>
          </div>
        )}
        {shown === "keyboard" && commands && <KeyboardTab store={store} commands={commands} mac={mac} />}
    </Modal>
  );
}

function KeyboardTab({ store, commands, mac }: { store: UiStore; commands: Command[]; mac: boolean }) {
  const pref = useStore(store, (s) => s.prefs.keymap) as KeymapPref;
  const keymap = useMemo(() => buildKeymap(pref, mac), [pref, mac]);
  const [query, setQuery] = useState("");
  const [capturing, setCapturing] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<{ id: string; spec: string; result: AddOutcome } | null>(null);
  const titles = useMemo(() => new Map(commands.map((c) => [c.id, c.title])), [commands]);
  const titleOf = (id: string) => titles.get(id) ?? id;
  const write = (next: KeymapPref) => store.getState().setPrefs({ keymap: next as { preset: KeymapPreset; overrides: Record<string, string[]> } });
  const rows = editorRows(commands, keymap, pref, query, mac);
  const conflicts = conflictLines(keymap, titleOf, mac);
  const tinted = new Set(conflicts.flatMap((c) => c.ids));
  return (
    <div className="text-sm">
      <div className="mb-2 flex items-center gap-2">
        <span>Shortcut preset</span>
        <select aria-label="Shortcut preset" value={pref.preset} onChange={(e) => write({ ...pref, preset: e.target.value })}>
          {kKeymapPresets.map((p) => (
            <option key={p} value={p}>{kPresetLabels[p]}</option>
          ))}
        </select>
        <button disabled={Object.keys(pref.overrides).length === 0} onClick={() => write(resetAll(pref))}>{`Reset all to ${kPresetLabels[pref.preset] ?? pref.preset}`}</button>
      </div>
      <p className="mb-2 text-xs text-slate-500">{editorNote(mac)}</p>
      <input className="mb-2 w-full rounded border border-slate-300 px-1" placeholder="Search commands or keys…" value={query} onChange={(e) => setQuery(e.target.value)} />
      {conflicts.map((c) => (
        <p key={c.text} className="text-xs text-amber-700">{c.text}</p>
      ))}
      {outcome?.result.kind === "reserved" && <p role="alert" className="text-red-700">{outcome.result.message}</p>}
      {outcome?.result.kind === "conflict" && (
        <div role="alert" className="mb-2 rounded border border-amber-400 p-2">
          <p>{outcome.result.message}</p>
          <button onClick={() => (write(reassignKey(pref, keymap, outcome.id, outcome.spec, mac)), setOutcome(null))}>{outcome.result.reassignLabel}</button>{" "}
          <button onClick={() => (write(keepBothKey(pref, keymap, outcome.id, outcome.spec, mac)), setOutcome(null))}>Keep both</button>{" "}
          <button onClick={() => setOutcome(null)}>Cancel</button>
        </div>
      )}
      <div className="overflow-y-auto" style={{ maxHeight: "42vh" }}>
        {rows.length === 0 && <p>{`No commands match “${query.trim()}”.`}</p>}
        <table className="w-full">
          <tbody>
            {rows.map(({ command, specs, overridden }) => (
              <tr key={command.id} className={tinted.has(command.id) ? "bg-amber-50" : ""}>
                <td>{command.title}</td>
                <td className="text-xs text-slate-500">{command.group}</td>
                <td>
                  {specs.map((spec) => (
                    <span key={spec} className="mr-1 rounded border px-1 text-xs">
                      {displaySpec(spec, mac)}
                      <button aria-label={`Remove ${displaySpec(spec, mac)}`} onClick={() => write(removeKey(pref, keymap, command.id, spec))}>×</button>
                    </span>
                  ))}
                  {capturing === command.id ? (
                    <input
                      autoFocus
                      readOnly
                      className="w-24 animate-pulse rounded border px-1 text-xs"
                      value="Press keys…"
                      onBlur={() => setCapturing(null)}
                      onKeyDown={(e) => {
                        e.preventDefault();
                        e.stopPropagation();
                        if (e.key === "Escape") return setCapturing(null);
                        const chord = pressChord(e, mac);
                        if (!chord) return;
                        setCapturing(null);
                        const spec = chordToSpec(chord, mac);
                        const result = addKey(pref, keymap, command.id, spec, mac, titleOf);
                        if (result.kind === "added") {
                          write(result.pref);
                          setOutcome(null);
                        } else setOutcome({ id: command.id, spec, result });
                      }}
                    />
                  ) : (
                    <button aria-label={`Add shortcut for ${command.title}`} onClick={() => setCapturing(command.id)}>+</button>
                  )}
                  {overridden && (() => {
                    const r = resetLabels(pref, command.id, command.title, mac);
                    return <button aria-label={r.label} title={r.tip} onClick={() => write(resetKey(pref, command.id))}>↺</button>;
                  })()}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

export function ShortcutSheet({ store, commands, mac, onCustomize, onClose }: { store: UiStore; commands: Command[]; mac: boolean; onCustomize: () => void; onClose: () => void }) {
  const pref = useStore(store, (s) => s.prefs.keymap);
  const nav = useStore(store, (s) => s.view.navPreset);
  const [query, setQuery] = useState("");
  const sheet = shortcutSheet(commands, buildKeymap(pref, mac), query, mac);
  return (
    <Modal
      title="Keyboard shortcuts"
      width={760}
      onClose={onClose}
      footer={
        <>
          <span className="mr-auto text-xs text-slate-500">{`Keys: ${kPresetLabels[pref.preset] ?? pref.preset} · Mouse: ${kPresetNames[nav].name}`}</span>
          <button onClick={onCustomize}>Customize…</button>
          <button className="font-semibold" onClick={onClose}>Done</button>
        </>
      }
    >
        <input autoFocus className="mb-2 w-full rounded border border-slate-300 px-1" placeholder="Search shortcuts…" value={query} onChange={(e) => setQuery(e.target.value)} />
        {sheet.empty && <p>{sheet.empty}</p>}
        <div className="columns-2">
          {sheet.groups.map((g) => (
            <section key={g.heading} className="mb-2 break-inside-avoid">
              <h3 className="font-semibold">{g.heading}</h3>
              {g.rows.map((r) => (
                <div key={r.title} className="flex justify-between gap-2">
                  <span>{r.title}</span>
                  <span className="text-xs">{r.keys.join("  ")}</span>
                </div>
              ))}
            </section>
          ))}
          <section className="mb-2 break-inside-avoid">
            <h3 className="font-semibold">{`Mouse · ${kPresetNames[nav].name}`}</h3>
            <p>{kPresetNames[nav].summary}</p>
          </section>
        </div>
    </Modal>
  );
}
