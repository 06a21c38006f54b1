// Vantorel's own command pictures, for commands the general icon set has no
// fitting picture for. They follow that set's drawing rules so the two mix in
// one ribbon: a 24-unit grid, 2-unit round strokes in `currentColor`, no fill
// except a faint `currentColor` tint that marks the face a command acts on.
//
// Solids are drawn in one oblique projection: the front square (4,8)-(16,20)
// and the back square moved by (+4,-4), so every corner has its own point and
// hidden edges can be drawn dashed.
import type { ReactNode, SVGProps } from "react";

export type IconProps = Omit<SVGProps<SVGSVGElement>, "ref">;
export type IconComponent = (props: IconProps) => ReactNode;

const dashed = { strokeDasharray: "1 4" } as const;
const tint = { fill: "currentColor", fillOpacity: 0.3 } as const;

function icon(name: string, body: ReactNode): IconComponent {
  const Icon = (props: IconProps) => (
    <svg
      xmlns="http://www.w3.org/2000/svg" width={24} height={24} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" data-icon={name} {...props}
    >
      {body}
    </svg>
  );
  Icon.displayName = `Icon(${name})`;
  return Icon;
}

// The oblique cube's faces and edges.
const kFront = "M4 8H16V20H4Z";
const kTop = "M4 8L8 4H20L16 8Z";
const kRight = "M16 8L20 4V16L16 20Z";
const kBack = "M8 4H20V16H8Z";
const kLeft = "M4 8L8 4V16L4 20Z";
const kBottom = "M4 20L8 16H20L16 20Z";
const kVisible = "M4 8H16V20H4Z M4 8L8 4H20L16 8 M16 20L20 16V4";
const kHidden = "M8 4V16H20 M8 16L4 20";

const viewIcon = (name: string, face: string, hiddenFace: boolean) =>
  icon(name, (
    <>
      <path d={kVisible} />
      <path d={face} {...tint} stroke="none" />
      {hiddenFace ? <path d={face} {...dashed} /> : null}
    </>
  ));

// A dimension: extension lines, the dimension line and its arrowheads.
const dimension = (
  <>
    <path d="M4 6V18M20 6V18M4 12H20" />
    <path d="M7 9.5L4 12L7 14.5M17 9.5L20 12L17 14.5" />
  </>
);

const sparkle = "M17 2.5l1 2.5 2.5 1-2.5 1-1 2.5-1-2.5-2.5-1 2.5-1z";

