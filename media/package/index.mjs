// The ES module face of index.js: the same path, the same Error where none fits.
import reference from './index.js';

export const { libPath } = reference;
export default reference;
