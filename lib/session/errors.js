'use strict';
// The errors of the layer's own making besides its argument checks: a status
// that the addon answered (KqMediaError), and a call on a closed instance or
// context (ERR_KQMEDIA_CLOSED).

// Whether the log is on, as the last context this layer bound set it.
let logOn = false;

function setLogOn(on) {
  logOn = on;
}

function logHint() {
  return logOn
    ? 'Its lines are in the diagnostic log (standard output, or the file named by KQMEDIA_LOG_FILE).'
    : 'The diagnostic log is off: open the context with logSwitch: 1 to see its lines (and set ' +
      'KQMEDIA_LOG_FILE to a path before kqmedia is loaded to write them to a file instead of standard output).';
}

// `refusedBy` is 'library' when the library answered the call with the
// status, 'addon' when the addon refused it before calling the library (its
// log line is `logLine`).
class KqMediaError extends Error {
  constructor(operation, status, { refusedBy = 'library', detail, logLine } = {}) {
    const what = status === 0 ? 'gave no instance' : `failed with status ${status}`;
    const who = refusedBy === 'addon'
      ? `The addon refused the call before the library${logLine ? ` (log line "${logLine}")` : ''}.`
      : `The library answered it${logLine ? ` (log line "${logLine}")` : ''}.`;
    const hint = `${who} ${logHint()}`;
    super(`${operation} ${what}${detail ? `: ${detail}` : ''}. ${hint}`);
    this.name = 'KqMediaError';
    this.code = 'ERR_KQMEDIA_STATUS';
    this.status = status;
    this.operation = operation;
    this.refusedBy = refusedBy;
    this.hint = hint;
  }
}

function closedError(what, operation) {
  const error = new Error(`${operation}: the ${what} is closed`);
  error.code = 'ERR_KQMEDIA_CLOSED';
  return error;
}

// A status below 0 throws (the library's answer: the layer's checks leave
// the addon nothing to refuse); anything else is the result.
function checked(status, operation) {
  if (status < 0) throw new KqMediaError(operation, status);
  return status;
}

module.exports = { KqMediaError, closedError, checked, setLogOn };
