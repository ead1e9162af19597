// The process's exit and the addon's own threads. A process that exits
// (process.exit(), an uncaught exception) releases nothing on the way: a
// thread of the addon's that is inside the library would go on running while
// exit runs the library's exit-time code (its static objects' destructors),
// which may free what the call uses. So at exit the addon's threads make no
// new library call, and the exit waits for the calls inside to return,
// before any library's exit-time code runs.
//
// Two ways lead there: the host's exit function (process.reallyExit, which
// every process.exit() ends in, a nested one too) stops the calls before the
// host begins to exit (see the object layer), and an exit-time handler does
// so on routes that skip it. Exit-time handlers run newest first, and a
// library registers its own when it is loaded or at a call, so the handler is
// registered again after each load and each instance's creation.
#pragma once

namespace kqmedia {
namespace exit_guard {

// One library call made from a thread of the addon's, counted in while it
// runs; no call is made (`allowed` is false) once the process is exiting.
class Call {
 public:
  Call();
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  bool allowed() const { return m_allowed; }

 private:
  bool m_allowed;
};

// Makes `call()` unless the process is exiting.
template <typename Fn>
void callUnlessExiting(Fn&& fn) {
  Call call;
  if (call.allowed())
    fn();
}

// From now on no call is made; waits (a bounded time) for those inside.
// Safe to call any number of times, from any thread.
void stopCalls();

// Registers the exit-time handler again, so that it runs before what the
// library registered so far: after each load of a library, and after the
// first creation of each kind of instance (`kind`, a bit) since that load,
// where a library makes its static objects. Under the process lock.
void rearmAfterLoad();
void rearmAfterCreation(unsigned kind);

}  // namespace exit_guard
}  // namespace kqmedia
