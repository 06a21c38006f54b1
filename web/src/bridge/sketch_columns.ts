// A changed part's sketch entities arrive in columns beside its document
// ("sketchEntities"), not inside it: an imported drawing's circles were 62
// bytes of text each, and their parse built as much again as the page keeps
// of them before the engine's first collection. Each element names a sketch
// feature by its position in the document's feature list; "kinds" holds one
// letter per entity in the sketch's order (p point, l line, a arc, c circle,
// upper case for construction geometry, o one taken whole from "others"),
// "ids" and "numbers" the lettered entities' ids and coordinates in order.
// The entities are put back into their sketches as the document would have
// held them, so no reader of a change sees the difference.

type Row = Record<string, unknown>;

const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);

/** The entities one element of the columns describes, or null when its shape is not that of the columns. */
export function entitiesFromColumns(columns: Row): unknown[] | null {
  const { kinds, ids, numbers: n, others } = columns;
  if (typeof kinds !== "string" || !Array.isArray(ids) || !Array.isArray(n) || !Array.isArray(others)) return null;
  const out: unknown[] = new Array(kinds.length);
  let k = 0;
  let next = 0;
  let other = 0;
  for (let i = 0; i < kinds.length; i++) {
    const letter = kinds.charCodeAt(i);
    if (letter === 111 /* o */) {
      if (other >= others.length) return null;
      out[i] = others[other++];
      continue;
    }
    if (next >= ids.length) return null;
    const id = ids[next++];
    // Upper case marks construction geometry; the member comes last, as the document writes it.
    const construction = letter < 97;
    let entity: Row;
    switch (construction ? letter + 32 : letter) {
      case 112 /* p */:
        entity = { type: "point", id, at: [n[k], n[k + 1]] };
        k += 2;
        break;
      case 108 /* l */:
        entity = { type: "line", id, start: [n[k], n[k + 1]], end: [n[k + 2], n[k + 3]] };
        k += 4;
        break;
      case 97 /* a */:
        entity = { type: "arc", id, center: [n[k], n[k + 1]], start: [n[k + 2], n[k + 3]], end: [n[k + 4], n[k + 5]] };
        k += 6;
        break;
      case 99 /* c */:
        entity = { type: "circle", id, center: [n[k], n[k + 1]], radius: n[k + 2] };
        k += 3;
        break;
      default:
        return null;
    }
    if (construction) entity.construction = true;
    out[i] = entity;
    if (k > n.length) return null;
  }
  return next === ids.length && k === n.length && other === others.length ? out : null;
}

/**
 * Puts the entities of a change's columns back into the sketches of its document and drops the columns; a
 * change without them is left as it came. Every listener of the change hears the same object, so the first to
 * take it in does the work for all. An element that names no sketch of the document, or whose columns do not
 * add up, is passed over.
 */
export function withSketchEntities<T>(change: T): T {
  if (!isRow(change) || !("sketchEntities" in change)) return change;
  const columns = change.sketchEntities;
  delete change.sketchEntities;
  const features = isRow(change.document) && Array.isArray(change.document.features) ? change.document.features : null;
  if (!features || !Array.isArray(columns)) return change;
  for (const element of columns) {
    if (!isRow(element) || typeof element.feature !== "number") continue;
    const feature: unknown = features[element.feature];
    if (!isRow(feature) || feature.type !== "sketch" || "entities" in feature) continue;
    const entities = entitiesFromColumns(element);
    if (entities) feature.entities = entities;
  }
  return change;
}
