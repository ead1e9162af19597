// The package required by its name from a CommonJS module: the addon's own
// exports object, with no default export of its own.
import kq = require('kqmedia');

// Marks a value as used.
declare function use(...values: unknown[]): void;

const status: kq.Status = kq.contextInit('', '/opt/media/libmedia.so', 1, 0, '{}');
const done: 0 = kq.contextDone();
// @ts-expect-error require('kqmedia') has no default export
use(kq.default);

use(status, done);
