'use strict';
// What the reference scenarios share: their body runs with `ctx` open on the
// reference library params.ref with the context text params.contextText, and
// the context closes after it, whatever the body did.
const { open, params } = require('./prelude');

async function withReference(body) {
  const ctx = open({ libPath: params.ref, contextText: params.contextText });
  try {
    await body(ctx);
  } finally {
    ctx.close();
  }
}

module.exports = { withReference };
