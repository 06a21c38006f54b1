// Texts of the status line: entity labels, the selection and the hover.
import type { ModelSummary } from "../bridge/model_source";
import { lookupBodyKey } from "../store/body_keys";
import type { EntityRef } from "../store/ui_store";
import { durationText, plural } from "./flows";

export function entityLabel(models: ModelSummary[], e: EntityRef): string {
  const body = lookupBodyKey(models, e.bodyId)?.body.name ?? e.bodyId;
  if (e.kind === "body") return body;
  const kind = e.kind === "face" ? "Face" : e.kind === "edge" ? "Edge" : "Vertex";
  return `${kind} ${e.id} · ${body}`;
}

export function selectionText(models: ModelSummary[], selection: EntityRef[]): string {
  if (selection.length === 0) return "Nothing selected";
  if (selection.length === 1) return entityLabel(models, selection[0]!);
  const count = (k: EntityRef["kind"]) => selection.filter((e) => e.kind === k).length;
  const parts = [
    [count("body"), "body", "bodies"],
    [count("face"), "face", "faces"],
    [count("edge"), "edge", "edges"],
    [count("vertex"), "vertex", "vertices"],
  ] as const;
  return `${parts.filter(([n]) => n > 0).map(([n, one, many]) => plural(n, one, many)).join(", ")} selected`;
}

export function hoverText(models: ModelSummary[], hover: EntityRef | null): string {
  return hover ? `→ ${entityLabel(models, hover)}` : "";
}

/**
 * The 3-D view's figures on the status line for the active document; a drawing shows none, since the view
 * behind its sheet still holds the last model's triangles.
 */
export function viewFigures(active: ModelSummary | undefined, triangles: number): string[] {
  if (active?.kind === "drawing") return [];
  return [`${triangles} tris`, plural(active?.bodies.length ?? 0, "body", "bodies")];
}

export function statusTooltip(message: string, kernelMs: number | null, clientMs: number | null): string {
  return kernelMs !== null || clientMs !== null ? `${message}\nKernel ${durationText(kernelMs)} · viewer ${durationText(clientMs)}` : message;
}
