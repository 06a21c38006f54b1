// The inspector's parameter field: what it shows of a parameter and the
// change a typed text makes. A plain length shows in the display unit and a
// bare number typed is read in it (as the on-canvas fields read theirs); an
// expression, an angle or a count shows and takes its stored text, as the
// Parameters panel's value field does.
import { formatValue, isPlainNumber } from "../expr/expressions";
import type { Parameter } from "../expr/parameters";
import { parseLengthEntry, showInField, type DisplayUnit } from "../units/display_units";
import { parameterValueOperation } from "./history";

const isLength = (p: Parameter) => (p.unit ?? "mm") === "mm";

/** Whether the field shows the value in the display unit (a plain length). */
export function showsDisplayUnit(p: Parameter): boolean {
  return isLength(p) && isPlainNumber(p.value);
}

/** The field's text for the parameter. */
export function inspectorFieldText(p: Parameter, display: DisplayUnit): string {
  return showsDisplayUnit(p) ? showInField(Number(p.value), display) : formatValue(p.value);
}

/** The set_parameter operation a typed text makes; null leaves the parameter as it is. */
export function inspectorFieldOperation(p: Parameter, display: DisplayUnit, text: string): Record<string, unknown> | null {
  const shown = inspectorFieldText(p, display);
  const t = text.trim();
  if (t === "" || t === shown) return null;
  if (!isLength(p)) return parameterValueOperation(p, shown, t);
  const entry = parseLengthEntry(t, display);
  if (!entry.ok) return null;
  return { op: "set_parameter", name: p.name, value: "mm" in entry ? entry.mm : entry.expression };
}
