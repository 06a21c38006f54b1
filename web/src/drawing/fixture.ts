// The drawing state fixture of the tests: a two-sheet drawing of a bracket
// in the shape the shell answers, read through the page's own reader.
import raw from "../../testdata/drawing/bracket_state.json";
import { readDrawingState, type DrawingState } from "./state";

export const kBracketRaw: unknown = raw;

export function bracketState(change?: (raw: any) => void): DrawingState {
  const copy = structuredClone(raw) as any;
  change?.(copy);
  const read = readDrawingState(copy);
  if (!read.ok) throw new Error(read.error);
  return read.state;
}
