// The field kinds every feature form is made of: expression fields (unit
// aware for lengths), vectors, choices and check boxes.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { showInField, type DisplayUnit } from "../../units/display_units";
import { formatValue, type StoredValue } from "../../expr/expressions";
import { checkField, readField, type FieldUnit, type ParameterContext } from "../feature_editor";

export interface FieldEnv {
  params: ParameterContext;
  display: DisplayUnit;
  /** The Settings' decimal places for lengths shown in another unit than millimetres. */
  decimals?: number;
}

function shown(value: unknown, unit: FieldUnit, display: DisplayUnit, decimals?: number): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "number" && unit === "mm") return showInField(value, display, decimals);
  return formatValue(value as StoredValue);
}

export interface ExprFieldProps {
  label: string;
  value: unknown;
  onChange(value: StoredValue | undefined): void;
  env: FieldEnv;
  unit?: FieldUnit;
  required?: boolean;
  rule?: (v: number) => string | null;
  placeholder?: string;
  hint?: string;
  autoFocus?: boolean;
  paramMenu?: boolean;
  valueLine?: boolean;
  compact?: boolean;
}

export function ExprField(props: ExprFieldProps) {
  const unit = props.unit ?? "mm";
  const [text, setText] = useState(() => shown(props.value, unit, props.env.display, props.env.decimals));
  const [unitError, setUnitError] = useState<string | null>(null);
  const [menu, setMenu] = useState(false);
  const emitted = useRef<unknown>(props.value);
  useEffect(() => {
    // A value that came from this field's own typing keeps the text as typed.
    if (JSON.stringify(emitted.current) === JSON.stringify(props.value)) return;
    emitted.current = props.value;
    setText(shown(props.value, unit, props.env.display, props.env.decimals));
  }, [props.value, unit, props.env.display, props.env.decimals]);
  const check = checkField(props.value as StoredValue | undefined, { required: props.required, unit, rule: props.rule }, props.env.params);
  const error = unitError ?? check.error;
  const commit = (t: string) => {
    setText(t);
    const read = readField(t, unit, props.env.display);
    if (!read.ok) return setUnitError(read.error);
    setUnitError(null);
    emitted.current = read.value;
    props.onChange(read.value);
  };
  return (
    <label className={`block min-w-0 ${props.compact ? "flex-1" : "mb-1"}`}>
      {!props.compact && <span className="text-xs text-slate-600">{props.label}</span>}
      <span className="flex items-center gap-1">
        <input
          aria-label={props.label}
          value={text}
          placeholder={props.placeholder ?? (props.required ? "" : "auto")}
          autoFocus={props.autoFocus}
          className={`min-w-0 flex-1 rounded border px-1 ${error ? "border-red-500" : "border-slate-300"}`}
          onChange={(e) => commit(e.target.value)}
          onKeyDown={(e) => e.key === "Escape" && (e.currentTarget.blur(), e.stopPropagation())}
        />
        {!props.compact && unit === "mm" && <span className="text-xs">{props.env.display}</span>}
        {!props.compact && unit === "deg" && <span className="text-xs">°</span>}
        {props.paramMenu !== false && !props.compact && (
          <span className="relative">
            <button type="button" aria-label="Use a parameter" className="px-1 text-xs" onClick={() => setMenu((m) => !m)}>
              ƒx
            </button>
            {menu && (
              <span role="menu" className="absolute right-0 z-30 block min-w-32 rounded border bg-white shadow">
                {props.env.params.parameters.length === 0 ? (
                  <span className="block px-2 text-xs">No parameters yet</span>
                ) : (
                  props.env.params.parameters.map((p) => (
                    <button
                      key={p.name}
                      role="menuitem"
                      type="button"
                      className="flex w-full gap-2 px-2 text-left text-xs hover:bg-slate-100"
                      onClick={() => {
                        setMenu(false);
                        props.onChange(p.name);
                      }}
                    >
                      <span className="flex-1 font-mono">{p.name}</span>
                      <span>{props.env.params.values.get(p.name) ?? "—"}</span>
                    </button>
                  ))
                )}
              </span>
            )}
          </span>
        )}
      </span>
      {error ? (
        <span className="block text-xs text-red-600">{error}</span>
      ) : (
        props.valueLine !== false && check.valueLine && <span className="block text-xs text-slate-500">{check.valueLine}</span>
      )}
      {props.hint && <span className="block text-xs text-slate-500">{props.hint}</span>}
    </label>
  );
}

