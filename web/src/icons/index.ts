// Every picture a command can show, by icon name: the general icon set where
// it has a fitting picture, our own drawings (./own.tsx) for the modelling,
// sketching, assembly and drawing commands it has none for. Commands that
// the assembly and drawing workspaces hand in carry no icon name; theirs is
// found by command id. A name found nowhere shows the fallback circle, which
// the catalogue test keeps unused.
import {
  Anchor, Bot, Box, Boxes, Camera, ChevronLeft, ChevronRight, Circle, CircleCheck, CircleDashed, CircleX, ClipboardCheck, Compass, Cone,
  CornerDownLeft, Cylinder, Download, Eraser, Eye, EyeOff, FileDown, FileInput, FileOutput, FilePlus, FlipHorizontal2, FolderOpen, Fullscreen,
  Funnel, Grid3x3, Hand, History, Home, Image, Info, Keyboard, Layers, ListOrdered, LogOut, Maximize, Mouse, MousePointer, MousePointer2,
  MousePointerClick, Move, Move3d, PackagePlus, Palette, PanelLeft, PanelRight, Pencil, Pointer, Redo2, RefreshCw, Repeat, Rotate3d, RotateCcw,
  RotateCcwSquare, RotateCw, Ruler, Save, SaveAll, Scan, ScanSearch, Scissors, Scroll, Search, Settings, SlidersHorizontal, Spline, SquareArrowDown,
  SquarePen, SquaresIntersect, StickyNote, Sun, Table, TableProperties, Trash2, Type, Undo2, User, UserX, Wand2, Waves, Weight, X, ZoomIn,
  ZoomOut,
} from "lucide-react";
import { kOwnIcons, type IconComponent } from "./own";

export type { IconComponent, IconProps } from "./own";
export { kOwnIcons } from "./own";

const own = (name: string): IconComponent => {
  const found = kOwnIcons[name];
  if (!found) throw new Error(`no own icon named ${name}`);
  return found;
};

/** The general set's pictures, under the names the catalogue uses. */
const kSetIcons: Record<string, IconComponent> = {
  bot: Bot, box: Box, camera: Camera, "chevron-left": ChevronLeft, "chevron-right": ChevronRight, "circle-dashed": CircleDashed,
  compass: Compass, cone: Cone, download: Download, eraser: Eraser, eye: Eye, "eye-off": EyeOff, "file-input": FileInput,
  "file-output": FileOutput, "file-plus": FilePlus, filter: Funnel, "folder-open": FolderOpen, fullscreen: Fullscreen, grid: Grid3x3,
  hand: Pointer, history: History, home: Home, image: Image, info: Info, keyboard: Keyboard, layers: Layers, "log-out": LogOut,
  maximize: Maximize, mouse: Mouse, "mouse-pointer": MousePointer, move: Move, palette: Palette, "panel-left": PanelLeft,
  "panel-right": PanelRight, pencil: Pencil, redo: Redo2, refresh: RefreshCw, repeat: Repeat, rotate: RotateCw, "rotate-ccw": RotateCcw,
  "rotate-cw": RotateCw, save: Save, "save-all": SaveAll, scan: Scan, scissors: Scissors, scroll: Scroll, search: Search, settings: Settings,
  sliders: SlidersHorizontal, "square-arrow-down": SquareArrowDown, sun: Sun, trash: Trash2, undo: Undo2, "undo-2": Undo2, user: User,
  "user-x": UserX, wand: Wand2, x: X, "zoom-in": ZoomIn, "zoom-out": ZoomOut,
  "tool-measure": Ruler, "tool-check": ClipboardCheck, "tool-surface": Waves, "tool-mass": Weight,
  "filter-any": MousePointerClick, "filter-body": Box,
  "nav-pan": Hand, "nav-rotate": Rotate3d, "nav-zoom": ZoomIn, "nav-zoomArea": ScanSearch, "nav-roll": RotateCcwSquare,
  "feature-sketch": SquarePen, "feature-box": Box, "feature-cylinder": Cylinder, "feature-mirror": FlipHorizontal2,
  "sketch-select": MousePointer2, "sketch-spline": Spline, "sketch-text": Type, "sketch-finish": CornerDownLeft, "sketch-undo": Undo2,
  "sketch-redo": Redo2, "sketch-delete": Trash2, "sketch-escape": X, "sketch-commit": CircleCheck, "sketch-cancel": CircleX,
};