export const kOwnIcons: Record<string, IconComponent> = {
  // Standard views: the face looked at is tinted; faces behind are dashed.
  "view-front": viewIcon("view-front", kFront, false),
  "view-top": viewIcon("view-top", kTop, false),
  "view-right": viewIcon("view-right", kRight, false),
  "view-back": viewIcon("view-back", kBack, true),
  "view-left": viewIcon("view-left", kLeft, true),
  "view-bottom": viewIcon("view-bottom", kBottom, true),
  "view-iso": icon("view-iso", <path d="M12 3L20 7.5V16.5L12 21L4 16.5V7.5Z M4 7.5L12 12L20 7.5 M12 12V21" />),

  // Display styles.
  "display-shaded-edges": icon("display-shaded-edges", <><path d={`${kFront} ${kTop} ${kRight}`} {...tint} /><path d={kVisible} /></>),
  "display-shaded": icon("display-shaded", <path d="M4 8L8 4H20V16L16 20H4Z" {...tint} />),
  "display-hidden-lines": icon("display-hidden-lines", <><path d={kVisible} /><path d={kHidden} {...dashed} /></>),
  "display-wireframe": icon("display-wireframe", <path d={`${kVisible} ${kHidden}`} />),
  "display-zebra": icon("display-zebra", <><rect x="4" y="4" width="16" height="16" rx="2" /><path d="M4 12L12 4M4 20L20 4M12 20L20 12" /></>),
  "display-curvature": icon("display-curvature", <><rect x="4" y="4" width="16" height="16" rx="2" /><path d="M4 14A6 6 0 0 1 10 20M4 9A11 11 0 0 1 15 20" /></>),

  // Selection filters.
  "filter-face": icon("filter-face", <path d="M3 17L8 7H21L16 17Z" {...tint} />),
  "filter-edge": icon("filter-edge", <><path d="M3 17L8 7H21" {...dashed} /><path d="M3 17H16" /><circle cx="3" cy="17" r="1.5" /><circle cx="16" cy="17" r="1.5" /></>),
  "filter-vertex": icon("filter-vertex", <><path d="M4 20L12 12L20 16M12 12V3" {...dashed} /><circle cx="12" cy="12" r="3" {...tint} /></>),

  // Part features.
  extrude: icon("extrude", <><path d="M3 19L8 15H21L16 19Z" {...tint} /><path d="M12 15V4M8.5 7.5L12 4L15.5 7.5" /></>),
  revolve: icon("revolve", <><path d="M12 2V22" {...dashed} /><path d="M12 5H16L17 12H12" {...tint} /><path d="M4 16A8 3 0 0 0 20 16" /><path d="M16.5 15.5L20 16L20.5 12.5" /></>),
  loft: icon("loft", <><ellipse cx="12" cy="5" rx="4" ry="1.5" /><path d="M3 20L6 16H21L18 20Z" /><path d="M8 5L3 20M16 5L21 16" /></>),
  boundary: icon("boundary", <><path d="M4 8C8 5 14 5 20 8M4 18C8 15 14 15 20 18M4 8C3 12 5 14 4 18M20 8C19 12 21 14 20 18" /><path d="M12 6C11 10 13 13 12 16" {...dashed} /></>),
  sweep: icon("sweep", <path d="M5 15C12 15 10 4 19 4M5 21C15 21 13 10 19 10M19 4A1.5 3 0 0 1 19 10A1.5 3 0 0 1 19 4M5 15A1.5 3 0 0 1 5 21A1.5 3 0 0 1 5 15" />),
  hole: icon("hole", <><path d="M2 10L7 6H22L17 10ZM2 10V19H17V10M17 19L22 15V6" /><ellipse cx="12" cy="8" rx="3.5" ry="1.3" {...tint} /><path d="M8.5 8.5V16M15.5 8.5V16" {...dashed} /></>),
  thread: icon("thread", <path d="M8 3V21M16 3V21M8 7L16 4M8 11L16 8M8 15L16 12M8 19L16 16" />),
  fillet: icon("fillet", <><path d="M4 4V14A6 6 0 0 0 10 20H20" /><path d="M4 16V20H8" {...dashed} /></>),
  chamfer: icon("chamfer", <><path d="M4 4V14L10 20H20" /><path d="M4 16V20H8" {...dashed} /></>),
  shell: icon("shell", <path d="M3 5V19H21V5H18V16H6V5Z" {...tint} />),
  draft: icon("draft", <><path d="M4 20H20M7 20L10 4H17V20" /><path d="M7 20V4" {...dashed} /></>),
  "delete-face": icon("delete-face", <><path d={kFront} {...dashed} /><path d="M4 8L8 4H20L16 8M16 20L20 16V4" /><path d="M7.5 11.5L12.5 16.5M12.5 11.5L7.5 16.5" /></>),
  "offset-face": icon("offset-face", <><path d="M4 6H13V20H4Z" {...tint} /><path d="M13 6H19V20H13" {...dashed} /><path d="M15 13H21M19 11L21 13L19 15" /></>),
  "move-face": icon("move-face", <><path d="M3 20L8 15H21L16 20Z" {...tint} /><path d="M12 12V3M10 5L12 3L14 5M8 7.5H16M9.5 6L8 7.5L9.5 9M14.5 6L16 7.5L14.5 9" /></>),
  "resize-hole": icon("resize-hole", <><circle cx="12" cy="12" r="4" {...tint} /><path d="M16 8L21 3M17.5 3H21V6.5M8 16L3 21M3 17.5V21H6.5" /></>),
  "linear-pattern": icon("linear-pattern", <><path d="M3 9H7V13H3ZM10 9H14V13H10ZM17 9H21V13H17Z" /><path d="M3 18H21M19 16L21 18L19 20" /></>),
  "circular-pattern": icon("circular-pattern", <><circle cx="12" cy="12" r="7" {...dashed} /><circle cx="12" cy="5" r="2" /><circle cx="19" cy="12" r="2" /><circle cx="12" cy="19" r="2" /><circle cx="5" cy="12" r="2" /></>),
  plane: icon("plane", <path d="M2 18L7 6H22L17 18Z" {...tint} />),
  sphere: icon("sphere", <><circle cx="12" cy="12" r="9" /><path d="M3 12A9 3 0 0 0 21 12" /><path d="M3 12A9 3 0 0 1 21 12" {...dashed} /></>),

  // Sketch tools.
  "sketch-line": icon("sketch-line", <><path d="M6 18L18 6" /><circle cx="4.5" cy="19.5" r="1.5" /><circle cx="19.5" cy="4.5" r="1.5" /></>),
  "sketch-rect": icon("sketch-rect", <><rect x="4" y="6" width="16" height="12" /><circle cx="4" cy="18" r="1.5" {...tint} /><circle cx="20" cy="6" r="1.5" {...tint} /></>),
  "sketch-rect-center": icon("sketch-rect-center", <><rect x="4" y="6" width="16" height="12" /><circle cx="12" cy="12" r="1.5" {...tint} /><circle cx="20" cy="6" r="1.5" {...tint} /></>),
  "sketch-tangent-arc": icon("sketch-tangent-arc", <><path d="M3 18H11" /><path d="M11 18A6 6 0 0 0 17 12V6" /><circle cx="11" cy="18" r="1.5" {...tint} /></>),
  "sketch-slot-overall": icon("sketch-slot-overall", <><path d="M8 8H16A4 4 0 0 1 16 16H8A4 4 0 0 1 8 8Z" /><path d="M4 20H20M4 18.5V21.5M20 18.5V21.5" /></>),
  "sketch-circle": icon("sketch-circle", <><circle cx="12" cy="12" r="8" /><path d="M12 10.5V13.5M10.5 12H13.5" /></>),
  "sketch-arc": icon("sketch-arc", <><path d="M4 18A8 8 0 0 1 20 18" /><circle cx="4" cy="18" r="1.5" {...tint} /><circle cx="12" cy="10" r="1.5" {...tint} /><circle cx="20" cy="18" r="1.5" {...tint} /></>),
  "sketch-point": icon("sketch-point", <><circle cx="12" cy="12" r="2" {...tint} /><path d="M12 4V8M12 16V20M4 12H8M16 12H20" /></>),
  dimension: icon("dimension", dimension),
  "auto-dimension": icon("auto-dimension", <><path d="M4 12V20M20 12V20M4 16H20M7 13.5L4 16L7 18.5M17 13.5L20 16L17 18.5" /><path d={sparkle} /></>),
  "sketch-centerline": icon("sketch-centerline", <path d="M3 21L21 3" strokeDasharray="6 3 0.5 3" />),
  "sketch-construction": icon("sketch-construction", <><path d="M5 19L19 5" strokeDasharray="2 3" /><circle cx="4" cy="20" r="1.5" /><circle cx="20" cy="4" r="1.5" /></>),
  "sketch-control-spline": icon("sketch-control-spline", <><path d="M4 18L8 5L16 19L20 6" {...dashed} /><path d="M4 18C8 5 16 19 20 6" /><circle cx="8" cy="5" r="1.5" /><circle cx="16" cy="19" r="1.5" /></>),
  "sketch-ellipse": icon("sketch-ellipse", <ellipse cx="12" cy="12" rx="9" ry="5.5" />),
  "sketch-elliptical-arc": icon("sketch-elliptical-arc", <><path d="M3 12A9 5.5 0 0 1 21 12" /><path d="M3 12A9 5.5 0 0 0 21 12" {...dashed} /></>),
  "sketch-slot": icon("sketch-slot", <><path d="M8 8H16A4 4 0 0 1 16 16H8A4 4 0 0 1 8 8Z" /><path d="M8 12H16" {...dashed} /></>),
  "sketch-arc-slot": icon("sketch-arc-slot", <path d="M3 17A9 9 0 0 1 21 17A2 2 0 0 1 17 17A5 5 0 0 0 7 17A2 2 0 0 1 3 17Z" />),
  "sketch-conic": icon("sketch-conic", <><path d="M4 19L12 1L20 19" {...dashed} /><path d="M4 19Q12 1 20 19" /></>),
  "sketch-trim": icon("sketch-trim", <><path d="M12 3V21M3 12H12" /><path d="M12 12H21" {...dashed} /><path d="M15 5L19 9M19 5L15 9" /></>),
  "sketch-extend": icon("sketch-extend", <><path d="M20 3V21M3 12H11" /><path d="M11 12H19" {...dashed} /><path d="M15 9L18 12L15 15" /></>),
  "sketch-split": icon("sketch-split", <><path d="M3 12H9M15 12H21" /><circle cx="12" cy="12" r="2.5" {...tint} /></>),
  "sketch-offset": icon("sketch-offset", <><path d="M3 18C7 6 17 6 21 18" /><path d="M7.5 19C10 12.5 14 12.5 16.5 19" {...dashed} /></>),
  "sketch-project": icon("sketch-project", <><path d="M2 20L6 16H22L18 20Z" {...tint} /><path d="M8 3H16V9H8Z" /><path d="M12 9V14M10 12L12 14L14 12" /></>),

  // Assemblies.
  mate: icon("mate", <><path d="M3 5H10V19H3Z" {...tint} /><path d="M14 5H21V19H14Z" /><path d="M12 3V21" {...dashed} /></>),
  explode: icon("explode", <><path d="M9 9H15V15H9Z" {...tint} /><path d="M3 3L7 7M21 3L17 7M3 21L7 17M21 21L17 17M3 6.5V3H6.5M17.5 3H21V6.5M3 17.5V21H6.5M17.5 21H21V17.5" /></>),

  // Drawings.
  "drawing-sheet": icon("drawing-sheet", <><rect x="2" y="4" width="20" height="16" rx="1" /><path d="M13 20V16H22" /><path d="M5 7H10V12H5Z" {...tint} /></>),
  "detail-view": icon("detail-view", <><circle cx="7" cy="7" r="3" {...dashed} /><circle cx="15.5" cy="15.5" r="5.5" /><path d="M9.2 9.2L11.6 11.6" /></>),
  "section-view": icon("section-view", <><path d="M6 4H18V20H6Z" /><path d="M6 16L9 13M6 20L13 13M10 20L17 13M14 20L18 16" /><path d="M2 13H22" strokeDasharray="5 2 0.5 2" /></>),
  ordinate: icon("ordinate", <path d="M4 3V20H21M4 20V23M9 20V16M14 20V13M19 20V10M2 20H4" />),
  datum: icon("datum", <><path d="M7 3H17V10H7Z" /><path d="M12 10V15" /><path d="M8 20L12 15L16 20Z" fill="currentColor" /></>),
  "geometric-tolerance": icon("geometric-tolerance", <path d="M2 8H22V16H2ZM9 8V16M16 8V16M4 14H7.5M5.75 14V10M11 12H14M18 10.5H20M18 13.5H20" />),
  "surface-finish": icon("surface-finish", <path d="M3 13L7 20L15 4H21M5.5 10.5H10" />),
  balloon: icon("balloon", <><circle cx="15" cy="9" r="5" /><path d="M11.5 12.5L5 19" /><circle cx="4.5" cy="19.5" r="1" fill="currentColor" /></>),
  "auto-balloon": icon("auto-balloon", <><circle cx="7" cy="12" r="3.5" /><circle cx="17" cy="15" r="3.5" /><path d="M5 15L3 21M15 18L13 21" /><path d={sparkle} transform="translate(-8 -1)" /></>),
};
