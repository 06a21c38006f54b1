// The part controller's answer to a sketch solve when the shell has no
// solver: the page's solver with the part's parameters, plus the region
// counts the sketch editor shows.
import { evaluateValue, type StoredValue } from "../expr/expressions";
import { evaluateParameters, type Parameter } from "../expr/parameters";
import { loopHoleFlags, type SketchEntity } from "./geometry";
import { loopPolygon, sketchRegions } from "./regions";
import { solveSketchLocally, type DragRequest, type SketchContent } from "./solver";

export function solveSketchInPage(
  parameters: Parameter[],
  sketch: Partial<SketchContent> & { profiles?: unknown[] },
  drag: DragRequest | null = null,
) {
  const table = evaluateParameters(parameters);
  const evaluate = (value: unknown) =>
    evaluateValue(value as StoredValue, (name) => {
      const error = table.errors.get(name);
      if (error !== undefined) throw new Error(`parameter "${name}" is invalid (${error})`);
      return table.values.get(name);
    });
  const { entities, report } = solveSketchLocally(
    { entities: sketch.entities ?? [], constraints: sketch.constraints ?? [], dimensions: sketch.dimensions ?? [] },
    evaluate,
    drag,
  );
  const regions = sketchRegions(entities as SketchEntity[]);
  const holes = loopHoleFlags(regions.loops.map(loopPolygon));
  return {
    ...report,
    entities,
    regions: holes.filter((h) => !h).length + (sketch.profiles?.length ?? 0),
    ...(regions.open.length ? { openSegments: regions.open } : {}),
  };
}
