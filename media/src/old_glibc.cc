// The functions that this library, its static archives and libstdc++ take
// from glibc beyond those of the addon's floor (cmake/glibc_floor.cc, linked
// in beside this file), each defined here on top of what glibc 2.28 already
// had, so that the library keeps loading there although it is linked against
// a newer glibc. Hidden like everything but the entry points (the version
// script), so they bind only this library's own references.
//
//   stat, fstat, stat64, fstat64  became symbols of their own in glibc 2.33;
//                                 before, the headers called __xstat and
//                                 __fxstat with the structure's version
//   pthread_cond_clockwait       came with glibc 2.30; libstdc++ waits on
//                                 the steady clock with it
//
// Built only with KQREF_SELF_CONTAINED on Linux.
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>

#if defined(__x86_64__)
#define KQREF_GLIBC_BASE "GLIBC_2.2.5"
#define KQREF_GLIBC_CONDVAR "GLIBC_2.3.2"
// _STAT_VER_LINUX of x86-64: the kernel's structure.
constexpr int kStatVersion = 1;
#elif defined(__aarch64__)
#define KQREF_GLIBC_BASE "GLIBC_2.17"
#define KQREF_GLIBC_CONDVAR "GLIBC_2.17"
constexpr int kStatVersion = 0;
#else
#error "no glibc base version known for this architecture"
#endif

#define KQREF_OLD_VERSION(local, name, version) __asm__(".symver " #local ", " #name "@" version)

extern "C" {

int kqref_old_xstat(int version, const char* path, struct stat* buf);
int kqref_old_fxstat(int version, int fd, struct stat* buf);
int kqref_old_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                             const struct timespec* abstime);

KQREF_OLD_VERSION(kqref_old_xstat, __xstat, KQREF_GLIBC_BASE);
KQREF_OLD_VERSION(kqref_old_fxstat, __fxstat, KQREF_GLIBC_BASE);
KQREF_OLD_VERSION(kqref_old_cond_timedwait, pthread_cond_timedwait, KQREF_GLIBC_CONDVAR);

// On both architectures struct stat and struct stat64 are the same.
int stat(const char* __restrict path, struct stat* __restrict buf) __THROW {
  return kqref_old_xstat(kStatVersion, path, buf);
}

int fstat(int fd, struct stat* buf) __THROW {
  return kqref_old_fxstat(kStatVersion, fd, buf);
}

int stat64(const char* __restrict path, struct stat64* __restrict buf) __THROW {
  return kqref_old_xstat(kStatVersion, path, reinterpret_cast<struct stat*>(buf));
}

int fstat64(int fd, struct stat64* buf) __THROW {
  return kqref_old_fxstat(kStatVersion, fd, reinterpret_cast<struct stat*>(buf));
}

// The deadline on `clock` becomes one on the realtime clock, the only clock
// that pthread_cond_timedwait takes on a default condition variable. A jump
// of the realtime clock during the wait moves its end; every waiter in
// libstdc++ checks its own clock again when it wakes.
int pthread_cond_clockwait(pthread_cond_t* __restrict cond, pthread_mutex_t* __restrict mutex,
                           clockid_t clock, const struct timespec* __restrict abstime) {
  if (clock == CLOCK_REALTIME)
    return kqref_old_cond_timedwait(cond, mutex, abstime);
  struct timespec now, real;
  clock_gettime(clock, &now);
  clock_gettime(CLOCK_REALTIME, &real);
  constexpr int64_t kSecond = 1000000000;
  int64_t left = (static_cast<int64_t>(abstime->tv_sec) - now.tv_sec) * kSecond +
                 (abstime->tv_nsec - now.tv_nsec);
  if (left < 0)
    left = 0;
  int64_t end = static_cast<int64_t>(real.tv_nsec) + left % kSecond;
  real.tv_sec += static_cast<time_t>(left / kSecond + end / kSecond);
  real.tv_nsec = static_cast<long>(end % kSecond);
  return kqref_old_cond_timedwait(cond, mutex, &real);
}

}  // extern "C"
