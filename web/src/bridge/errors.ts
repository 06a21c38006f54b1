// The one error shape that crosses the bridge, and the user text of any
// thrown value.

export interface ErrorBody {
  code: string;
  message: string;
  hint?: string;
  featureId?: string;
  opIndex?: number;
}

export function isErrorBody(value: unknown): value is ErrorBody {
  if (value === null || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.code === "string" && typeof v.message === "string";
}

export function errorText(value: unknown): string {
  if (isErrorBody(value)) {
    return typeof value.hint === "string" && value.hint !== ""
      ? `${value.message} (${value.hint})`
      : value.message;
  }
  if (value instanceof Error) return value.message;
  return String(value);
}

/** Document commands: a non-body rejection keeps its text or string form. */
export function documentRejection(value: unknown): ErrorBody {
  if (isErrorBody(value)) return value;
  return { code: "internal", message: typeof value === "string" ? value : String(value) };
}

/** Service commands: as documents, but an error object gives its own message. */
export function serviceRejection(value: unknown): ErrorBody {
  if (isErrorBody(value)) return value;
  if (typeof value === "string") return { code: "internal", message: value };
  if (value instanceof Error) return { code: "internal", message: value.message };
  return { code: "internal", message: String(value) };
}

export function cancelled(message: string): ErrorBody {
  return { code: "cancelled", message };
}
