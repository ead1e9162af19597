'use strict';
// Argument checks shared by the kinds.

function describe(value) {
  if (value === null || value === undefined) return String(value);
  if (typeof value === 'object') return value.constructor ? `a ${value.constructor.name}` : 'an object';
  if (typeof value === 'string') return `the string ${JSON.stringify(value.length > 20 ? `${value.slice(0, 20)}…` : value)}`;
  return `${typeof value} ${String(value)}`;
}

function integer(value, name, operation) {
  if (!Number.isInteger(value)) throw new TypeError(`${operation}: ${name} must be an integer, got ${describe(value)}`);
  return value;
}

// A library text: a string as it is, anything else as JSON.
function configText(config, operation) {
  if (config === undefined) return '';
  if (typeof config === 'string') return config;
  if (typeof config === 'object' && config !== null) return JSON.stringify(config);
  throw new TypeError(`${operation}: the configuration must be a string or an object, got ${describe(config)}`);
}

module.exports = { describe, integer, configText };
