'use strict';
// The async iterator of an instance's events.
const { kCore, kIterators } = require('./internal');

// Waits for events in order; holds every event from its creation on until it
// is read (about 80 bytes an event, plus its text, for an iterator nobody
// reads; measured with 2-character texts).
class EventIterator {
  constructor(owner) {
    this.owner = owner;
    this.queue = [];
    this.head = 0;
    // Calls of next() not answered yet, oldest first.
    this.waiting = [];
    this.ended = false;
  }

  push(event) {
    if (this.waiting.length !== 0) {
      const resolve = this.waiting.shift();
      if (this.waiting.length === 0) this.unpin();
      resolve({ value: event, done: false });
    } else {
      this.queue.push(event);
    }
  }

  end() {
    this.ended = true;
    const waiting = this.waiting;
    this.waiting = [];
    this.unpin();
    for (const resolve of waiting) resolve({ value: undefined, done: true });
  }

  next() {
    if (this.head < this.queue.length) {
      const value = this.queue[this.head];
      this.queue[this.head++] = undefined;
      if (this.head === this.queue.length) {
        this.queue = [];
        this.head = 0;
      } else if (this.head >= 1024 && this.head * 2 >= this.queue.length) {
        this.queue = this.queue.slice(this.head);
        this.head = 0;
      }
      return Promise.resolve({ value, done: false });
    }
    if (this.ended) return Promise.resolve({ value: undefined, done: true });
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      // A loop awaiting the events keeps the instance alive: it is then not
      // unreachable, only waiting. The context holds the iterator (and so
      // the instance) while the wait lasts.
      const core = this.owner[kCore];
      if (core.handle !== 0) core.context.pinned.add(this);
    });
  }

  unpin() {
    this.owner[kCore].context.pinned.delete(this);
  }

  return() {
    this.owner[kIterators].delete(this);
    this.queue = [];
    this.head = 0;
    this.end();
    return Promise.resolve({ value: undefined, done: true });
  }

  [Symbol.asyncIterator]() {
    return this;
  }
}

module.exports = { EventIterator };