/** Catalogue names drawn by our own pictures. */
const kOwnNames: Record<string, string> = {
  "feature-extrude": "extrude", "feature-revolve": "revolve", "feature-loft": "loft", "feature-boundary": "boundary", "feature-sweep": "sweep",
  "feature-sphere": "sphere", "feature-hole": "hole", "feature-thread": "thread", "feature-fillet": "fillet", "feature-chamfer": "chamfer",
  "feature-shell": "shell", "feature-draft": "draft", "feature-linear_pattern": "linear-pattern", "feature-circular_pattern": "circular-pattern",
  "feature-plane": "plane", "feature-delete_face": "delete-face", "feature-offset_face": "offset-face", "feature-move_face": "move-face",
  "feature-resize_hole": "resize-hole",
  "sketch-line": "sketch-line", "sketch-rect": "sketch-rect", "sketch-rectCenter": "sketch-rect-center", "sketch-arcTangent": "sketch-tangent-arc",
  "sketch-slotOverall": "sketch-slot-overall", "sketch-circle": "sketch-circle", "sketch-arc3": "sketch-arc",
  "sketch-point": "sketch-point", "sketch-dimension": "dimension", "sketch-centerline": "sketch-centerline", "sketch-splineControl": "sketch-control-spline",
  "sketch-ellipse": "sketch-ellipse", "sketch-ellipticalArc": "sketch-elliptical-arc", "sketch-slot": "sketch-slot", "sketch-arcSlot": "sketch-arc-slot",
  "sketch-conic": "sketch-conic", "sketch-trim": "sketch-trim", "sketch-extend": "sketch-extend", "sketch-split": "sketch-split",
  "sketch-offset": "sketch-offset", "sketch-fillet": "fillet", "sketch-chamfer": "chamfer", "sketch-project": "sketch-project",
  "sketch-construction": "sketch-construction",
  "filter-face": "filter-face", "filter-edge": "filter-edge", "filter-vertex": "filter-vertex",
};

const kIcons: Record<string, IconComponent> = { ...kSetIcons };
for (const [name, drawing] of Object.entries(kOwnNames)) kIcons[name] = own(drawing);
for (const name of Object.keys(kOwnIcons)) if (name.startsWith("view-") || name.startsWith("display-")) kIcons[name] = own(name);

/** Pictures of the assembly and drawing commands, by command id. */
const kByCommand: Record<string, IconComponent> = {
  "asm.new": Boxes, "asm.insert": PackagePlus, "asm.mate": own("mate"), "asm.move": Move3d, "asm.fix": Anchor, "asm.rebuild": RefreshCw,
  "asm.bom": ListOrdered, "asm.interference": SquaresIntersect, "asm.explode": own("explode"),
  "drawing.new": own("drawing-sheet"), "drawing.detail": own("detail-view"), "drawing.section": own("section-view"),
  "drawing.autoDimension": own("auto-dimension"), "drawing.dimension": own("dimension"), "drawing.note": StickyNote,
  "drawing.ordinate": own("ordinate"), "drawing.datum": own("datum"), "drawing.gdt": own("geometric-tolerance"),
  "drawing.finish": own("surface-finish"), "drawing.sheet.add": FilePlus, "drawing.balloon": own("balloon"),
  "drawing.autoBalloon": own("auto-balloon"), "drawing.bomTable": Table, "drawing.exploded": own("explode"),
  "drawing.titleBlock": TableProperties, "drawing.save": Save, "drawing.saveAs": SaveAll, "drawing.export": Download,
  "drawing.export.pdf": FileDown, "drawing.export.dxf": FileDown, "drawing.export.svg": FileDown, "drawing.undo": Undo2, "drawing.redo": Redo2,
};
for (const o of ["front", "back", "left", "right", "top", "bottom", "iso"]) kByCommand[`drawing.view.${o}`] = own(`view-${o}`);

/** The picture shown for a command without one of its own. */
export const FallbackIcon: IconComponent = Circle;

/** The picture of a command, or null when it has none and shows the fallback. */
export function commandIcon(command: { id: string; icon?: string | undefined }): IconComponent | null {
  return (command.icon !== undefined ? kIcons[command.icon] : undefined) ?? kByCommand[command.id] ?? null;
}
