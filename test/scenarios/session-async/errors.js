'use strict';
// The asynchronous methods' failures: each a rejection, never a throw.
const { session, libPath, emit, layer, run } = require('./common');

// What a promise settled with, as plain data.
async function outcome(call) {
  let promise;
  try {
    promise = call();
  } catch (error) {
    return { thrown: error.message };
  }
  try {
    const value = await promise;
    return { value: Buffer.isBuffer(value) ? 'a Buffer' : value };
  } catch (e) {
    return { name: e.name, code: e.code, status: e.status, operation: e.operation, message: e.message,
      kqMediaError: e instanceof session.KqMediaError };
  }
}

run(async () => {
  const context = session.open({ libPath });
  const c = context.composition('{}');
  const results = {
    notArray: await outcome(() => c.composeAsync('layers')),
    shortStride: await outcome(() => c.renderAsync([{ ...layer(0), nYStride: 3 }])),
    missingPlane: await outcome(() => c.composeAsync([{ ...layer(0), pU: undefined }])),
    composed: await outcome(() => c.composeAsync([layer(0)])),
    notDataUrl: await outcome(() => c.renderAsync([layer(0)])),
    jpegNotDataUrl: await outcome(() => c.jpegAsync()),
    refused: await outcome(() => c.renderAsync([layer(0)])),
  };
  c.close();
  results.closed = await outcome(() => c.pictureAsync());
  context.close();
  emit({ results });
});
