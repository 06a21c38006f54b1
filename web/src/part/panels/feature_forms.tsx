// The form of each feature kind, made of the shared field kinds and
// controls; every change goes through the form context's setter.
import type { StoredValue } from "../../expr/expressions";
import { changeHoleEnd, changeHoleKind, changeHoleStandard, type HoleKind, type Standard } from "../hole_tables";
import { atLeast, draftAngleRule, nonZero, positive, type Draft } from "../feature_editor";
import {
  addableSections, appendSegment, basePlane, countToggle, directEditText, edgeFooter, edgeSelectorHint, faceSelectorHint, firstSolidInfo, helixNote, importInfo, kBasePlanes,
  kEndConditions, kFacing, kOnFace, kOperations, moveItem, parseIds, patternCandidates, planeDefinedBy, quickAxis, resultSection, sectionRows, setEdgeKey, setEndCondition,
  setFaceKey, sketchChooser, sketchesBefore, switchAnchor, extrudeDirectionFor, withKey, switchCircleSize, switchPathType, axisLegend, kNewProfiles, kProfileLabels, profileSummary, switchSegment, targetOptions, twoSectionWarning, useSelectedEdges, useSelectedFaces,
  useSelectedLabel, type Pick,
} from "../form_controls";
import {
  addPosition, calloutBox, countersinkAnglePlaceholder, effectiveHole, kFitKinds, kHoleKinds, previewCallout, setCustom, setFlatBottom, setThreadFaces, setThreadStandard,
  sizeOptions, startFaceLine, threadClassPlaceholderFrom, threadSizeOptions, threadStandard, threadSummary, toggleCounterbore, useStandardSizes,
} from "../hole_form";
import { reportBodies, type PartDocument, type PartReport } from "../part_state";
import type { FeatureLike } from "../catalogue";
import { Check, ExprField, Info, Section, Segmented, Select, VectorField, type FieldEnv } from "./fields";
import { profileLoops } from "../../sketch/geometry";
import { pickPosition, type PickState } from "../hole_form";
import type { PartViewportHooks } from "./part_context";
import { useEffect, useRef, useState } from "react";

export interface FormContext {
  draft: Draft;
  set(key: string, value: unknown): void;
  replace(draft: Draft): void;
  document: PartDocument;
  report: PartReport | null;
  modelId: string;
  featureId: string | null;
  after: string | null;
  previewReport: PartReport | null;
  env: FieldEnv;
  /** Picks of the viewport selection of this model. */
  facePicks(): Pick[];
  edgePicks(): Pick[];
  /** Opens a new sketch session chaining back to `then`. */
  createSketch(then: string): void;
  viewport?: PartViewportHooks | null;
}

const gt = positive;

function PlanePicker({ ctx, keyName, label = "Plane" }: { ctx: FormContext; keyName: string; label?: string }) {
  const plane = (ctx.draft[keyName] ?? { base: "XY" }) as Draft;
  const base = typeof plane.base === "string" ? plane.base : "XY";
  return (
    <>
      <Segmented label={label} value={base} choices={kBasePlanes.map((p) => ({ value: p.value as string, label: p.value, tip: p.tip }))} onChange={(b) => ctx.set(keyName, basePlane(b, plane.offset))} />
      <Info>{kBasePlanes.find((p) => p.value === base)?.hint}</Info>
      <ExprField label="Offset" value={plane.offset} placeholder="0" env={ctx.env} onChange={(v) => ctx.set(keyName, basePlane(base, v))} />
    </>
  );
}

function Result({ ctx, kind }: { ctx: FormContext; kind: string }) {
  const bodies = reportBodies(ctx.report);
  const r = resultSection(kind, ctx.draft, !ctx.featureId, bodies.length);
  return (
    <Section title="Result">
      {r.info && <Info>{r.info}</Info>}
      {r.operation && (
        <Segmented label="Operation" value={ctx.draft.operation as string | undefined} choices={kOperations.map((o) => ({ value: o.value as string | undefined, label: o.label, tip: o.tip }))} onChange={(v) => ctx.replace(extrudeDirectionFor(withKey(ctx.draft, "operation", v), ctx.document.features ?? [], !ctx.featureId))} />
      )}
      {r.target && <Select label="Target body" value={ctx.draft.target as string | undefined} choices={targetOptions(bodies, ctx.draft.target)} onChange={(v) => ctx.set("target", v)} />}
    </Section>
  );
}

function SketchChooser({ ctx, kind, label = "Sketch" }: { ctx: FormContext; kind: string; label?: string }) {
  const features = ctx.document.features ?? [];
  const chooser = sketchChooser(features, sketchesBefore(features, ctx.featureId, ctx.after), ctx.draft.sketch, kind);
  if (chooser.warning)
    return (
      <Info tone="warning">
        {chooser.warning}{" "}
        <button type="button" className="underline" onClick={() => ctx.createSketch(chooser.then!)}>
          Create a sketch first
        </button>
      </Info>
    );
  return <Select label={label} value={(ctx.draft.sketch as string | undefined) ?? ""} choices={chooser.options} onChange={(v) => ctx.replace(extrudeDirectionFor(withKey(ctx.draft, "sketch", v || undefined), features, !ctx.featureId))} />;
}

function FaceSelector({ ctx, keyName, after }: { ctx: FormContext; keyName: string; after?: (selector: Draft) => Draft }) {
  const selector = (ctx.draft[keyName] ?? {}) as Draft;
  const picks = ctx.facePicks();
  const [open, setOpen] = useState(false);
  const near = Array.isArray(selector.near) ? (selector.near as unknown[]) : [];
  const put = (s: Draft) => ctx.set(keyName, after ? after(s) : s);
  return (
    <div className="mb-1">
      <div className="flex gap-1">
        <button
          type="button"
          disabled={picks.length === 0}
          className="rounded border px-1 text-xs disabled:opacity-40"
          onClick={() => {
            const r = useSelectedFaces(picks, reportBodies(ctx.report).length);
            if (r.target) ctx.replace({ ...ctx.draft, [keyName]: after ? after(r.selector) : r.selector, target: r.target });
            else put(r.selector);
          }}
        >
          {useSelectedLabel("faces", picks.length)}
        </button>
        <button type="button" className="rounded border px-1 text-xs" onClick={() => put(setFaceKey(selector, "near", undefined))}>
          Clear
        </button>
      </div>
      <Info>{faceSelectorHint(near.length > 0)}</Info>
      <button type="button" className="text-xs" onClick={() => setOpen((o) => !o)}>
        {countToggle(near.length, "face point", open)}
      </button>
      {open &&
        near.map((p, i) => (
          <div key={i} className="flex items-end gap-1">
            <VectorField label={`Point ${i + 1}`} value={p} env={ctx.env} onChange={(v) => put(setFaceKey(selector, "near", near.map((q, k) => (k === i ? v : q))))} />
            <button type="button" aria-label="Remove point" onClick={() => put(setFaceKey(selector, "near", near.filter((_, k) => k !== i)))}>
              ×
            </button>
          </div>
        ))}
      <button type="button" className="text-xs" title="Type the X, Y, Z coordinates of a point on (or near) a face" onClick={() => (setOpen(true), put(setFaceKey(selector, "near", [...near, [0, 0, 0]])))}>
        + Add point
      </button>
      <Select label="Facing" value={selector.normal as string | undefined} choices={kFacing.map(([value, label]) => ({ value: value as string | undefined, label }))} onChange={(v) => put(setFaceKey(selector, "normal", v))} />
      <Select label="On face" value={selector.plane as string | undefined} choices={kOnFace.map(([value, label]) => ({ value: value as string | undefined, label }))} onChange={(v) => put(setFaceKey(selector, "plane", v))} />
      <label className="block text-xs">
        Face ids
        <input aria-label="Face ids" placeholder="e.g. 3, 7" defaultValue={Array.isArray(selector.ids) ? (selector.ids as number[]).join(", ") : ""} className="w-full rounded border px-1" onBlur={(e) => put(setFaceKey(selector, "ids", parseIds(e.target.value)))} />
        <span className="text-slate-500">Ids of the current rebuild (fragile; prefer picks)</span>
      </label>
      <p className="text-xs text-slate-500">“Facing” and “On face” filter (AND); picked faces and ids choose among the filtered faces.</p>
    </div>
  );
}

