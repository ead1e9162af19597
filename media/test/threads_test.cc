// The library's threading contract, checked against the built library
// itself (the addon hides it): events come from the library's own threads,
// in order, and none arrives once a release entry point has returned.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/entry_points.h"

namespace {

// Loads the library at run time and looks up entry points by name. As a member of the fixture it
// is destroyed after TearDown, so the module stays loaded while the context is being ended.
struct Library {
  void* module = dlopen(KQREF_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  template <typename T>
  T get(const char* name) {
    return reinterpret_cast<T>(dlsym(module, name));
  }
  ~Library() {
    if (module)
      dlclose(module);
  }
};

// What one instance's callback saw.
struct Sink {
  // Taken when the sink is constructed, so a sink has to be created on the thread that makes the
  // library calls for onCaller to mean anything.
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> released{false};
  std::atomic<int> late{0}, onCaller{0};
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> events;
};

// Runs on whichever thread delivers the event, so it counts violations in atomics and appends
// under the mutex. The tests read the events without the lock, which relies on no callback running
// after the release.
void KQ_CALL record(void* user, int32_t first, int32_t second, const char* text) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->released)
    sink->late++;
  if (std::this_thread::get_id() == sink->caller)
    sink->onCaller++;
  ASSERT_NE(text, nullptr);
  std::lock_guard<std::mutex> lock(sink->mutex);
  sink->events.emplace_back(first, second);
}

class ReferenceThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.module, nullptr) << dlerror();
    // mkdtemp replaces the six X characters in place, so dir must be a writable array and holds
    // the real path afterwards.
    std::snprintf(dir, sizeof dir, "/tmp/kqref-threads-XXXXXX");
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string text = std::string("{\"outputDir\":\"") + dir + "\"}";
    ASSERT_EQ(lib.get<KQContextInit_t>("KQContextInit")(0, &context, text.c_str()), 0);
  }
  void TearDown() override {
    // The context ends before the directory is removed, so that no output file is still in use
    // when its folder goes.
    lib.get<KQContextDone_t>("KQContextDone")(context);
    std::filesystem::remove_all(dir);
  }

  Library lib;
  void* context = nullptr;
  char dir[64];
};

// Queues many events quickly and then releases at once, so events dropped, reordered or delivered
// after the release would show in the counts.
TEST_F(ReferenceThreads, RawPushEventsComeFromItsThreadAndStopAtRelease) {
  Sink sink;
  void* h = nullptr;
  ASSERT_EQ(lib.get<KQMediaRawInit_t>("KQMediaRawInit")(record, &sink, "{\"video\":\"t.y4m\"}", &h),
            0);
  // 16 pixels of 4 bytes make the stride of 64 passed below.
  std::vector<uint8_t> rgba(16 * 16 * 4, 200);
  auto setRgba = lib.get<KQMediaRawSetRGBA_t>("KQMediaRawSetRGBA");
  for (int i = 0; i < 500; i++) ASSERT_EQ(setRgba(h, rgba.data(), 16, 16, 64, i), 0);
  lib.get<KQMediaRawDown_t>("KQMediaRawDown")(h);
  // Set only after the release call has returned, so each callback that starts later counts as
  // late.
  sink.released = true;

  // opened, 500 frames in order, closed: all delivered before the release returned.
  ASSERT_EQ(sink.events.size(), 502u);
  EXPECT_EQ(sink.events.front().first, 1);
  // Frame indexes start at 0 and follow the opening event, so frame i sits at position i + 1.
  for (int i = 0; i < 500; i++) EXPECT_EQ(sink.events[1 + i], std::make_pair(2, i));
  EXPECT_EQ(sink.events.back(), std::make_pair(5, 500));
  EXPECT_EQ(sink.onCaller, 0);
  EXPECT_EQ(sink.late, 0);
}