export function VectorField(props: { label: string; value: unknown; onChange(v: unknown[] | undefined): void; env: FieldEnv; axes?: string[]; unit?: FieldUnit; optional?: boolean; hint?: string }) {
  const axes = props.axes ?? ["X", "Y", "Z"];
  const list = Array.isArray(props.value) ? (props.value as unknown[]) : [];
  const set = (i: number, v: StoredValue | undefined) => {
    const next = axes.map((_, k) => (k === i ? v : list[k]));
    if (props.optional && next.every((c) => c === undefined || c === "")) return props.onChange(undefined);
    props.onChange(next.map((c) => (c === undefined || c === "" ? 0 : c)));
  };
  const firstError = axes
    .map((a, i) => ({ a, e: list[i] === undefined ? null : checkField(list[i] as StoredValue, { unit: props.unit ?? "mm" }, props.env.params).error }))
    .find((x) => x.e);
  return (
    <div className="mb-1">
      <span className="text-xs text-slate-600">
        {props.label}
        {(props.unit ?? "mm") === "mm" ? ` (${props.env.display})` : ""}
      </span>
      <div className="flex gap-1">
        {axes.map((a, i) => (
          <span key={a} className="flex min-w-0 flex-1 items-center gap-0.5">
            <span className="text-xs">{a}</span>
            <ExprField compact label={`${props.label} ${a}`} value={list[i]} onChange={(v) => set(i, v)} env={props.env} unit={props.unit ?? "mm"} placeholder={props.optional ? "" : "0"} valueLine={false} paramMenu={false} />
          </span>
        ))}
      </div>
      {firstError && <span className="text-xs text-red-600">{`${firstError.a}: ${firstError.e}`}</span>}
      {props.hint && <span className="block text-xs text-slate-500">{props.hint}</span>}
    </div>
  );
}

export interface Choice<T> {
  value: T;
  label: string;
  tip?: string;
}

/** Segmented buttons; the default (first) choice is stored as absence. */
export function Segmented<T>(props: { label: string; value: T; choices: ReadonlyArray<Choice<T>>; onChange(v: T): void; disabled?: (v: T) => string | null }) {
  return (
    <div className="mb-1">
      <span className="text-xs text-slate-600">{props.label}</span>
      <div role="radiogroup" aria-label={props.label} className="flex flex-wrap gap-0.5">
        {props.choices.map((c) => {
          const off = props.disabled?.(c.value) ?? null;
          return (
            <button
              key={String(c.value)}
              type="button"
              role="radio"
              aria-checked={c.value === props.value}
              title={off ?? c.tip}
              disabled={!!off}
              className={`rounded border px-1.5 text-xs disabled:opacity-40 ${c.value === props.value ? "border-sky-600 bg-sky-100" : "border-slate-300"}`}
              onClick={() => props.onChange(c.value)}
            >
              {c.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function Select<T>(props: { label: string; value: T; choices: ReadonlyArray<Choice<T>>; onChange(v: T): void }) {
  const index = Math.max(0, props.choices.findIndex((c) => c.value === props.value));
  return (
    <label className="mb-1 block">
      <span className="text-xs text-slate-600">{props.label}</span>
      <select aria-label={props.label} className="w-full rounded border border-slate-300" value={index} onChange={(e) => props.onChange(props.choices[Number(e.target.value)]!.value)}>
        {props.choices.map((c, i) => (
          <option key={i} value={i} title={c.tip}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function Check(props: { label: string; checked: boolean; onChange(v: boolean): void; hint?: string; disabled?: boolean }) {
  return (
    <label className="mb-1 block text-sm">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(e) => props.onChange(e.target.checked)} /> {props.label}
      {props.hint && <span className="block text-xs text-slate-500">{props.hint}</span>}
    </label>
  );
}

export function Section(props: { title: string; meta?: ReactNode; children: ReactNode }) {
  return (
    <fieldset className="mb-2 min-w-0 border-t border-slate-200 pt-1">
      <legend className="text-xs font-semibold uppercase text-slate-500">
        {props.title} {props.meta !== undefined && <span className="font-normal">{props.meta}</span>}
      </legend>
      {props.children}
    </fieldset>
  );
}

export const Info = ({ children, tone = "info" }: { children: ReactNode; tone?: "info" | "warning" }) => (
  <p className={`mb-1 rounded px-1 text-xs ${tone === "warning" ? "bg-amber-50 text-amber-800" : "bg-sky-50 text-sky-900"}`}>{children}</p>
);