function SurfaceFilter({ ctx }: { ctx: FormContext }) {
  const faces = (ctx.draft.faces ?? {}) as Draft;
  const put = (k: string, v: unknown) => ctx.set("faces", setFaceKey(faces, k, v));
  return (
    <>
      <Select
        label="Surface"
        value={faces.surface as string | undefined}
        choices={[[undefined, "Any surface"], ["plane", "Planes"], ["cylinder", "Cylinders"], ["cone", "Cones"], ["sphere", "Spheres"], ["torus", "Tori"], ["freeform", "Free-form"]].map(([value, label]) => ({ value: value as string | undefined, label: label as string }))}
        onChange={(v) => put("surface", v)}
      />
      <Select
        label="Shape"
        value={faces.concave as boolean | undefined}
        choices={[{ value: undefined, label: "Either" }, { value: true, label: "Concave (holes, inside fillets)" }, { value: false, label: "Convex (bosses, rounds)" }]}
        onChange={(v) => put("concave", v)}
      />
      <ExprField label="Diameter" value={faces.diameter} placeholder="any" hint="Only cylinders (or spheres) of this diameter, ±0.01 mm" env={ctx.env} onChange={(v) => put("diameter", v)} />
    </>
  );
}

function EdgeSelector({ ctx }: { ctx: FormContext }) {
  const selector = (ctx.draft.edges ?? {}) as Draft;
  const picks = ctx.edgePicks();
  const [open, setOpen] = useState(false);
  const near = Array.isArray(selector.near) ? (selector.near as number[][]) : [];
  const put = (s: Draft) => ctx.set("edges", s);
  const key = (k: string, v: unknown) => put(setEdgeKey(selector, k, v));
  return (
    <div className="mb-1">
      <div className="flex gap-1">
        <button
          type="button"
          disabled={picks.length === 0}
          className="rounded border px-1 text-xs disabled:opacity-40"
          onClick={() => {
            const r = useSelectedEdges(selector, picks, reportBodies(ctx.report).length);
            ctx.replace({ ...ctx.draft, edges: r.selector, ...(r.target ? { target: r.target } : {}) });
          }}
        >
          {useSelectedLabel("edges", picks.length)}
        </button>
        <button type="button" className="rounded border px-1 text-xs" onClick={() => key("near", undefined)}>
          Clear
        </button>
      </div>
      <Info>{edgeSelectorHint(near.length > 0)}</Info>
      <button type="button" className="text-xs" onClick={() => setOpen((o) => !o)}>
        {countToggle(near.length, "picked edge", open)}
      </button>
      {open &&
        near.map((p, i) => (
          <div key={i} className="flex gap-1 text-xs">
            <span className="flex-1">({p.join(", ")})</span>
            <button type="button" aria-label="Remove edge" onClick={() => key("near", near.filter((_, k) => k !== i))}>
              ×
            </button>
          </div>
        ))}
      <Check label="All edges" checked={!!selector.all} hint="Every edge of the target body" onChange={(v) => key("all", v)} />
      <Segmented label="Parallel to" value={selector.parallel as string | undefined} choices={[{ value: undefined, label: "Any" }, ...["X", "Y", "Z"].map((a) => ({ value: a as string | undefined, label: a, tip: `Straight edges parallel to ${a}` }))]} onChange={(v) => key("parallel", v)} />
      <Select label="On face" value={selector.plane as string | undefined} choices={kOnFace.map(([value, label]) => ({ value: value as string | undefined, label }))} onChange={(v) => key("plane", v)} />
      <Segmented label="Edge type" value={selector.type as string | undefined} choices={[{ value: undefined, label: "Any" }, { value: "line", label: "Line" }, { value: "circle", label: "Circle" }, { value: "curve", label: "Curve" }]} onChange={(v) => key("type", v)} />
      <ExprField label="Circle radius" value={selector.radius} placeholder="any" env={ctx.env} onChange={(v) => key("radius", v)} />
      <p className="text-xs text-slate-500">{edgeFooter(!!selector.all)}</p>
    </div>
  );
}

function FaceFeatureEnding({ ctx, kind }: { ctx: FormContext; kind: string }) {
  const bodies = reportBodies(ctx.report);
  if (bodies.length === 0) return <Info>{firstSolidInfo(kind, true, false) ?? "Needs a solid first: extrude a sketch or add a Box or Cylinder."}</Info>;
  if (bodies.length < 2) return null;
  return (
    <Section title="Result">
      <Select label="Target body" value={ctx.draft.target as string | undefined} choices={targetOptions(bodies, ctx.draft.target)} onChange={(v) => ctx.set("target", v)} />
    </Section>
  );
}

function SectionList({ ctx, keyName, kind }: { ctx: FormContext; keyName: "sections" | "guides"; kind: "loft" | "boundary" }) {
  const features = ctx.document.features ?? [];
  const above = sketchesBefore(features, ctx.featureId, ctx.after);
  const ids = (Array.isArray(ctx.draft[keyName]) ? ctx.draft[keyName] : []) as string[];
  const other = (Array.isArray(ctx.draft[keyName === "sections" ? "guides" : "sections"]) ? ctx.draft[keyName === "sections" ? "guides" : "sections"] : []) as string[];
  const put = (list: string[]) => ctx.set(keyName, keyName === "guides" && list.length === 0 ? undefined : list);
  const warning = keyName === "sections" ? twoSectionWarning(kind, ids.length, above.length) : null;
  const addable = keyName === "sections" ? addableSections(features, above, ids, other) : addableSections(features, above, other, ids);
  return (
    <>
      {sectionRows(features, above, ids).map((row, i) => (
        <div key={row.id} className={`flex gap-1 text-sm ${row.misplaced ? "text-red-600" : ""}`}>
          <span className="flex-1">{`${i + 1}. ${row.label}`}</span>
          <button type="button" aria-label="Move up" onClick={() => put(moveItem(ids, i, -1))}>↑</button>
          <button type="button" aria-label="Move down" onClick={() => put(moveItem(ids, i, 1))}>↓</button>
          <button type="button" aria-label={keyName === "guides" ? "Remove guide" : "Remove section"} onClick={() => put(ids.filter((_, k) => k !== i))}>×</button>
        </div>
      ))}
      <Select label={keyName === "sections" ? "Add section" : "Add guide"} value="" choices={[{ value: "", label: "Choose a sketch…" }, ...addable]} onChange={(v) => v && put([...ids, v])} />
      {warning && (
        <Info tone="warning">
          {warning.text}{" "}
          {warning.createSketch && (
            <button type="button" className="underline" onClick={() => ctx.createSketch(kind)}>
              Create a sketch
            </button>
          )}
        </Info>
      )}
    </>
  );
}

