// The picture of a command: its icon name mapped onto the icon set, with a
// plain dot for names the set does not carry.
import {
  Bot, Box, Camera, Circle, Download, Eye, EyeOff, FilePlus, FolderOpen, History, Home, Info, Keyboard, Layers, Maximize, Move, Palette,
  PanelLeft, PanelRight, Pencil, Redo2, RefreshCw, Repeat, RotateCcw, RotateCw, Ruler, Save, Scissors, Search, Settings, SlidersHorizontal,
  Sun, Trash2, Undo2, User, Wand2, X, ZoomIn, ZoomOut, type LucideIcon,
} from "lucide-react";

const kIcons: Record<string, LucideIcon> = {
  bot: Bot, box: Box, camera: Camera, download: Download, eye: Eye, "eye-off": EyeOff, "file-plus": FilePlus, "folder-open": FolderOpen,
  history: History, home: Home, info: Info, keyboard: Keyboard, layers: Layers, maximize: Maximize, move: Move, palette: Palette,
  "panel-left": PanelLeft, "panel-right": PanelRight, pencil: Pencil, redo: Redo2, refresh: RefreshCw, repeat: Repeat, rotate: RotateCw,
  "rotate-ccw": RotateCcw, "rotate-cw": RotateCw, "tool-measure": Ruler, save: Save, "save-all": Save, scissors: Scissors, search: Search,
  settings: Settings, sliders: SlidersHorizontal, sun: Sun, trash: Trash2, undo: Undo2, user: User, wand: Wand2, x: X, "zoom-in": ZoomIn,
  "zoom-out": ZoomOut,
};

export function CommandIcon({ name, className = "h-4 w-4" }: { name: string | undefined; className?: string }) {
  const Icon = (name && kIcons[name]) || Circle;
  return <Icon className={className} aria-hidden="true" />;
}
