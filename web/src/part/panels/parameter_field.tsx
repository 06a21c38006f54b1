// The one edit of a parameter's value field, shared by the inspector's row
// and the Parameters panel: the text it shows, Enter or leaving the field to
// commit, Escape to put the stored value back, a commit of the same text
// while one runs ignored, and the unit the text is read in.
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { useUi } from "../../store/hooks";
import type { Parameter } from "../../expr/parameters";
import { parameterFieldCommit, parameterUnitLabel, parameterValueFieldText } from "../parameter_entry";
import { usePartController } from "./part_context";

export interface ParameterField {
  /** The props of the value's text input. */
  input: {
    value: string;
    readOnly: boolean;
    onChange(e: ChangeEvent<HTMLInputElement>): void;
    onKeyDown(e: KeyboardEvent<HTMLInputElement>): void;
    onBlur(): void;
  };
  /** Written beside the field: what a bare number typed means. */
  unit: string;
  /** Why the typed text was not taken ("Unknown unit …"), until it is changed or put back. */
  error: string | null;
}

export function useParameterField(p: Parameter, modelId: string): ParameterField {
  const controller = usePartController();
  const display = useUi((s) => s.prefs.units);
  const shown = parameterValueFieldText(p.value, p.unit, display);
  const [text, setText] = useState(shown);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef<string | null>(null);
  const restore = () => {
    setText(shown);
    setError(null);
  };
  useEffect(restore, [shown]);
  const commit = async () => {
    const read = parameterFieldCommit(p, display, text);
    if ("error" in read) return setError(read.error);
    if ("restore" in read || !controller) return restore();
    if (busy.current === text) return;
    busy.current = text;
    const result = await controller.apply(modelId, [read.op]);
    busy.current = null;
    if (!result?.ok) restore();
  };
  return {
    input: {
      value: text,
      readOnly: !controller,
      onChange: (e) => {
        setText(e.target.value);
        setError(null);
      },
      onKeyDown: (e) => {
        if (e.key === "Enter") void commit();
        if (e.key === "Escape") restore();
      },
      onBlur: () => void commit(),
    },
    unit: parameterUnitLabel(p.unit, display),
    error,
  };
}