function EndConditions({ ctx }: { ctx: FormContext }) {
  return (
    <Section title="End conditions">
      {(["startCondition", "endCondition"] as const).map((key) => {
        const current = ctx.draft[key] as Draft | undefined;
        const label = key === "startCondition" ? "Start condition" : "End condition";
        return (
          <div key={key}>
            <Select label={label} value={current?.type as string | undefined} choices={kEndConditions.map((c) => ({ value: c.value as string | undefined, label: c.label, tip: c.tip }))} onChange={(t) => ctx.set(key, setEndCondition(current, t))} />
            {current && (
              <ExprField
                label={`${label} weight`}
                unit=""
                value={current.weight ?? 1}
                rule={positive("Weight")}
                hint="Default 1. Larger values make the surface follow the condition for longer"
                env={ctx.env}
                onChange={(w) => ctx.set(key, w === undefined ? { type: current.type } : { type: current.type, weight: w })}
              />
            )}
          </div>
        );
      })}
      <p className="text-xs text-slate-500">Tangent and curvature need the section sketch to trace the outline of a face on the target body.</p>
    </Section>
  );
}

function PatternFeatures({ ctx }: { ctx: FormContext }) {
  const candidates = patternCandidates(ctx.document.features ?? [], ctx.featureId, ctx.after);
  const chosen = (Array.isArray(ctx.draft.features) ? ctx.draft.features : []) as string[];
  return (
    <Section title="Features to repeat" meta={chosen.length}>
      {candidates.length === 0 && <Info tone="warning">No features before this one can be patterned (extrudes, revolves, holes and primitives can).</Info>}
      {candidates.map((c) => (
        <Check key={c.id} label={`${c.label}${c.suppressed ? " (suppressed)" : ""}`} checked={chosen.includes(c.id)} onChange={(on) => ctx.set("features", on ? [...chosen, c.id] : chosen.filter((x) => x !== c.id))} />
      ))}
    </Section>
  );
}

const kQuick3 = [
  { value: "X", label: "X", vec: [1, 0, 0] },
  { value: "Y", label: "Y", vec: [0, 1, 0] },
  { value: "Z", label: "Z", vec: [0, 0, 1] },
];
const quick3 = (v: unknown) => kQuick3.find((q) => JSON.stringify(q.vec) === JSON.stringify(v))?.value ?? "custom";

