// A body key names one body of one model: the model id, "/" and the body id.
import type { BodyRecord, ModelSummary } from "../bridge/model_source";

export function bodyKey(modelId: string, bodyId: string): string {
  return `${modelId}/${bodyId}`;
}

/** Splits at the first "/"; a key without one is a body id of no model. */
export function splitBodyKey(key: string): { modelId: string; bodyId: string } {
  const slash = key.indexOf("/");
  return slash < 0 ? { modelId: "", bodyId: key } : { modelId: key.slice(0, slash), bodyId: key.slice(slash + 1) };
}

export function lookupBodyKey(models: ModelSummary[], key: string): { model: ModelSummary; body: BodyRecord } | null {
  const { modelId, bodyId } = splitBodyKey(key);
  const model = models.find((m) => m.modelId === modelId);
  const body = model?.bodies.find((b) => b.bodyId === bodyId);
  return model && body ? { model, body } : null;
}
