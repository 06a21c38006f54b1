// The part's sections of the inspector: the selected feature with its status,
// and the parameter list in dense form, each value a field that changes it.
import { useUi } from "../../store/hooks";
import { evaluateParameters, type Parameter } from "../../expr/parameters";
import { durationText } from "../../flows/flows";
import { displayName, kindLabel, windowWords } from "../catalogue";
import { reportFeatures } from "../part_state";
import { parameterValueText } from "../history";
import { isPlainNumber } from "../../expr/expressions";
import { useActivePart } from "./part_context";
import { useParameterField } from "./parameter_field";

export function PartInspectorSections() {
  const part = useActivePart();
  const selected = useUi((s) => s.selectedFeatureId);
  if (!part?.state) return null;
  const features = part.state.document.features ?? [];
  const feature = features.find((f) => f.id === selected);
  const record = feature ? reportFeatures(part.state.report).find((r) => r.id === feature.id) : undefined;
  const params = part.state.document.parameters ?? [];
  const evaluated = evaluateParameters(params);
  const statusWord = record ? record.status.charAt(0).toUpperCase() + record.status.slice(1) : "";
  return (
    <div className="text-sm">
      {feature && (
        <section aria-label="Feature" className="border-b p-2">
          <h3 className="flex text-xs font-semibold uppercase text-slate-500">
            <span className="flex-1">Feature</span>
            <span className="font-normal">{kindLabel(feature.type ?? "")}</span>
          </h3>
          {/* The name alone: the feature's id is the program's handle, no word of the user's. */}
          <div>{displayName(features, feature)}</div>
          {record && (
            <div className={`mt-1 rounded px-1 text-xs ${record.status === "error" ? "bg-red-50 text-red-700" : "bg-slate-50"}`}>
              {`${statusWord}${record.message ? ` · ${windowWords(record.message, features)}` : ""}${record.status === "ok" && typeof record.ms === "number" ? ` · ${durationText(record.ms)}` : ""}`}
            </div>
          )}
        </section>
      )}
      <section aria-label="Parameters" className="p-2">
        <h3 className="flex text-xs font-semibold uppercase text-slate-500">
          <span className="flex-1">Parameters</span>
          {params.length > 0 && <span className="font-normal">{params.length}</span>}
        </h3>
        {/* The heading never stands over nothing: a part without parameters says so. */}
        {params.length === 0 && <p className="text-xs text-slate-500">No parameters yet</p>}
        {params.map((p) => (
          <ParameterField key={p.name} p={p} modelId={part.modelId} value={evaluated.values.get(p.name)} error={evaluated.errors.get(p.name)} />
        ))}
      </section>
    </div>
  );
}

/** One parameter: its name, a value field that sets it on Enter or leaving, its unit, and what it comes to. */
function ParameterField({ p, modelId, value, error }: { p: Parameter; modelId: string; value: number | undefined; error: string | undefined }) {
  const field = useParameterField(p, modelId);
  const units = useUi((s) => s.prefs.units);
  return (
    <div className="text-xs">
      <div className="flex items-center gap-1">
        <span className="flex-1 font-mono">{p.name}</span>
        <input aria-label={`${p.name} value in the inspector`} title={p.description || undefined} className="w-20 rounded border px-1 text-right" {...field.input} />
        <span className="w-6">{field.unit}</span>
      </div>
      {field.error ? (
        <div className="text-right text-red-600">{field.error}</div>
      ) : (
        !isPlainNumber(p.value) && <div className={`text-right ${error ? "text-red-600" : ""}`}>{error ?? `= ${parameterValueText(value, p.unit, units)}`}</div>
      )}
    </div>
  );
}