export function FeatureForm({ kind, ctx }: { kind: string; ctx: FormContext }) {
  const d = ctx.draft;
  const env = ctx.env;
  const noBodies = reportBodies(ctx.report).length === 0;
  switch (kind) {
    case "extrude":
      return (
        <>
          <Section title="Profile">
            <SketchChooser ctx={ctx} kind="extrude" />
          </Section>
          <Section title="Extent">
            <Segmented
              label="Direction"
              value={d.direction as string | undefined}
              choices={[{ value: undefined, label: "Normal", tip: "Along the sketch plane normal" }, { value: "reverse", label: "Reverse", tip: "Opposite to the normal" }, { value: "symmetric", label: "Symmetric", tip: "Half each way (mid-plane)" }]}
              onChange={(v) => ctx.set("direction", v)}
            />
            {!d.through && <ExprField label="Distance" value={d.distance} required rule={gt("Distance")} autoFocus env={env} onChange={(v) => ctx.set("distance", v)} />}
            <Check
              label="Through all"
              checked={!!d.through}
              disabled={noBodies && !ctx.featureId}
              hint={noBodies && !ctx.featureId ? "Cuts through an existing solid (none yet)" : "Cut through everything (ignores distance)"}
              onChange={(on) => {
                const { draftAngle: _a, ...rest } = d;
                ctx.replace(on ? extrudeDirectionFor({ ...rest, through: true }, ctx.document.features ?? [], !ctx.featureId) : { ...d, through: undefined });
              }}
            />
            {!d.through && (
              <ExprField label="Draft angle" unit="deg" value={d.draftAngle} placeholder="0 (no taper)" rule={draftAngleRule} hint="Positive tapers the walls inward away from the sketch plane" env={env} onChange={(v) => ctx.set("draftAngle", v)} />
            )}
          </Section>
          <Result ctx={ctx} kind={kind} />
        </>
      );
    case "revolve": {
      const axis = (d.axis ?? { origin: [0, 0], direction: [0, 1] }) as Draft;
      return (
        <>
          <Section title="Profile">
            <SketchChooser ctx={ctx} kind="revolve" />
          </Section>
          <Section title="Axis (in the sketch plane)">
            <Segmented
              label="Quick"
              value={quickAxis(axis.direction)}
              choices={[{ value: "u", label: "u axis" }, { value: "v", label: "v axis" }, { value: "custom", label: "Custom" }]}
              onChange={(q) => q !== "custom" && ctx.set("axis", { ...axis, direction: q === "u" ? [1, 0] : [0, 1] })}
            />
            <VectorField label="Origin" axes={["u", "v"]} value={axis.origin} env={env} onChange={(v) => ctx.set("axis", { ...axis, origin: v ?? [0, 0] })} />
            <VectorField label="Direction" axes={["u", "v"]} unit="" value={axis.direction} env={env} onChange={(v) => ctx.set("axis", { ...axis, direction: v ?? [0, 1] })} />
            <ExprField label="Angle" unit="deg" value={d.angle} placeholder="360" env={env} onChange={(v) => ctx.set("angle", v)} />
          </Section>
          <Result ctx={ctx} kind={kind} />
        </>
      );
    }
    case "box": {
      const anchor = "center" in d ? "center" : "corner";
      return (
        <>
          <Section title="Size">
            <VectorField label="Size" value={d.size} env={env} onChange={(v) => ctx.set("size", v)} />
          </Section>
          <Section title="Position">
            <Segmented label="Anchor" value={anchor} choices={[{ value: "corner", label: "Corner", tip: "Minimum corner" }, { value: "center", label: "Center" }]} onChange={(a) => a !== anchor && ctx.replace(switchAnchor(d, anchor, a))} />
            <VectorField label={anchor === "center" ? "Center" : "Corner"} value={d[anchor] ?? [0, 0, 0]} env={env} onChange={(v) => ctx.set(anchor, v ?? [0, 0, 0])} />
          </Section>
          <Result ctx={ctx} kind={kind} />
        </>
      );
    }
    case "cylinder":
      return (
        <>
          <Section title="Size">
            <ExprField label="Radius" value={d.radius} required rule={gt("Radius")} autoFocus env={env} onChange={(v) => ctx.set("radius", v)} />
            <ExprField label="Height" value={d.height} required rule={gt("Height")} env={env} onChange={(v) => ctx.set("height", v)} />
          </Section>
          <Section title="Placement">
            <Segmented label="Axis" value={(d.axis as string | undefined) ?? "Z"} choices={["X", "Y", "Z"].map((a) => ({ value: a, label: a }))} onChange={(a) => ctx.set("axis", a)} />
            <VectorField label="Base center" value={d.base} env={env} onChange={(v) => ctx.set("base", v)} />
          </Section>
          <Result ctx={ctx} kind={kind} />
        </>
      );
    case "sphere":
      return (
        <>
          <Section title="Size">
            <ExprField label="Radius" value={d.radius} required rule={gt("Radius")} autoFocus env={env} onChange={(v) => ctx.set("radius", v)} />
            <VectorField label="Center" value={d.center} env={env} onChange={(v) => ctx.set("center", v)} />
          </Section>
          <Result ctx={ctx} kind={kind} />
        </>
      );
    case "fillet":
    case "chamfer":
      return (
        <>
          <Section title="Edges">
            <EdgeSelector ctx={ctx} />
          </Section>
          {kind === "fillet" ? (
            <Section title="Fillet">
              <ExprField label="Radius" value={d.radius} required rule={gt("Radius")} env={env} onChange={(v) => ctx.set("radius", v)} />
              <Segmented
                label="Profile"
                value={d.profile as string | undefined}
                choices={[{ value: undefined, label: "Circular", tip: "A round arc, tangent to both faces" }, { value: "curvature", label: "Curvature continuous (G2)", tip: "G2: curvature matches the faces, smoothest blend" }]}
                onChange={(v) => ctx.set("profile", v)}
              />
              <Info>{d.profile === "curvature" ? "G2: curvature matches the faces, smoothest blend" : "A round arc, tangent to both faces"}</Info>
            </Section>
          ) : (
            <Section title="Chamfer">
              <ExprField label="Distance" value={d.distance} required rule={gt("Distance")} env={env} onChange={(v) => ctx.set("distance", v)} />
            </Section>
          )}
          <FaceFeatureEnding ctx={ctx} kind={kind} />
        </>
      );
    case "loft":
    case "boundary":
      return (
        <>
          <Section title="Sections (in order)" meta={Array.isArray(d.sections) ? d.sections.length : 0}>
            <SectionList ctx={ctx} keyName="sections" kind={kind} />
            <p className="text-xs text-slate-500">
              {kind === "loft"
                ? "Each section needs exactly one closed region (holes only if every section has the same number). Sections are blended in this order."
                : "Closed sketches the solid passes through, in this order. Planar caps close both ends."}
            </p>
          </Section>
          {kind === "loft" ? (
            <Section title="Shape">
              <Check label="Ruled" checked={!!d.ruled} hint="Straight between sections (default: smooth through all sections)" onChange={(v) => ctx.set("ruled", v || undefined)} />
            </Section>
          ) : (
            <Section title="Guides (optional)">
              <SectionList ctx={ctx} keyName="guides" kind="boundary" />
              <p className="text-xs text-slate-500">Each guide is a sketch with one open curve that crosses every section. The surface follows it.</p>
            </Section>
          )}
          <EndConditions ctx={ctx} />
          <Result ctx={ctx} kind={kind} />
        </>
      );
    case "sweep":
      return <SweepForm ctx={ctx} />;
    case "shell":
      return (
        <>
          <Section title="Shell">
            <ExprField label="Thickness" value={d.thickness} required rule={gt("Thickness")} autoFocus hint="Wall thickness, measured inward from every face" env={env} onChange={(v) => ctx.set("thickness", v)} />
          </Section>
          <Section title="Faces to remove">
            <FaceSelector ctx={ctx} keyName="openFaces" />
            {!d.openFaces && <Info>No faces removed: the result is a closed hollow body with an internal void.</Info>}
          </Section>
          <FaceFeatureEnding ctx={ctx} kind={kind} />
        </>
      );
    case "draft":
      return (
        <>
          <Section title="Faces to tilt">
            <FaceSelector ctx={ctx} keyName="faces" />
            <p className="text-xs text-slate-500">Planar faces only, not perpendicular to the pull direction (side walls for a vertical pull).</p>
          </Section>
          <Section title="Draft">
            <ExprField label="Angle" unit="deg" value={d.angle} required rule={draftAngleRule} autoFocus hint="Positive narrows the part along the pull direction" env={env} onChange={(v) => ctx.set("angle", v)} />
            <Segmented
              label="Pull"
              value={d.pull as string | undefined}
              choices={[
                { value: undefined, label: "+Z", tip: "Pull up (+Z)" }, { value: "-Z", label: "−Z", tip: "Pull down (−Z)" }, { value: "+X", label: "+X", tip: "Pull along +X" },
                { value: "-X", label: "−X", tip: "Pull along −X" }, { value: "+Y", label: "+Y", tip: "Pull along +Y" }, { value: "-Y", label: "−Y", tip: "Pull along −Y" },
              ]}
              onChange={(v) => ctx.set("pull", v)}
            />
            <ExprField label="Neutral plane" value={d.neutral} placeholder="body minimum" hint="Coordinate on the pull axis where the faces hinge" env={env} onChange={(v) => ctx.set("neutral", v)} />
          </Section>
          <FaceFeatureEnding ctx={ctx} kind={kind} />
        </>
      );
    case "linear_pattern":
      return (
        <>
          <PatternFeatures ctx={ctx} />
          <Section title="Direction">
            <Segmented label="Quick" value={quick3(d.direction)} choices={[...kQuick3.map((q) => ({ value: q.value, label: q.label })), { value: "custom", label: "Custom" }]} onChange={(q) => q !== "custom" && ctx.set("direction", kQuick3.find((x) => x.value === q)!.vec)} />
            <VectorField label="Direction" unit="" value={d.direction} env={env} onChange={(v) => ctx.set("direction", v)} />
            <ExprField label="Count" unit="" value={d.count} required rule={atLeast(1, "At least 1")} hint="Including the original" env={env} onChange={(v) => ctx.set("count", v)} />
            <ExprField label="Spacing" value={d.spacing} required env={env} onChange={(v) => ctx.set("spacing", v)} />
          </Section>
        </>
      );
    case "circular_pattern": {
      const axis = (d.axis ?? {}) as Draft;
      return (
        <>
          <PatternFeatures ctx={ctx} />
          <Section title="Axis">
            <Segmented label="Quick" value={quick3(axis.direction)} choices={[...kQuick3.map((q) => ({ value: q.value, label: q.label })), { value: "custom", label: "Custom" }]} onChange={(q) => q !== "custom" && ctx.set("axis", { ...axis, direction: kQuick3.find((x) => x.value === q)!.vec })} />
            <VectorField label="Origin" value={axis.origin} env={env} onChange={(v) => ctx.set("axis", { ...axis, origin: v ?? [0, 0, 0] })} />
            <VectorField label="Direction" unit="" value={axis.direction} env={env} onChange={(v) => ctx.set("axis", { ...axis, direction: v ?? [0, 0, 1] })} />
            <ExprField label="Count" unit="" value={d.count} required rule={atLeast(1, "At least 1")} hint="Including the original" env={env} onChange={(v) => ctx.set("count", v)} />
            <ExprField label="Total angle" unit="deg" value={d.angle} placeholder="360 (evenly spaced)" env={env} onChange={(v) => ctx.set("angle", v)} />
          </Section>
        </>
      );
    }
    case "mirror":
      return (
        <>
          <PatternFeatures ctx={ctx} />
          <Section title="Mirror plane">
            <PlanePicker ctx={ctx} keyName="plane" />
          </Section>
        </>
      );
    case "plane": {
      const defined = planeDefinedBy(d);
      return (
        <Section title="Plane">
          {defined ? (
            <>
              <Info>{defined}</Info>
              <ExprField label="Offset" value={d.offset} placeholder="0" env={env} onChange={(v) => ctx.set("offset", v)} />
            </>
          ) : (
            <>
              <Segmented label="Plane" value={(d.base as string | undefined) ?? "XY"} choices={kBasePlanes.map((p) => ({ value: p.value as string, label: p.value, tip: p.tip }))} onChange={(b) => ctx.set("base", b)} />
              <ExprField label="Offset" value={d.offset} placeholder="0" env={env} onChange={(v) => ctx.set("offset", v)} />
              <p className="text-xs text-slate-500">Sketches, holes and mirrors can use this plane (plane ref).</p>
            </>
          )}
        </Section>
      );
    }
    case "import": {
      const source = (d.source ?? {}) as Draft;
      const info = importInfo(source);
      const transform = (d.transform ?? {}) as Draft;
      return (
        <>
          <Section title="Source">
            {info ? (
              <Info>{info}</Info>
            ) : (
              <label className="block text-xs">
                STEP file
                <input autoFocus aria-label="STEP file" placeholder="/path/to/model.step" defaultValue={String(source.path ?? source.link ?? "")} className="w-full rounded border px-1" onChange={(e) => ctx.set("source", { ...source, [source.link !== undefined ? "link" : "path"]: e.target.value })} />
                <span className="text-slate-500">{source.link !== undefined ? "Read from disk on every rebuild" : "Stored in the part when you press OK"}</span>
              </label>
            )}
          </Section>
          <Section title="Placement">
            <VectorField label="Move by" optional value={transform.translate} env={env} onChange={(v) => ctx.set("transform", v ? { ...transform, translate: v } : undefined)} />
          </Section>
        </>
      );
    }
    case "delete_face":
    case "offset_face":
    case "move_face":
    case "resize_hole":
      return (
        <>
          <Section title="Faces">
            <FaceSelector ctx={ctx} keyName="faces" />
            <SurfaceFilter ctx={ctx} />
            <p className="text-xs text-slate-500">{directEditText(kind)}</p>
          </Section>
          {kind === "offset_face" && (
            <Section title="Offset">
              <ExprField label="Distance" value={d.distance} required rule={nonZero} autoFocus hint="Along each face's outward normal" env={env} onChange={(v) => ctx.set("distance", v)} />
              <Check label="Fillets follow" checked={d.tangent !== false} hint="Tangent fillets move with the faces" onChange={(v) => ctx.set("tangent", v ? undefined : false)} />
            </Section>
          )}
          {kind === "move_face" && (
            <Section title="Move">
              <ExprField label="Distance" value={d.distance} required rule={nonZero} env={env} onChange={(v) => ctx.set("distance", v)} />
              <VectorField label="Direction" unit="" optional value={d.direction} hint="Empty: along the picked planar face's normal" env={env} onChange={(v) => ctx.set("direction", v)} />
              <Check label="Fillets follow" checked={d.tangent !== false} hint="Tangent fillets move with the faces" onChange={(v) => ctx.set("tangent", v ? undefined : false)} />
            </Section>
          )}
          {kind === "resize_hole" && (
            <Section title="Size">
              <ExprField label="New diameter" value={d.diameter} required rule={gt("New diameter")} autoFocus env={env} onChange={(v) => ctx.set("diameter", v)} />
            </Section>
          )}
          <FaceFeatureEnding ctx={ctx} kind={kind} />
        </>
      );
    case "hole":
      return <HoleForm ctx={ctx} />;
    case "thread":
      return <ThreadForm ctx={ctx} />;
    case "sketch":
      return <SketchForm ctx={ctx} />;
    default:
      return <Info>This feature has no form here; edit it through an AI client.</Info>;
  }
}

