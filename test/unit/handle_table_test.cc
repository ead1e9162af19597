// The lock-free handle table: handles are fresh and never reused, a search
// finds exactly the entry a handle names across growth and slot collisions,
// and closing or unrouting an entry waits for every reader inside it while
// readers race with removal and reuse.
#include "instances/handle_table.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using kqmedia::HandleSlot;
using kqmedia::HandleTable;
namespace reader_count = kqmedia::reader_count;

struct TestEntry : HandleSlot {};
using Table = HandleTable<TestEntry>;

TestEntry* add(Table& table, void* object, uint8_t kind = 1, bool open = true) {
  TestEntry* entry = table.insert([&](TestEntry& e) {
    e.kind = kind;
    e.object = object;
  });
  if (open)
    Table::open(entry);
  return entry;
}

uint64_t handleOf(const TestEntry* entry) {
  return entry->handle();
}

TEST(HandleTable, LeaseNeedsAnOpenEntryOfAWantedKindWhileRoutingDoesNot) {
  Table table(4);
  int object = 0;
  TestEntry* entry = add(table, &object, 2, false);
  uint64_t h = handleOf(entry);

  EXPECT_EQ(table.lease(h, 0xff), nullptr);
  EXPECT_EQ(table.enter(h, 1), nullptr);
  TestEntry* routed = table.enter(h, 2);
  ASSERT_EQ(routed, entry);
  Table::leave(routed);

  Table::open(entry);
  EXPECT_EQ(table.lease(h, 1), nullptr);
  TestEntry* leased = table.lease(h, 2 | 4);
  ASSERT_EQ(leased, entry);
  EXPECT_EQ(leased->object, &object);
  EXPECT_EQ(entry->calls.load(), 1u);
  Table::unlease(leased);
  EXPECT_EQ(entry->calls.load(), 0u);

  // Neighbours, the same slot, and numbers that differ only in bits the
  // table's state word has no room for.
  for (uint64_t other : {uint64_t{0}, h + 1, h + 4, h - 1 + 4 * 1000, h | uint64_t{1} << 62,
                         h | uint64_t{1} << 63}) {
    EXPECT_EQ(table.lease(other, 0xff), nullptr) << other;
    EXPECT_EQ(table.enter(other, 0xff), nullptr) << other;
  }
  // Failed lookups leave no count behind.
  EXPECT_EQ(entry->calls.load(), 0u);
  EXPECT_EQ(entry->events.load(), 0u);
}

TEST(HandleTable, ARemovedHandleNamesNothingEvenWhenItsEntryIsReused) {
  Table table(4);
  int first = 0, second = 0;
  TestEntry* a = add(table, &first);
  uint64_t ha = handleOf(a);
  table.remove(a);
  EXPECT_EQ(table.lease(ha, 0xff), nullptr);
  EXPECT_EQ(table.enter(ha, 0xff), nullptr);

  TestEntry* b = add(table, &second);
  EXPECT_EQ(b, a) << "the pooled entry is reused";
  EXPECT_GT(handleOf(b), ha);
  EXPECT_EQ(table.lease(ha, 0xff), nullptr);
  EXPECT_EQ(table.find(ha), nullptr);
  TestEntry* leased = table.lease(handleOf(b), 0xff);
  ASSERT_NE(leased, nullptr);
  EXPECT_EQ(leased->object, &second);
  Table::unlease(leased);
}

TEST(HandleTable, TheCounterSkipsValuesWhoseSlotIsTaken) {
  Table table(4);
  int kept = 0, churned = 0;
  TestEntry* keep = add(table, &kept);
  uint64_t hk = handleOf(keep);
  std::set<uint64_t> seen{hk};
  for (int i = 0; i < 50; ++i) {
    TestEntry* e = add(table, &churned);
    uint64_t h = handleOf(e);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " given twice";
    EXPECT_NE(h % table.capacity(), hk % table.capacity());
    table.remove(e);
  }
  EXPECT_EQ(table.capacity(), 4u);
  TestEntry* leased = table.lease(hk, 0xff);
  ASSERT_EQ(leased, keep);
  EXPECT_EQ(leased->object, &kept);
  Table::unlease(leased);
}

