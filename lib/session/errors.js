'use strict';
// The errors of the layer: a status the addon answered (KqMediaError) and a
// call on a closed instance or context (ERR_KQMEDIA_CLOSED).

const LOG_HINT_OFF = 'The library\'s reason is in the diagnostic log, which is off: open the context with ' +
  'logSwitch: 1 to turn it on (and set KQMEDIA_LOG_FILE to a path before kqmedia is loaded to write it to a ' +
  'file instead of standard output).';
const LOG_HINT_ON = 'The library\'s reason is in the diagnostic log (standard output, or the file named by ' +
  'KQMEDIA_LOG_FILE).';

// Whether the log is on, as the last context this layer bound set it.
let logOn = false;

function setLogOn(on) {
  logOn = on;
}

class KqMediaError extends Error {
  constructor(operation, status, detail) {
    const hint = logOn ? LOG_HINT_ON : LOG_HINT_OFF;
    const what = status === 0 ? 'gave no instance (0)' : `failed with status ${status}`;
    super(`${operation} ${what}${detail ? ` (${detail})` : ''}. ${hint}`);
    this.name = 'KqMediaError';
    this.code = 'ERR_KQMEDIA_STATUS';
    this.status = status;
    this.operation = operation;
    this.hint = hint;
  }
}

function closedError(what, operation) {
  const error = new Error(`${operation}: the ${what} is closed`);
  error.code = 'ERR_KQMEDIA_CLOSED';
  return error;
}

// A status below 0 throws; anything else is the result.
function checked(status, operation) {
  if (status < 0) throw new KqMediaError(operation, status);
  return status;
}

module.exports = { KqMediaError, closedError, checked, setLogOn };
