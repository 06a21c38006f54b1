// The bill of materials as CSV text, the clipboard and file form of the BOM
// panel. Text cells that a spreadsheet would run as a formula get a leading
// "'", so a part name such as "=HYPERLINK(…)" stays text.

export interface BomItem {
  item?: number | string;
  number?: number | string | null;
  name: string;
  quantity: number;
  source?: string | null;
  path?: string | null;
  volume?: number | null;
  mass?: number | null;
  components?: string[];
}

export const kBomHeader = "Item,Name,Quantity,Source,Path,Volume (mm³),Mass each (g),Mass total (g),Components";

function quote(field: string): string {
  return /[",\r\n]/.test(field) ? `"${field.replace(/"/g, '""')}"` : field;
}

/** A text cell: neutralised against formula evaluation, then quoted. */
function textCell(value: string | null | undefined): string {
  const v = value ?? "";
  return quote(/^[=+\-@\t\r]/.test(v) ? `'${v}` : v);
}

function number3(v: number | null | undefined): string {
  if (v === null || v === undefined || !Number.isFinite(v)) return "";
  const text = v.toFixed(3);
  return Number(text) === 0 ? (0).toFixed(3) : text;
}

export function bomCsv(items: BomItem[]): string {
  const lines = [kBomHeader];
  for (const it of items) {
    const mass = it.mass;
    const total = mass !== null && mass !== undefined && Number.isFinite(mass) ? mass * it.quantity : null;
    lines.push(
      [
        quote(String(it.number ?? it.item ?? "")),
        textCell(it.name),
        String(it.quantity),
        textCell(it.source),
        textCell(it.path),
        number3(it.volume),
        number3(mass),
        number3(total),
        textCell((it.components ?? []).join(" ")),
      ].join(","),
    );
  }
  return lines.map((l) => `${l}\r\n`).join("");
}

export function bomFileName(assemblyName: string): string {
  return `${assemblyName.replace(/[^A-Za-z0-9_.-]+/g, "-")}-bom.csv`;
}