TEST(HandleTable, GrowthKeepsEveryHandleFindable) {
  Table table(4);
  std::vector<int> objects(1000);
  std::vector<uint64_t> handles;
  for (int& object : objects) handles.push_back(handleOf(add(table, &object)));
  EXPECT_GE(table.capacity(), 2000u);
  for (size_t i = 0; i < handles.size(); i += 2) table.remove(table.find(handles[i]));

  for (size_t i = 0; i < handles.size(); ++i) {
    TestEntry* leased = table.lease(handles[i], 0xff);
    if (i % 2 == 0) {
      EXPECT_EQ(leased, nullptr) << i;
      continue;
    }
    ASSERT_NE(leased, nullptr) << i;
    EXPECT_EQ(leased->object, &objects[i]);
    Table::unlease(leased);
  }
  size_t visited = 0;
  table.forEach([&](TestEntry*) { ++visited; });
  EXPECT_EQ(visited, handles.size() / 2);
}

// Readers leasing handles that stay live while the table doubles again and
// again under them, with entries removed and reused in between.
TEST(HandleTable, GrowthUnderReadersKeepsEveryLeaseExact) {
  Table table(2);
  constexpr int kStable = 16;
  int objects[kStable];
  std::atomic<uint64_t> handles[kStable];
  for (int i = 0; i < kStable; ++i) handles[i].store(handleOf(add(table, &objects[i])));
  std::atomic<bool> stop{false};
  std::atomic<int> misses{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        for (int i = 0; i < kStable; ++i) {
          TestEntry* e = table.lease(handles[i].load(), 1);
          if (!e) {
            misses.fetch_add(1);
            continue;
          }
          if (e->object != &objects[i])
            wrong.fetch_add(1);
          Table::unlease(e);
        }
      }
    });
  }
  int churned = 0;
  std::vector<TestEntry*> extra;
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < (1 << round); ++i) extra.push_back(add(table, &churned));
    std::vector<TestEntry*> kept;
    for (size_t i = 0; i < extra.size(); ++i) {
      if (i % 2 == 0)
        table.remove(extra[i]);
      else
        kept.push_back(extra[i]);
    }
    extra.swap(kept);
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_GT(table.capacity(), 64u);
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

// What a reader finds behind a handle must be that handle's object, and no
// reader may still be inside an object once close or stopRouting returned.
struct Tracked {
  std::atomic<uint64_t> handle{0};
  std::atomic<int> inside{0};
  std::atomic<bool> closed{false};
  std::atomic<bool> unrouted{false};
};

TEST(HandleTable, CloseAndStopRoutingWaitForReadersRacingWithReuse) {
  constexpr int kSlots = 8;
  constexpr int kReplacements = 20000;
  Table table(4);
  std::vector<std::unique_ptr<Tracked>> objects;
  std::atomic<uint64_t> current[kSlots];
  auto install = [&](int k) {
    objects.push_back(std::make_unique<Tracked>());
    Tracked* object = objects.back().get();
    TestEntry* entry = add(table, object, 1, false);
    object->handle.store(handleOf(entry));
    Table::open(entry);
    current[k].store(handleOf(entry));
  };
  objects.reserve(kSlots + kReplacements);
  for (int k = 0; k < kSlots; ++k) install(k);

  std::atomic<bool> stop{false};
  std::atomic<int> wrongObject{0}, afterClose{0}, afterUnroute{0};
  std::atomic<uint64_t> leases{0}, entries{0};
  std::atomic<int> started{0};
  auto reader = [&](unsigned stream) {
    std::minstd_rand random(stream);
    started.fetch_add(1);
    while (!stop.load()) {
      uint64_t h = current[random() % kSlots].load();
      if (TestEntry* e = table.lease(h, 1)) {
        auto* object = static_cast<Tracked*>(e->object);
        object->inside.fetch_add(1);
        if (object->handle.load() != h)
          wrongObject.fetch_add(1);
        if (object->closed.load())
          afterClose.fetch_add(1);
        object->inside.fetch_sub(1);
        Table::unlease(e);
        leases.fetch_add(1, std::memory_order_relaxed);
      }
      if (TestEntry* e = table.enter(h, 1)) {
        auto* object = static_cast<Tracked*>(e->object);
        if (object->handle.load() != h)
          wrongObject.fetch_add(1);
        if (object->unrouted.load())
          afterUnroute.fetch_add(1);
        Table::leave(e);
        entries.fetch_add(1, std::memory_order_relaxed);
      }
    }
  };
  std::vector<std::thread> readers;
  for (unsigned i = 0; i < 3; ++i) readers.emplace_back(reader, i + 1);

  // On a loaded machine the readers may not run at all during a fixed number
  // of replacements: start once they all run, and go on until each kind of
  // read has met the replacements (bounded, so a fault can't hang the test).
  while (started.load() < 3) std::this_thread::yield();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto readersMet = [&] { return leases.load() > 0 && entries.load() > 0; };
  std::minstd_rand random(99);
  int readersInsideAfterClose = 0;
  for (int i = 0;
       i < kReplacements || (!readersMet() && std::chrono::steady_clock::now() < deadline); ++i) {
    int k = static_cast<int>(random() % kSlots);
    TestEntry* entry = table.find(current[k].load());
    ASSERT_NE(entry, nullptr);
    auto* object = static_cast<Tracked*>(entry->object);
    Table::close(entry);
    object->closed.store(true);
    if (object->inside.load() != 0)
      ++readersInsideAfterClose;
    Table::stopRouting(entry);
    object->unrouted.store(true);
    table.remove(entry);
    install(k);
  }
  stop.store(true);
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(readersInsideAfterClose, 0);
  EXPECT_EQ(wrongObject.load(), 0);
  EXPECT_EQ(afterClose.load(), 0);
  EXPECT_EQ(afterUnroute.load(), 0);
  EXPECT_GT(leases.load(), 0u);
  EXPECT_GT(entries.load(), 0u);
}