function SweepForm({ ctx }: { ctx: FormContext }) {
  const d = ctx.draft;
  const [memory, setMemory] = useState<Partial<Record<"segments" | "helix", Draft>>>({});
  const path = (d.path ?? {}) as Draft;
  const type = "helix" in path ? "helix" : "segments";
  const helix = (path.helix ?? {}) as Draft;
  const setHelix = (k: string, v: unknown) => {
    const next = { ...helix, [k]: v };
    if (v === undefined) delete next[k];
    ctx.set("path", { ...path, helix: next });
  };
  return (
    <>
      <Section title="Profile">
        <SketchChooser ctx={ctx} kind="sweep" label="Profile" />
        <p className="text-xs text-slate-500">Draw the profile at the start of the path, crossing it (typically perpendicular to the first segment). One closed region; holes make a tube.</p>
      </Section>
      <Section title="Path">
        <Segmented
          label="Path type"
          value={type}
          choices={[{ value: "segments", label: "Path segments", tip: "An open chain of lines and arcs on a plane" }, { value: "helix", label: "Helix", tip: "Springs, coils and threads" }]}
          onChange={(t) => {
            const r = switchPathType(d.path as Draft | undefined, t as "segments" | "helix", memory);
            setMemory(r.memory);
            ctx.set("path", r.path);
          }}
        />
        {type === "helix" ? (
          <>
            <ExprField label="Radius" value={helix.radius} required rule={gt("Radius")} env={ctx.env} onChange={(v) => setHelix("radius", v)} />
            <ExprField label="Pitch" value={helix.pitch} required rule={gt("Pitch")} hint="Rise per turn" env={ctx.env} onChange={(v) => setHelix("pitch", v)} />
            <ExprField label="Turns" unit="" value={helix.turns} required rule={gt("Turns")} env={ctx.env} onChange={(v) => setHelix("turns", v)} />
            <Segmented label="Axis" value={(helix.axis as string | undefined) ?? "Z"} choices={["X", "Y", "Z"].map((a) => ({ value: a, label: a }))} onChange={(a) => setHelix("axis", a === "Z" ? undefined : a)} />
            <VectorField label="Origin" optional value={helix.origin} hint="A point on the axis (default 0, 0, 0)" env={ctx.env} onChange={(v) => setHelix("origin", v)} />
            <Check label="Left-handed" checked={!!helix.leftHanded} hint="Default is right-handed" onChange={(v) => setHelix("leftHanded", v || undefined)} />
            <p className="text-xs text-slate-500">{helixNote(helix.axis as string | undefined)}</p>
          </>
        ) : (
          <>
            <PathPlane path={path} env={ctx.env} onChange={(pl) => ctx.set("path", { ...path, plane: pl })} />
            <PathSegments profile={path} env={ctx.env} note="Not closed automatically; end at the start for a closed loop. Joints must be tangent (line corners are mitred)." onChange={(next) => ctx.set("path", next)} />
            
          </>
        )}
      </Section>
      <Section title="Orientation">
        <Segmented
          label="Profile"
          value={d.orientation as string | undefined}
          choices={[{ value: undefined, label: "Follow path", tip: "The profile turns with the path (on a helix it keeps its attitude to the axis, like a thread)" }, { value: "fixed", label: "Fixed", tip: "The profile only translates" }]}
          onChange={(v) => ctx.set("orientation", v)}
        />
      </Section>
      <Result ctx={ctx} kind="sweep" />
    </>
  );
}

