'use strict';
// The refused layers of the layer-check test (session.test.js), which the
// test and its scenario (layer-checks.js) share: each makes its layer, and
// names the error it must get and the start of that error's message.
const U8 = (n) => new Uint8Array(n);

module.exports = [
  { label: 'null', make: () => null, name: 'TypeError',
    message: 'compose: layers\\[0\\] must be a layer \\(an object\\), got null' },
  { label: 'a YUV layer without pV',
    make: () => ({ trackStyle: 0, srcWidth: 2, srcHeight: 2, nYStride: 2, nUStride: 1, nVStride: 1, pY: U8(4), pU: U8(1) }),
    name: 'TypeError', message: 'compose: layers\\[0\\].pV must be a plane .* got undefined' },
  { label: 'a Y plane one byte short',
    make: () => ({ trackStyle: 0, srcWidth: 4, srcHeight: 2, nYStride: 4, nUStride: 2, nVStride: 2, pY: U8(7), pU: U8(2),
      pV: U8(2) }),
    name: 'RangeError', message: 'compose: layers\\[0\\].pY has 7 bytes, but nYStride × srcHeight needs 8' },
  { label: 'a Y stride below srcWidth', make: () => ({ trackStyle: 0, srcWidth: 4, srcHeight: 2, nYStride: 3, pY: U8(8) }),
    name: 'RangeError', message: 'compose: layers\\[0\\].nYStride must be an integer from 4 to 2147483647, got the number 3' },
  { label: 'an image layer without imgValue', make: () => ({ trackStyle: 1, imgName: 'file' }), name: 'TypeError',
    message: 'compose: layers\\[0\\].imgValue must be a string, got undefined' },
  { label: 'a fractional x', make: () => ({ trackStyle: 2, x: 1.5 }), name: 'RangeError',
    message: 'compose: layers\\[0\\].x must be an integer from -2147483648 to 2147483647, got the number 1.5' },
  { label: 'a negative dstWidth', make: () => ({ trackStyle: 2, dstWidth: -1 }), name: 'RangeError',
    message: 'compose: layers\\[0\\].dstWidth must be an integer from 0 to' },
  { label: 'a number as scaleMode', make: () => ({ trackStyle: 2, scaleMode: 3 }), name: 'TypeError',
    message: 'compose: layers\\[0\\].scaleMode must be a string, got the number 3' },
  { label: 'trackStyle as a string', make: () => ({ trackStyle: '1' }), name: 'TypeError',
    message: 'compose: layers\\[0\\].trackStyle must be an integer \\(a number\\), got the string "1"' },
];
