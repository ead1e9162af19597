// The package imported by its name from an ES module, in each of its forms.
// The lines marked `@ts-expect-error` must not compile.
import kq from 'kqmedia';
import * as ns from 'kqmedia';
import { contextDone, contextInit, mediaRawInit, mediaRawSetJpg } from 'kqmedia';
import type { RawPushHandle, Status } from 'kqmedia';
// @ts-expect-error the package exports no such function
import { mediaRawSetJpeg } from 'kqmedia';

// Marks a value as used.
declare function use(...values: unknown[]): void;

// The default export is the addon's own object: the twenty functions.
const status: Status = kq.contextInit('', '/opt/media/libmedia.so', 1, 0, '{}');
const raw = kq.mediaRawInit('{}', (first, second, text) => use(first + second, text.length));
// @ts-expect-error the addon's object has no default of its own
use(kq.default);

// The namespace: the twenty functions by name, and the same object as default.
const sameObject: typeof kq = ns.default;
const viaNamespace: typeof kq.mediaRawDone = ns.mediaRawDone;
// @ts-expect-error the default export is the addon's object, not the namespace
use(ns.default.default);

// Named imports are the very functions of the default export.
const named: typeof kq.contextInit = contextInit;
if (raw !== 0) {
  const handle: RawPushHandle = raw;
  mediaRawSetJpg(handle, new ArrayBuffer(4), 4, 0);
  // @ts-expect-error a named import keeps its parameter types
  mediaRawSetJpg(handle, 'picture', 4, 0);
}
const again = mediaRawInit('{}', () => undefined);
const finished: 0 = contextDone();

use(status, sameObject, viaNamespace, named, again, finished, mediaRawSetJpeg);