function HoleForm({ ctx }: { ctx: FormContext }) {
  const d = ctx.draft;
  const h = effectiveHole(d);
  const env = ctx.env;
  const points = (Array.isArray(d.points) ? d.points : []) as unknown[];
  const callout = previewCallout(d);
  const box = calloutBox(ctx.previewReport, ctx.featureId, ctx.document.features ?? [], points.length);
  const plane = (d.plane ?? {}) as Draft;
  const faceLine = startFaceLine(plane);
  const canPick = !!ctx.viewport?.setPointerInterceptor;
  const [picking, setPicking] = useState(() => canPick && reportBodies(ctx.report).length > 0);
  const pickState = useRef<PickState>({ frame: null, picked: false });
  const latest = useRef(ctx);
  latest.current = ctx;
  useEffect(() => {
    const vp = ctx.viewport;
    if (!picking || !vp?.setPointerInterceptor) return;
    const remove = vp.setPointerInterceptor((e) => {
      if (e.phase !== "down" || e.button !== 0 || e.ctrl || e.meta || e.alt) return false;
      const c = latest.current;
      const onModel = e.hit && e.hit.bodyKey.startsWith(`${c.modelId}/`) ? e.hit : null;
      const result = pickPosition(c.draft, pickState.current, { point: onModel?.point ?? null, planarNormal: onModel?.planarNormal ?? null, rayOrigin: e.rayOrigin, rayDirection: e.rayDirection, shift: e.shift });
      if (result === "pass") return false;
      if (result === "swallow") return true;
      pickState.current = result.state;
      c.replace(result.draft);
      return true;
    });
    return () => remove?.();
  }, [picking, ctx.viewport]);
  return (
    <>
      <Section title="Hole type">
        <Select
          label="Hole type"
          value={h.standard ? h.kind : ("plain" as string)}
          choices={[...kHoleKinds.map((k) => ({ value: k.value as string, label: k.label })), ...(h.standard ? [] : [{ value: "plain", label: "Plain (diameter only)" }])]}
          onChange={(k) => k !== "plain" && ctx.replace(changeHoleKind(d, k as HoleKind))}
        />
        {h.standard ? (
          <>
            <Segmented<Standard>
              label="Standard"
              value={h.std}
              choices={[{ value: "iso", label: "ISO metric", tip: "ISO 261 threads, ISO 273 clearance holes" }, { value: "ansi", label: "Inch", tip: "Unified inch UNC / UNF (ASME B1.1)" }]}
              onChange={(s) => ctx.replace(changeHoleStandard(d, s, h.kind))}
            />
            <Select label="Size" value={(d.size as string | undefined) ?? "Choose…"} choices={sizeOptions(h.std, h.kind, d.size).map((s) => ({ value: s, label: s }))} onChange={(s) => s !== "Choose…" && ctx.set("size", s)} />
            {kFitKinds.has(h.kind) && (
              <Segmented
                label="Fit"
                value={d.fit as string | undefined}
                choices={[{ value: "close", label: "Close", tip: "ISO 273 fine series" }, { value: undefined, label: "Normal", tip: "ISO 273 medium series" }, { value: "loose", label: "Loose", tip: "ISO 273 coarse series" }]}
                onChange={(v) => ctx.set("fit", v)}
              />
            )}
            {callout && <Info>{callout}</Info>}
            {box && (
              <div aria-label="Hole callout" className="mb-1 rounded border px-1 font-mono text-xs">
                {box.map((l, i) => (
                  <div key={i}>{l}</div>
                ))}
              </div>
            )}
          </>
        ) : (
          <>
            <ExprField label="Diameter" value={d.diameter} required rule={gt("Diameter")} env={env} onChange={(v) => ctx.set("diameter", v)} />
            <Check label="Counterbore" checked={!!d.counterbore} onChange={(on) => ctx.replace(toggleCounterbore(d, on))} />
            {!!d.counterbore && (
              <>
                <ExprField label="C'bore Ø" value={(d.counterbore as Draft).diameter} rule={gt("C'bore Ø")} env={env} onChange={(v) => ctx.replace(setCustom(d, "counterbore", "diameter", v, h.kind))} />
                <ExprField label="C'bore depth" value={(d.counterbore as Draft).depth} rule={gt("C'bore depth")} env={env} onChange={(v) => ctx.replace(setCustom(d, "counterbore", "depth", v, h.kind))} />
              </>
            )}
            <button type="button" className="rounded border px-1 text-xs" onClick={() => ctx.replace(useStandardSizes(d))}>
              Use standard sizes
            </button>
          </>
        )}
      </Section>
      <Section title="End condition">
        <Segmented<string>
          label="End"
          value={h.end}
          choices={[{ value: "blind", label: "Blind", tip: "To a depth" }, { value: "through_all", label: "Through all", tip: "Through the whole body" }, { value: "up_to_face", label: "Up to face", tip: "Down to a planar face" }]}
          onChange={(e) => ctx.replace(changeHoleEnd(d, e as "blind", h.kind))}
        />
        {h.end === "blind" && (
          <ExprField
            label="Depth"
            value={d.depth}
            required={!(h.standard && h.kind === "tapped")}
            placeholder={h.standard && h.kind === "tapped" ? "auto" : undefined}
            rule={gt("Depth")}
            hint="Full-diameter depth (the drill point is extra)"
            env={env}
            onChange={(v) => ctx.set("depth", v)}
          />
        )}
        {h.end === "up_to_face" && <FaceSelector ctx={ctx} keyName="upTo" />}
        {h.standard && h.end !== "through_all" && <Check label="Flat bottom" checked={d.drillPoint === 0} hint="Otherwise a 118° drill point" onChange={(on) => ctx.replace(setFlatBottom(d, on))} />}
      </Section>
      {h.standard && h.kind === "tapped" && (
        <Section title="Thread">
          <Segmented
            label="Thread representation"
            value={d.thread as string | undefined}
            choices={[
              { value: undefined, label: "Cosmetic", tip: "Thread data, viewer texture and drawing lines; plain tap-drill geometry" },
              { value: "modeled", label: "Modeled", tip: "Real helical thread geometry (slow; for printing / rendering)" },
              { value: "none", label: "None", tip: "Tap drill only" },
            ]}
            onChange={(v) => ctx.set("thread", v)}
          />
          {h.end !== "through_all" && <ExprField label="Thread depth" value={d.threadDepth} placeholder="depth − 3 pitches" rule={gt("Thread depth")} env={env} onChange={(v) => ctx.set("threadDepth", v)} />}
          <label className="block text-xs">
            Class
            <input aria-label="Class" defaultValue={String(d.threadClass ?? "")} placeholder={h.std === "iso" ? "6H" : "2B"} className="w-full rounded border px-1" onChange={(e) => ctx.set("threadClass", e.target.value || undefined)} />
          </label>
          <Check label="Left-hand thread" checked={d.leftHand === true} onChange={(v) => ctx.set("leftHand", v || undefined)} />
          <Check label="Countersink at the entry" checked={!!d.countersink} onChange={(v) => ctx.set("countersink", v ? {} : undefined)} />
        </Section>
      )}
      {h.standard && h.kind !== "simple" && <CustomSizes ctx={ctx} kind={h.kind} std={h.std} />}
      <Section title="Positions" meta={points.length}>
        <button type="button" aria-pressed={picking} disabled={!canPick} className={`mb-1 rounded border px-1 text-xs ${picking ? "border-sky-600 bg-sky-100" : ""}`} onClick={() => setPicking((p) => !p)}>
          {picking ? "Picking positions…" : "Pick positions on a face"}
        </button>
        <Info>
          {picking
            ? "Click a planar face to start the holes there; each click adds a position on that face (Shift+click: a new face). Drag empty space to orbit."
            : "Type positions below, or turn on picking."}
        </Info>
        {faceLine ? <Info>{faceLine}</Info> : (
          <>
            <PlanePicker ctx={ctx} keyName="plane" label="Start plane" />
            <p className="text-xs text-slate-500">Holes drill against the plane normal (into the material below an XY plane).</p>
          </>
        )}
        {points.map((p, i) => (
          <div key={i} className="flex items-end gap-1">
            <VectorField label={`Point ${i + 1}`} axes={["u", "v"]} value={p} env={env} onChange={(v) => ctx.set("points", points.map((q, k) => (k === i ? v : q)))} />
            <button type="button" aria-label="Remove position" disabled={points.length <= 1} onClick={() => ctx.set("points", points.filter((_, k) => k !== i))}>
              ×
            </button>
          </div>
        ))}
        <button type="button" className="text-xs" onClick={() => ctx.set("points", addPosition(points))}>
          Add position
        </button>
      </Section>
      <FaceFeatureEnding ctx={ctx} kind="hole" />
    </>
  );
}

