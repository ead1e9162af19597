'use strict';
// data: URLs, as the library's picture answer may be one.
const { typeError } = require('./checks');

// Decodes a data: URL (base64 or percent-encoded) to its bytes.
function decodeDataUrl(url) {
  if (typeof url !== 'string') throw typeError('decodeDataUrl', 'url', 'a data: URL (a string)', url);
  if (!url.startsWith('data:')) {
    throw new TypeError(`decodeDataUrl: expected a data: URL, got ${JSON.stringify(url.slice(0, 30))}`);
  }
  const comma = url.indexOf(',');
  if (comma < 0) throw new TypeError('decodeDataUrl: a data: URL needs a comma before its data');
  const meta = url.slice(5, comma).split(';');
  const body = url.slice(comma + 1);
  if (meta.length > 1 && meta[meta.length - 1].toLowerCase() === 'base64') return Buffer.from(body, 'base64');
  // Percent-escapes are bytes; any other character stands for its UTF-8 bytes.
  const parts = body.split(/%([0-9a-fA-F]{2})/);
  return Buffer.concat(parts.map((part, i) => (i % 2 ? Buffer.from([parseInt(part, 16)]) : Buffer.from(part, 'utf8'))));
}

module.exports = { decodeDataUrl };
