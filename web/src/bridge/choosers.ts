// File choosers shared by every open, save and export flow.
import type { HostApi } from "./host";
import { cancelled } from "./errors";
import { callPlain } from "./invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface SaveOptions {
  defaultPath?: string | null;
  extension?: string | null;
  remember?: boolean;
}

export async function pickOpenFile(host: HostApi, title: string, filters: FileFilter[]): Promise<string | null> {
  const path = await callPlain(host, "pick_open_file", { title, filters });
  return typeof path === "string" ? path : null;
}

export async function pickSaveFile(
  host: HostApi,
  title: string,
  filters: FileFilter[],
  options: SaveOptions = {},
): Promise<string | null> {
  const path = await callPlain(host, "pick_save_file", {
    title,
    filters,
    defaultPath: options.defaultPath ?? null,
    extension: options.extension ?? null,
    remember: options.remember ?? false,
  });
  return typeof path === "string" ? path : null;
}

export async function chooseSavePath(
  host: HostApi,
  title: string,
  filterName: string,
  extensions: string[],
  options: SaveOptions = {},
): Promise<string> {
  const path = await pickSaveFile(host, title, [{ name: filterName, extensions }], options);
  if (path === null) throw cancelled("no file chosen");
  return path;
}

export async function chooseOpenPath(host: HostApi, title: string, filters: FileFilter[]): Promise<string> {
  const path = await pickOpenFile(host, title, filters);
  if (path === null) throw cancelled("no file selected");
  return path;
}

export const kOpenFilters: FileFilter[] = [
  { name: "CAD files", extensions: ["step", "stp", "vtpt", "vtasm", "vtdrw"] },
  { name: "Vantorel part", extensions: ["vtpt"] },
  { name: "Vantorel assembly", extensions: ["vtasm"] },
  { name: "Vantorel drawing", extensions: ["vtdrw"] },
  { name: "STEP", extensions: ["step", "stp"] },
];

export const kDxfFilters: FileFilter[] = [{ name: "DXF drawing", extensions: ["dxf"] }];

export const kComponentFilters: FileFilter[] = [
  { name: "Parts, assemblies and STEP files", extensions: ["vtpt", "vtasm", "step", "stp"] },
  { name: "Vantorel part", extensions: ["vtpt"] },
  { name: "Vantorel assembly (sub-assembly)", extensions: ["vtasm"] },
  { name: "STEP", extensions: ["step", "stp"] },
];
