// The page's image chooser for reference images: PNG and JPEG files picked in
// the browser's own file dialog, read and, when too large, scaled down in a
// canvas before they go to the active part.
import type { ImageCodec } from "../part/references";
import { dropFiles, type DroppedFile, type ReferenceDeps } from "../part/reference_flows";

export const kReferenceAccept = ".png,.jpg,.jpeg,image/png,image/jpeg";

export const browserImageCodec: ImageCodec = {
  readDataUrl: (file) =>
    new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("unreadable")));
      reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
      reader.readAsDataURL(file);
    }),
  decode: (dataUrl) =>
    new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve({ width: image.naturalWidth, height: image.naturalHeight });
      image.onerror = () => resolve(null);
      image.src = dataUrl;
    }),
  encodeJpeg: (dataUrl, width, height, quality) =>
    new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const g = canvas.getContext("2d");
        if (!g) return reject(new Error("no canvas"));
        g.drawImage(image, 0, 0, width, height);
        resolve(canvas.toDataURL("image/jpeg", quality));
      };
      image.onerror = () => reject(new Error("undecodable"));
      image.src = dataUrl;
    }),
};

/** The chosen files that are PNG or JPEG images; anything else the chooser let through is left out. */
export function chosenImages(files: ArrayLike<DroppedFile>): DroppedFile[] {
  return Array.from(files).filter((f) => /^image\/(png|jpeg)$/.test(f.type) || /\.(png|jpe?g)$/i.test(f.name));
}

/** Opens the chooser; each chosen image is added to the active part as a reference image. */
export function chooseReferenceImages(deps: ReferenceDeps): void {
  const input = document.createElement("input");
  input.type = "file";
  input.accept = kReferenceAccept;
  input.multiple = true;
  input.addEventListener("change", () => {
    const files = chosenImages(input.files ?? []);
    if (files.length > 0) void dropFiles(deps, files, browserImageCodec);
  });
  input.click();
}
