// The object layer imported from an ES module: named imports and types.
import { open, KqMediaError } from 'kqmedia/session';
import type { RawPush } from 'kqmedia/session';

const context = open({ libPath: '/opt/media/libmedia.so' });
const raw: RawPush = context.rawPush({});
try {
  raw.pushJpeg(new Uint8Array(4));
} catch (error) {
  if (error instanceof KqMediaError) console.log(error.status);
}
context.close();
