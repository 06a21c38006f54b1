// A parameter's typed values, read and shown by one rule wherever they are
// typed (the inspector's row, the Parameters panel's field, its add form and
// slider range): a length shows in the display unit, a bare number typed is
// read in it and a unit word wins, as every length field of the forms reads
// its text; an expression keeps its text, its unit words turned into
// millimetres; an angle or a count shows and takes its number as typed.
import { formatValue, isPlainNumber, type StoredValue } from "../expr/expressions";
import { setParameterOp, type Parameter } from "../expr/parameters";
import { parseLengthEntry, showInField, type DisplayUnit } from "../units/display_units";

export type ParameterUnit = "mm" | "deg" | "";

const unitOf = (p: Pick<Parameter, "unit">): ParameterUnit => (p.unit === "deg" || p.unit === "" ? p.unit : "mm");

/** The unit written beside a typed value: the display unit for a length, ° for an angle, nothing for a count. */
export function parameterUnitLabel(unit: string | undefined, display: DisplayUnit): string {
  const u = unitOf({ unit });
  return u === "deg" ? "°" : u === "" ? "" : display;
}

/** A stored value as its field shows it. */
export function parameterValueFieldText(value: StoredValue, unit: string | undefined, display: DisplayUnit): string {
  return unitOf({ unit }) === "mm" && isPlainNumber(value) ? showInField(Number(value), display) : formatValue(value);
}

export type ValueRead = { ok: true; value: StoredValue } | { ok: false; error: string };

/** A typed value as it is stored: millimetres for a length, the number or expression text otherwise. */
export function readParameterValue(text: string, unit: string | undefined, display: DisplayUnit): ValueRead {
  const t = text.trim();
  if (t === "") return { ok: false, error: "Value required" };
  if (unitOf({ unit }) !== "mm") return { ok: true, value: isPlainNumber(t) ? Number(t) : t };
  const entry = parseLengthEntry(t, display);
  if (!entry.ok) return entry;
  return { ok: true, value: "mm" in entry ? entry.mm : entry.expression };
}

export type FieldCommit = { op: Record<string, unknown> } | { restore: true } | { error: string };

/** What committing the value field does: set the parameter, put the stored value back, or say what is wrong. */
export function parameterFieldCommit(p: Parameter, display: DisplayUnit, text: string): FieldCommit {
  const t = text.trim();
  if (t === "" || t === parameterValueFieldText(p.value, p.unit, display)) return { restore: true };
  const read = readParameterValue(t, p.unit, display);
  if (!read.ok) return { error: read.error };
  return { op: setParameterOp(p.name, { value: read.value }) };
}

/** The add form's operation: the value read by the rule of the unit chosen. */
export function addParameterOperation(name: string, valueText: string, unit: ParameterUnit, display: DisplayUnit): { op: Record<string, unknown> } | { error: string } {
  const read = readParameterValue(valueText, unit, display);
  return read.ok ? { op: setParameterOp(name, { value: read.value, unit }) } : { error: read.error };
}

/** A slider bound as its field shows it (bounds are stored numbers). */
export const rangeFieldText = (bound: number, unit: string | undefined, display: DisplayUnit) => parameterValueFieldText(bound, unit, display);

/** The slider range form's operation; null while the two bounds are not numbers with minimum below maximum. */
export function sliderRangeOperation(p: Pick<Parameter, "name" | "unit">, minText: string, maxText: string, display: DisplayUnit): Record<string, unknown> | null {
  const min = readParameterValue(minText, p.unit, display);
  const max = readParameterValue(maxText, p.unit, display);
  if (!min.ok || !max.ok || typeof min.value !== "number" || typeof max.value !== "number") return null;
  if (!Number.isFinite(min.value) || !Number.isFinite(max.value) || !(min.value < max.value)) return null;
  return setParameterOp(p.name, { min: min.value, max: max.value });
}
