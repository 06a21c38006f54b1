// Images bundled into the page as data addresses.
declare module "*.png?inline" {
  const dataUrl: string;
  export default dataUrl;
}
