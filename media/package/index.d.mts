export type { ReferencePackage, NoReferenceLibraryError } from './index.js';
export declare const libPath: string;
declare const reference: typeof import('./index.js');
export default reference;