// Drives a recorder and a composition in turn, then releases them one after the other, so the
// composition is still live while the recorder goes down.
TEST_F(ReferenceThreads, EveryKindReleasesWithoutLateEvents) {
  Sink recorder, composition;
  void* r = nullptr;
  void* c = nullptr;
  ASSERT_EQ(lib.get<KQMediaRecorderInit_t>("KQMediaRecorderInit")(
                record, &recorder, "{\"file\":\"r.bin\",\"notifyBytes\":10}", &r),
            0);
  // The composition's configuration is a library string: 16 bytes and more take the block form.
  std::string config = "{\"width\":32,\"height\":32}";
  // Mirrors the 32-byte string layout by hand: pointer, 8 unused bytes, length, capacity. The text
  // has 24 characters, and a capacity above 15 selects the pointer. It borrows config's memory, so
  // config must outlive the call.
  struct {
    char* block;
    char pad[8];
    uint64_t length, capacity;
  } text{config.data(), {}, config.size(), config.size()};
  ASSERT_EQ(lib.get<KQMediaCombineInit_t>("KQMediaCombineInit")(
                record, &composition, reinterpret_cast<const KQLibString*>(&text), &c),
            0);
  uint8_t block[25] = {};
  // Three null pointers form a list without layers. Each call is still expected to compose a
  // canvas and post its event.
  struct {
    void *first, *last, *end;
  } empty{};
  for (int i = 0; i < 200; i++) {
    ASSERT_EQ(lib.get<KQMediaRecorderSetData_t>("KQMediaRecorderSetData")(r, block, sizeof block),
              0);
    ASSERT_EQ(lib.get<KQMediaCombineProc_t>("KQMediaCombineProc")(
                  c, reinterpret_cast<const KQLayerList*>(&empty)),
              0);
  }
  lib.get<KQMediaRecorderDown_t>("KQMediaRecorderDown")(r);
  recorder.released = true;
  lib.get<KQMediaCombineDone_t>("KQMediaCombineDone")(c);
  composition.released = true;

  // Recorder: opened, one progress per 10 bytes passed (25 bytes a write), closed.
  ASSERT_EQ(recorder.events.size(), 1u + 200u + 1u);
  // 200 writes of 25 bytes make 5000. Each write passes two or three multiples of 10 but posts a
  // single progress event.
  EXPECT_EQ(recorder.events.back(), std::make_pair(5, 5000));
  ASSERT_EQ(composition.events.size(), 200u);
  // Frame numbers start at 0, so the last of 200 is 199. The exact count also shows that a
  // composition posts no opening or closing event.
  EXPECT_EQ(composition.events.back(), std::make_pair(6, 199));
  for (Sink* s : {&recorder, &composition}) {
    EXPECT_EQ(s->onCaller, 0);
    EXPECT_EQ(s->late, 0);
  }
}

// Leaves the raw push open on purpose, so that ending the context has to close it and deliver its
// last event.
TEST_F(ReferenceThreads, ContextDoneStopsWhatIsStillLive) {
  Sink sink;
  void* h = nullptr;
  ASSERT_EQ(lib.get<KQMediaRawInit_t>("KQMediaRawInit")(record, &sink, "{\"audio\":\"a.wav\"}", &h),
            0);
  // 64 values are 32 stereo frames, the unit count passed in the call.
  int16_t pcm[64] = {};
  ASSERT_EQ(lib.get<KQMediaRawSetPCM_t>("KQMediaRawSetPCM")(h, pcm, 32, 48000, 2, 16, 0), 0);
  lib.get<KQContextDone_t>("KQContextDone")(context);
  sink.released = true;
  EXPECT_EQ(sink.events.back().first, 5) << "closed when the context ended";
  // The old handle is used after its object is gone, and must yield the invalid-argument status,
  // -1, instead of reaching the object.
  EXPECT_EQ(lib.get<KQMediaRawSetPCM_t>("KQMediaRawSetPCM")(h, pcm, 32, 48000, 2, 16, 0), -1)
      << "the handle names nothing afterwards";
  EXPECT_EQ(sink.late, 0);
  // A fresh context for TearDown.
  ASSERT_EQ(lib.get<KQContextInit_t>("KQContextInit")(0, &context, "{}"), 0);
}

}  // namespace
