'use strict';
// Argument checks. A wrong kind is a TypeError (code ERR_INVALID_ARG_TYPE),
// a value of the right kind out of its range a RangeError (code
// ERR_OUT_OF_RANGE), as Node.js's own checks make them. Each message names
// the method, the argument and what it got: "pushRgba: width must be an
// integer from 0 to 2147483647, got the number 2.5".

const { isProxy } = require('node:util').types;

const INT32_MAX = 0x7fffffff;
const INT32_MIN = -0x80000000;

function article(word) {
  return /^[aeiou]/i.test(word) ? `an ${word}` : `a ${word}`;
}

function describe(value) {
  if (value === null || value === undefined) return String(value);
  switch (typeof value) {
    case 'string':
      return `the string ${JSON.stringify(value.length > 20 ? `${value.slice(0, 20)}…` : value)}`;
    case 'number':
    case 'boolean':
      return `the ${typeof value} ${String(value)}`;
    case 'bigint':
      return `the bigint ${value}n`;
    case 'symbol':
      return 'a symbol';
    case 'function':
      return 'a function';
    default: {
      // A Proxy would otherwise be named after what it stands for.
      if (isProxy(value)) return 'a Proxy';
      if (Array.isArray(value)) return 'an array';
      const name = Object.getPrototypeOf(value)?.constructor?.name;
      return !name || name === 'Object' ? 'an object' : article(name);
    }
  }
}

function typeError(method, name, expected, value) {
  const error = new TypeError(`${method}: ${name} must be ${expected}, got ${describe(value)}`);
  error.code = 'ERR_INVALID_ARG_TYPE';
  return error;
}

function rangeError(method, name, expected, value) {
  const error = new RangeError(`${method}: ${name} must be ${expected}, got ${describe(value)}`);
  error.code = 'ERR_OUT_OF_RANGE';
  return error;
}

// A range error about sizes that belong together (a picture past its buffer).
function sizeError(method, message) {
  const error = new RangeError(`${method}: ${message}`);
  error.code = 'ERR_OUT_OF_RANGE';
  return error;
}

// An integer from min to max: a number of another value is out of range, any
// other kind is the wrong kind.
function integer(value, method, name, min = INT32_MIN, max = INT32_MAX) {
  if (typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max) return value;
  if (typeof value !== 'number') throw typeError(method, name, 'an integer (a number)', value);
  throw rangeError(method, name, `an integer from ${min} to ${max}`, value);
}

// The 64-bit value the library passes through (a time stamp): an integer that
// a number holds exactly.
function passValue(value, method) {
  if (value === undefined) return 0;
  return integer(value, method, 'pass', Number.MIN_SAFE_INTEGER, Number.MAX_SAFE_INTEGER);
}

function string(value, method, name) {
  if (typeof value !== 'string') throw typeError(method, name, 'a string', value);
  return value;
}

// An options object, or undefined for all defaults.
function options(value, method, name = 'options') {
  if (value === undefined) return {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw typeError(method, name, 'an object', value);
  }
  return value;
}

// A library text: a string as it is, an object as its JSON.
function configText(config, method, name = 'the configuration') {
  if (config === undefined) return '';
  if (typeof config === 'string') return config;
  if (typeof config === 'object' && config !== null && !Array.isArray(config)) return JSON.stringify(config);
  throw typeError(method, name, 'a string or an object', config);
}

module.exports = {
  INT32_MAX, describe, typeError, rangeError, sizeError, integer, passValue, string, options, configText,
};