// The processor time the calling thread has used.
std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A reader may stay inside for a whole library call. The writer waiting for
// it must not burn a core meanwhile (it holds the process lock, so nothing
// else progresses either), must not return while any reader is inside, and
// must return once the last one leaves.
TEST(HandleTable, AWriterWaitingForLongReadersParksAndWakesWhenTheLastLeaves) {
  struct Case {
    const char* name;
    TestEntry* (Table::*take)(uint64_t, uint8_t) const;
    void (*giveBack)(TestEntry*);
    void (*wait)(TestEntry*);
    std::atomic<uint32_t> HandleSlot::*counter;
  };
  const Case cases[] = {
      {"close waits for leases", &Table::lease, &Table::unlease, &Table::close, &HandleSlot::calls},
      {"stopRouting waits for callbacks", &Table::enter, &Table::leave, &Table::stopRouting,
       &HandleSlot::events},
  };
  using namespace std::chrono;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table(4);
    int object = 0;
    TestEntry* entry = add(table, &object);
    constexpr int kReaders = 3;
    TestEntry* held[kReaders];
    for (TestEntry*& reader : held) ASSERT_EQ(reader = (table.*c.take)(handleOf(entry), 1), entry);

    std::atomic<bool> returned{false};
    std::atomic<int> stillInside{-1};
    nanoseconds writerCpu{};
    auto writer = std::async(std::launch::async, [&] {
      nanoseconds before = threadCpuTime();
      c.wait(entry);
      writerCpu = threadCpuTime() - before;
      stillInside.store(static_cast<int>(reader_count::readers(entry->*c.counter)));
      returned.store(true);
    });
    auto start = steady_clock::now();
    for (TestEntry* reader : held) {
      std::this_thread::sleep_for(milliseconds(150));
      EXPECT_FALSE(returned.load()) << "returned with a reader inside";
      c.giveBack(reader);
    }
    ASSERT_EQ(writer.wait_for(seconds(10)), std::future_status::ready) << "never woke";
    auto waited = steady_clock::now() - start;

    EXPECT_EQ(stillInside.load(), 0);
    EXPECT_GE(waited, milliseconds(450));
    // A spinning writer uses about all of the wait; a parked one, the brief
    // spin and its wake-ups.
    EXPECT_LT(writerCpu, milliseconds(40))
        << "of " << duration_cast<milliseconds>(waited).count() << " ms waited";
    // The parked mark is gone with the writer.
    EXPECT_EQ((entry->*c.counter).load(), 0u);
  }
}

}  // namespace
