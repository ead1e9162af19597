// Keeps the Linux addon loadable on glibc 2.28 and later, the floor of the
// official Node.js 20 binaries, although it is linked against a newer glibc.
//
// glibc 2.34 moved libdl and libpthread into libc and gave their functions a
// new default version, and the static libstdc++ and libgcc of a new toolchain
// refer to symbols that old glibc does not have at all. Each function here is
// the module's own definition of such a name (hidden, and the version script
// keeps it out of the dynamic table), so that every reference in the link
// binds to it, the archives' objects included, which a .symver in the addon's
// own sources cannot reach. The old versions it calls are the architecture's
// first, which every glibc still keeps. scripts/prebuild.js fails the build
// when a newer version creeps in.
//
// Built only into the Linux module (option KQ_GLIBC_FLOOR) and the reference
// media library linked to stand alone (KQREF_SELF_CONTAINED); nothing else of
// either knows about it.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <cstdint>

#if defined(__x86_64__)
#define KQ_GLIBC_BASE "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define KQ_GLIBC_BASE "GLIBC_2.17"
#else
#error "no glibc base version known for this architecture"
#endif

// Each name below stands for the old version of a libc function.
#define KQ_OLD_VERSION(local, name) __asm__(".symver " #local ", " #name "@" KQ_GLIBC_BASE)

extern "C" {

void* kq_old_dlopen(const char* file, int mode);
void* kq_old_dlsym(void* handle, const char* name);
int kq_old_dlclose(void* handle);
char* kq_old_dlerror(void);
int kq_old_pthread_once(pthread_once_t* once, void (*init)(void));
int kq_old_pthread_key_create(pthread_key_t* key, void (*destructor)(void*));
int kq_old_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                          void* arg);
int kq_old_pthread_join(pthread_t thread, void** result);
int kq_old_dl_iterate_phdr(int (*callback)(dl_phdr_info*, size_t, void*), void* data);

KQ_OLD_VERSION(kq_old_dlopen, dlopen);
KQ_OLD_VERSION(kq_old_dlsym, dlsym);
KQ_OLD_VERSION(kq_old_dlclose, dlclose);
KQ_OLD_VERSION(kq_old_dlerror, dlerror);
KQ_OLD_VERSION(kq_old_pthread_once, pthread_once);
KQ_OLD_VERSION(kq_old_pthread_key_create, pthread_key_create);
KQ_OLD_VERSION(kq_old_pthread_create, pthread_create);
KQ_OLD_VERSION(kq_old_pthread_join, pthread_join);
KQ_OLD_VERSION(kq_old_dl_iterate_phdr, dl_iterate_phdr);

void* dlopen(const char* file, int mode) __THROWNL {
  return kq_old_dlopen(file, mode);
}

void* dlsym(void* __restrict handle, const char* __restrict name) __THROW {
  return kq_old_dlsym(handle, name);
}

int dlclose(void* handle) __THROWNL {
  return kq_old_dlclose(handle);
}

char* dlerror(void) __THROW {
  return kq_old_dlerror();
}

int pthread_once(pthread_once_t* once, void (*init)(void)) {
  return kq_old_pthread_once(once, init);
}

// A composition's own thread (src/core/thread_posix.cc).
int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attr,
                   void* (*start)(void*), void* __restrict arg) __THROWNL {
  return kq_old_pthread_create(thread, attr, start, arg);
}

int pthread_join(pthread_t thread, void** result) {
  return kq_old_pthread_join(thread, result);
}

// libgcc's unwinder tests this name to learn whether threads are in use.
int __pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return kq_old_pthread_key_create(key, destructor);
}

// Inlined libstdc++ code skips atomic reference counts when this is set.
// Node.js always runs threads, so it is never set, which is also the answer
// libstdc++ gives where glibc lacks the variable (before 2.32).
char __libc_single_threaded = 0;

// GCC 12's unwinder asks glibc 2.35's _dl_find_object for the object holding
// an address. This answers from the program headers, as glibc does: the
// extent of the object's loaded segments and its PT_GNU_EH_FRAME, all the
// unwinder reads. The addon is built without exceptions, so an unwind only
// ends in std::terminate; it still finds its frames.
int _dl_find_object(void* pc, dl_find_object* result) __THROW {
  struct Search {
    uintptr_t pc;
    dl_find_object* result;
    bool found;
  } search{reinterpret_cast<uintptr_t>(pc), result, false};
  kq_old_dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        uintptr_t low = UINTPTR_MAX, high = 0;
        bool inside = false;
        void* frames = nullptr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (ph.p_type == PT_GNU_EH_FRAME) {
            frames = reinterpret_cast<void*>(start);
          } else if (ph.p_type == PT_LOAD) {
            uintptr_t end = start + ph.p_memsz;
            if (start < low)
              low = start;
            if (end > high)
              high = end;
            if (s->pc >= start && s->pc < end)
              inside = true;
          }
        }
        if (!inside)
          return 0;
        *s->result = dl_find_object{};
        s->result->dlfo_map_start = reinterpret_cast<void*>(low);
        s->result->dlfo_map_end = reinterpret_cast<void*>(high);
        s->result->dlfo_eh_frame = frames;
        s->found = true;
        return 1;
      },
      &search);
  return search.found ? 0 : -1;
}

}  // extern "C"
