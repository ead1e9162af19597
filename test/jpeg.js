'use strict';
// JPEG encoding and decoding for the suites: sharp (libvips) where its
// binary runs, jpeg-js (pure JavaScript) on Windows, where sharp's binary
// needs DLLs that Wine does not have. sharp writes 4:2:0 as the reference
// library's own encoder does; jpeg-js writes 4:4:4.
const useSharp = process.platform !== 'win32';
const sharp = useSharp ? require('sharp') : null;
const jpegJs = useSharp ? null : require('jpeg-js');

// A JPEG of packed RGB pixels.
async function encodeRgb(rgb, width, height, quality = 95) {
  if (sharp) return sharp(rgb, { raw: { width, height, channels: 3 } }).jpeg({ quality }).toBuffer();
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) rgb.copy(rgba, 4 * i, 3 * i, 3 * i + 3);
  return Buffer.from(jpegJs.encode({ data: rgba, width, height }, quality).data);
}

// The picture of a JPEG: its size, its pixels' channel count, and the
// pixels, row by row from the top.
async function decodeJpeg(jpeg) {
  if (sharp) {
    const { data, info } = await sharp(jpeg).raw().toBuffer({ resolveWithObject: true });
    return { width: info.width, height: info.height, channels: info.channels, data };
  }
  const { width, height, data } = jpegJs.decode(jpeg, { useTArray: true, formatAsRGBA: true });
  return { width, height, channels: 4, data: Buffer.from(data.buffer, data.byteOffset, data.length) };
}

module.exports = { encodeRgb, decodeJpeg };
