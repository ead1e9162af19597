// The floors of the benchmarks: what the addon's figures are compared with.
//
// - empty(): a Node-API function that does nothing at all, the least a call
//   from JavaScript into native code can cost.
// - raise(threads, perThread, callback, options): native threads raising
//   events into one JavaScript callback through a thread-safe function, with
//   the addon's per-event work minus its routing: allocate a record with two
//   ints and a short string, queue it, deliver it as (first, second, text),
//   free it. finish(run) joins the threads and releases the function.
// - trim(): hands the allocator's free pages back to the system, so that
//   resident-memory figures see what is held, not what the allocator keeps.
// - heapInUse(): the bytes the C allocator has handed out and not got back
//   (every arena), which tells native growth from the JavaScript heap's.
#include <node_api.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The same record the addon queues for one event.
struct Event {
  int32_t first;
  int32_t second;
  std::string text;
};

struct Run {
  napi_threadsafe_function tsfn = nullptr;
  std::vector<std::thread> threads;
};

struct RaiseOptions {
  int64_t intervalUs = 0;
  bool clockText = false;
  bool join = false;
};

napi_value undefinedValue(napi_env env) {
  napi_value value;
  napi_get_undefined(env, &value);
  return value;
}

napi_value throwError(napi_env env, const char* message) {
  napi_throw_error(env, nullptr, message);
  return nullptr;
}

napi_value empty(napi_env, napi_callback_info) {
  return nullptr;
}

// The addon's delivery, step for step.
void deliver(napi_env env, napi_value callback, void*, void* data) {
  Event* event = static_cast<Event*>(data);
  if (env != nullptr && callback != nullptr) {
    napi_value args[3];
    napi_create_int32(env, event->first, &args[0]);
    napi_create_int32(env, event->second, &args[1]);
    napi_create_string_utf8(env, event->text.data(), event->text.size(), &args[2]);
    napi_call_function(env, undefinedValue(env), callback, 3, args, nullptr);
  }
  delete event;
}

void finalizeRun(napi_env, void* data, void*) {
  delete static_cast<Run*>(data);
}

// One raising thread. The text is built as the stand-in builds it
// ("<thread>:<seq>", or the steady clock in nanoseconds), then copied into
// the record as the addon copies the library's text.
void raiseSeries(napi_threadsafe_function tsfn, int32_t thread, int64_t count,
                 RaiseOptions options) {
  for (int64_t seq = 0; seq < count; ++seq) {
    if (seq > 0 && options.intervalUs > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(options.intervalUs));
    }
    std::string text;
    if (options.clockText) {
      auto now = std::chrono::steady_clock::now().time_since_epoch();
      text = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    } else {
      text = std::to_string(thread) + ":" + std::to_string(seq);
    }
    auto* event = new Event{thread, static_cast<int32_t>(seq), std::string(text.c_str())};
    if (napi_call_threadsafe_function(tsfn, event, napi_tsfn_blocking) != napi_ok)
      delete event;
  }
}

bool readOptions(napi_env env, napi_value object, RaiseOptions& options) {
  napi_valuetype type;
  napi_typeof(env, object, &type);
  if (type == napi_undefined)
    return true;
  if (type != napi_object)
    return false;
  napi_value value;
  bool has = false;
  if (napi_has_named_property(env, object, "intervalUs", &has) == napi_ok && has) {
    napi_get_named_property(env, object, "intervalUs", &value);
    if (napi_get_value_int64(env, value, &options.intervalUs) != napi_ok)
      return false;
  }
  if (napi_has_named_property(env, object, "clock", &has) == napi_ok && has) {
    napi_get_named_property(env, object, "clock", &value);
    if (napi_get_value_bool(env, value, &options.clockText) != napi_ok)
      return false;
  }
  if (napi_has_named_property(env, object, "join", &has) == napi_ok && has) {
    napi_get_named_property(env, object, "join", &value);
    if (napi_get_value_bool(env, value, &options.join) != napi_ok)
      return false;
  }
  return true;
}

// raise(threads, perThread, callback[, {intervalUs, clock, join}]) -> run.
// With join the threads are joined before it returns, so the JavaScript
// thread is busy while every event is queued.
napi_value raise(napi_env env, napi_callback_info info) {
  size_t argc = 4;
  napi_value argv[4];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  int32_t threads = 0;
  int64_t perThread = 0;
  napi_valuetype type = napi_undefined;
  if (argc < 3 || napi_get_value_int32(env, argv[0], &threads) != napi_ok ||
      napi_get_value_int64(env, argv[1], &perThread) != napi_ok || threads < 1 || perThread < 0 ||
      napi_typeof(env, argv[2], &type) != napi_ok || type != napi_function) {
    return throwError(env, "raise(threads >= 1, perThread >= 0, callback[, options])");
  }
  RaiseOptions options;
  if (!readOptions(env, argc > 3 ? argv[3] : undefinedValue(env), options)) {
    return throwError(env, "options: {intervalUs: number, clock: boolean, join: boolean}");
  }
  auto* run = new Run;
  napi_value name;
  napi_create_string_utf8(env, "kqbench floor", NAPI_AUTO_LENGTH, &name);
  // Unlimited queue, one owner: what the addon creates for each instance.
  if (napi_create_threadsafe_function(env, argv[2], nullptr, name, 0, 1, run, finalizeRun, nullptr,
                                      deliver, &run->tsfn) != napi_ok) {
    delete run;
    return throwError(env, "napi_create_threadsafe_function failed");
  }
  for (int32_t t = 0; t < threads; ++t) {
    run->threads.emplace_back(raiseSeries, run->tsfn, t, perThread, options);
  }
  if (options.join) {
    for (std::thread& thread : run->threads) thread.join();
    run->threads.clear();
  }
  napi_value external;
  napi_create_external(env, run, nullptr, nullptr, &external);
  return external;
}

// finish(run): joins the run's threads and releases its function. Called once
// per run, after its last delivery; the run is freed when Node finalizes the
// function.
napi_value finish(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  void* data = nullptr;
  if (argc < 1 || napi_get_value_external(env, argv[0], &data) != napi_ok || data == nullptr) {
    return throwError(env, "finish(run)");
  }
  auto* run = static_cast<Run*>(data);
  for (std::thread& thread : run->threads) thread.join();
  run->threads.clear();
  napi_release_threadsafe_function(run->tsfn, napi_tsfn_release);
  return nullptr;
}

napi_value trim(napi_env env, napi_callback_info) {
  bool trimmed = false;
#if defined(__GLIBC__)
  trimmed = malloc_trim(0) != 0;
#endif
  napi_value result;
  napi_get_boolean(env, trimmed, &result);
  return result;
}

napi_value heapInUse(napi_env env, napi_callback_info) {
  double bytes = -1;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  struct mallinfo2 info = mallinfo2();
  bytes = static_cast<double>(info.uordblks + info.hblkhd);
#endif
  napi_value result;
  napi_create_double(env, bytes, &result);
  return result;
}

napi_value init(napi_env env, napi_value exports) {
  const napi_property_descriptor properties[] = {
      {"empty", nullptr, empty, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"raise", nullptr, raise, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"finish", nullptr, finish, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"trim", nullptr, trim, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"heapInUse", nullptr, heapInUse, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties);
  return exports;
}

}  // namespace

NAPI_MODULE(kqbench, init)