function CustomSizes({ ctx, kind, std }: { ctx: FormContext; kind: HoleKind; std: Standard }) {
  const [open, setOpen] = useState(false);
  const d = ctx.draft;
  const env = ctx.env;
  const field = (object: "counterbore" | "countersink" | "counterdrill", key: string, label: string, placeholder: string, unit: "mm" | "deg" = "mm") => (
    <ExprField key={`${object}.${key}`} label={label} unit={unit} value={(d[object] as Draft | undefined)?.[key]} placeholder={placeholder} rule={gt(label)} env={env} onChange={(v) => ctx.replace(setCustom(d, object, key, v, kind))} />
  );
  return (
    <Section title="Custom sizes">
      <button type="button" className="text-xs" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? "▾" : "▸"} Custom sizes
      </button>
      {open && (
        <>
          <p className="text-xs text-slate-500">Leave empty to use the standard values.</p>
          <ExprField label="Hole Ø" value={d.diameter} placeholder="table" rule={gt("Hole Ø")} env={env} onChange={(v) => ctx.set("diameter", v)} />
          {kind === "counterbore" && [field("counterbore", "diameter", "C'bore Ø", "table"), field("counterbore", "depth", "C'bore depth", "table")]}
          {(kind === "countersink" || (kind === "tapped" && d.countersink)) && [field("countersink", "diameter", "C'sink Ø", "table"), field("countersink", "angle", "Angle", countersinkAnglePlaceholder(std), "deg")]}
          {kind === "counterdrill" && [field("counterdrill", "diameter", "C'drill Ø", "1.5 × D"), field("counterdrill", "depth", "C'drill depth", "0.5 × D"), field("counterdrill", "angle", "Angle", "118", "deg")]}
        </>
      )}
    </Section>
  );
}

function ThreadForm({ ctx }: { ctx: FormContext }) {
  const d = ctx.draft;
  const std = threadStandard(d);
  const features = ctx.document.features ?? [];
  const summary = threadSummary(ctx.previewReport, ctx.featureId, features as FeatureLike[], d);
  return (
    <>
      <Section title="Faces">
        <FaceSelector ctx={ctx} keyName="faces" after={(s) => (setThreadFaces({}, s).faces as Draft)} />
        <p className="text-xs text-slate-500">Pick a hole wall (internal thread) or a shaft / boss (external thread). Picking one piece of a split cylinder selects all of it.</p>
      </Section>
      <Section title="Thread">
        <Segmented<Standard> label="Standard" value={std} choices={[{ value: "iso", label: "ISO metric" }, { value: "ansi", label: "Inch" }]} onChange={(s) => ctx.replace(setThreadStandard(d, s))} />
        <Select label="Thread size" value={d.size as string | undefined} choices={threadSizeOptions(std)} onChange={(v) => ctx.set("size", v)} />
        <ExprField label="Length" value={d.length} placeholder="whole face" rule={gt("Length")} env={ctx.env} onChange={(v) => ctx.set("length", v)} />
        <ExprField label="Offset" value={d.offset} placeholder="0" env={ctx.env} onChange={(v) => ctx.set("offset", v)} />
        <Check label="Start at the other end" checked={!!d.reverse} onChange={(v) => ctx.set("reverse", v || undefined)} />
        <label className="block text-xs">
          Class
          <input aria-label="Class" defaultValue={String(d.threadClass ?? "")} placeholder={threadClassPlaceholderFrom(ctx.previewReport, ctx.featureId, features as FeatureLike[], std)} className="w-full rounded border px-1" onChange={(e) => ctx.set("threadClass", e.target.value || undefined)} />
        </label>
        <Check label="Modeled (real geometry)" checked={!!d.modeled} hint="Slow; for 3D printing or rendering. Cosmetic otherwise." onChange={(v) => ctx.set("modeled", v || undefined)} />
        <Check label="Left-hand thread" checked={!!d.leftHand} onChange={(v) => ctx.set("leftHand", v || undefined)} />
        {summary && <Info>{summary}</Info>}
      </Section>
      <FaceFeatureEnding ctx={ctx} kind="thread" />
    </>
  );
}

export type { StoredValue };

function SketchForm({ ctx }: { ctx: FormContext }) {
  const d = ctx.draft;
  const env = ctx.env;
  const profiles = (Array.isArray(d.profiles) ? d.profiles : []) as Draft[];
  const plane = (d.plane ?? {}) as Draft;
  const result = profileLoops(profiles as never, (n) => env.params.values.get(n));
  const summary = profileSummary(result);
  const setProfile = (i: number, p: Draft) => ctx.set("profiles", profiles.map((q, k) => (k === i ? p : q)));
  const key = (i: number, k: string, v: unknown) => {
    const next = { ...profiles[i]!, [k]: v };
    if (v === undefined) delete next[k];
    setProfile(i, next);
  };
  const points = result.loops.flatMap((l) => l.points);
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const box = points.length ? [Math.min(...xs, 0), Math.min(...ys, 0), Math.max(...xs, 0), Math.max(...ys, 0)] : [-10, -10, 10, 10];
  const pad = Math.max(box[2]! - box[0]!, box[3]! - box[1]!) * 0.1 + 1;
  const view = `${box[0]! - pad} ${-(box[3]! + pad)} ${box[2]! - box[0]! + 2 * pad} ${box[3]! - box[1]! + 2 * pad}`;
  return (
    <>
      <Section title="Plane">
        <PlanePicker ctx={ctx} keyName="plane" />
      </Section>
      <Section title="Profiles" meta={profiles.length}>
        <svg viewBox={view} className="h-32 w-full rounded border bg-slate-50" aria-label="Profile outline">
          <line x1={box[0]! - pad} y1={0} x2={box[2]! + pad} y2={0} stroke="red" strokeWidth={pad / 20} />
          <line x1={0} y1={-(box[3]! + pad)} x2={0} y2={-(box[1]! - pad)} stroke="green" strokeWidth={pad / 20} />
          <path
            fillRule="evenodd"
            fill="rgba(47,123,245,0.25)"
            stroke="#2f7bf5"
            strokeWidth={pad / 25}
            d={result.loops.map((l) => `M${l.points.map((p) => `${p[0]},${-p[1]}`).join("L")}Z`).join(" ")}
          />
        </svg>
        <p className="text-xs text-slate-500">{`${axisLegend(plane.base as string | undefined)} · ${summary.text}`}</p>
        {summary.messages.map((m, i) => (
          <p key={i} className="text-xs text-red-600">{m}</p>
        ))}
        {profiles.map((p, i) => (
          <div key={i} className="mb-1 rounded border p-1">
            <div className="flex text-xs font-semibold">
              <span className="flex-1">{`${i + 1} · ${kProfileLabels[String(p.kind)] ?? String(p.kind)}`}</span>
              <button type="button" aria-label="Remove profile" onClick={() => ctx.set("profiles", profiles.filter((_, k) => k !== i))}>×</button>
            </div>
            {p.kind === "rect" && (
              <>
                <Segmented label="Anchor" value={"corner" in p ? "corner" : "center"} choices={[{ value: "center", label: "Center" }, { value: "corner", label: "Corner", tip: "Lower-left corner (min u, min v)" }]} onChange={(a) => setProfile(i, switchAnchor(p, a === "corner" ? "center" : "corner", a))} />
                <VectorField label={"corner" in p ? "Corner" : "Center"} axes={["u", "v"]} value={p.corner ?? p.center} env={env} onChange={(v) => key(i, "corner" in p ? "corner" : "center", v ?? [0, 0])} />
                <ExprField label="Width" value={p.width} required rule={positive("Width")} env={env} onChange={(v) => key(i, "width", v)} />
                <ExprField label="Height" value={p.height} required rule={positive("Height")} env={env} onChange={(v) => key(i, "height", v)} />
                <ExprField label="Corner radius" value={p.cornerRadius} placeholder="0" env={env} onChange={(v) => key(i, "cornerRadius", v)} />
              </>
            )}
            {p.kind === "circle" && (
              <>
                <VectorField label="Center" axes={["u", "v"]} value={p.center} env={env} onChange={(v) => key(i, "center", v ?? [0, 0])} />
                <Segmented label="Size by" value={"diameter" in p ? "diameter" : "radius"} choices={[{ value: "radius", label: "Radius" }, { value: "diameter", label: "Diameter" }]} onChange={(to) => setProfile(i, switchCircleSize(p, to as "radius"))} />
                {"diameter" in p ? (
                  <ExprField label="Diameter" value={p.diameter} required rule={positive("Diameter")} env={env} onChange={(v) => key(i, "diameter", v)} />
                ) : (
                  <ExprField label="Radius" value={p.radius} required rule={positive("Radius")} env={env} onChange={(v) => key(i, "radius", v)} />
                )}
              </>
            )}
            {p.kind === "polygon" && (
              <>
                <VectorField label="Center" axes={["u", "v"]} value={p.center} env={env} onChange={(v) => key(i, "center", v ?? [0, 0])} />
                <ExprField label="Sides" unit="" value={p.sides} required rule={atLeast(3, "At least 3 sides")} env={env} onChange={(v) => key(i, "sides", v)} />
                <ExprField label="Radius" value={p.radius} required rule={positive("Radius")} hint="Circumscribed (centre to corner)" env={env} onChange={(v) => key(i, "radius", v)} />
                <ExprField label="Rotation" unit="deg" value={p.rotation} placeholder="0" env={env} onChange={(v) => key(i, "rotation", v)} />
              </>
            )}
            {p.kind === "slot" && (
              <>
                <VectorField label="Center" axes={["u", "v"]} value={p.center} env={env} onChange={(v) => key(i, "center", v ?? [0, 0])} />
                <ExprField label="Length" value={p.length} required rule={positive("Length")} hint="Centre to centre" env={env} onChange={(v) => key(i, "length", v)} />
                <ExprField label="Width" value={p.width} required rule={positive("Width")} env={env} onChange={(v) => key(i, "width", v)} />
                <ExprField label="Angle" unit="deg" value={p.angle} placeholder="0" env={env} onChange={(v) => key(i, "angle", v)} />
              </>
            )}
            {p.kind === "path" && <PathSegments profile={p} env={env} onChange={(next) => setProfile(i, next)} />}
          </div>
        ))}
        <div className="flex flex-wrap gap-1 text-xs">
          {Object.keys(kNewProfiles).map((k) => (
            <button key={k} type="button" className="rounded border px-1" onClick={() => ctx.set("profiles", [...profiles, structuredClone(kNewProfiles[k]!)])}>
              {kProfileLabels[k]}
            </button>
          ))}
        </div>
        <p className="text-xs text-slate-500">Profiles are closed shapes. A profile fully inside another becomes a hole.</p>
      </Section>
    </>
  );
}

function PathSegments({ profile, env, onChange, note = "Closes back to the start automatically." }: { profile: Draft; env: FieldEnv; onChange(p: Draft): void; note?: string }) {
  const segments = (Array.isArray(profile.segments) ? profile.segments : []) as Draft[];
  const put = (list: Draft[]) => onChange({ ...profile, segments: list });
  return (
    <>
      <VectorField label="Start" axes={["u", "v"]} value={profile.start} env={env} onChange={(v) => onChange({ ...profile, start: v ?? [0, 0] })} />
      {segments.map((s, i) => (
        <div key={i} className="rounded border-l-2 pl-1">
          <div className="flex items-end gap-1">
            <Segmented label={`Segment ${i + 1}`} value={"arc" in s ? "arc" : "line"} choices={[{ value: "line", label: "Line to" }, { value: "arc", label: "Arc", tip: "Three-point arc: through a point to an end point" }]} onChange={(t) => put(segments.map((x, k) => (k === i ? switchSegment(x, t as "line" | "arc") : x)))} />
            <button type="button" aria-label="Remove segment" disabled={segments.length <= 1} onClick={() => put(segments.filter((_, k) => k !== i))}>×</button>
          </div>
          {"arc" in s ? (
            <>
              <VectorField label="Through" axes={["u", "v"]} value={(s.arc as Draft).through} env={env} onChange={(v) => put(segments.map((x, k) => (k === i ? { arc: { ...(s.arc as Draft), through: v ?? [0, 0] } } : x)))} />
              <VectorField label="To" axes={["u", "v"]} value={(s.arc as Draft).to} env={env} onChange={(v) => put(segments.map((x, k) => (k === i ? { arc: { ...(s.arc as Draft), to: v ?? [0, 0] } } : x)))} />
            </>
          ) : (
            <VectorField label="To" axes={["u", "v"]} value={s.line} env={env} onChange={(v) => put(segments.map((x, k) => (k === i ? { line: v ?? [0, 0] } : x)))} />
          )}
        </div>
      ))}
      <button type="button" className="text-xs" onClick={() => put(appendSegment(segments))}>
        Segment
      </button>
      <p className="text-xs text-slate-500">{note}</p>
    </>
  );
}

function PathPlane({ path, env, onChange }: { path: Draft; env: FieldEnv; onChange(plane: Draft): void }) {
  const plane = (path.plane ?? { base: "XZ" }) as Draft;
  const base = typeof plane.base === "string" ? plane.base : "XZ";
  return (
    <>
      <Segmented label="Path plane" value={base} choices={kBasePlanes.map((p) => ({ value: p.value as string, label: p.value, tip: p.tip }))} onChange={(b) => onChange(basePlane(b, plane.offset))} />
      <ExprField label="Offset" value={plane.offset} placeholder="0" env={env} onChange={(v) => onChange(basePlane(base, v))} />
    </>
  );
}
