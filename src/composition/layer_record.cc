/*
 * Keeps layer records in raw storage, constructing and destroying each one by hand, so the slots
 * from last to storageEnd hold no live record.
 */
#include "composition/layer_record.h"

#include <new>
#include <utility>

namespace {

KQLayerRecord* allocateRecords(size_t count) {
  return static_cast<KQLayerRecord*>(::operator new(count * sizeof(KQLayerRecord)));
}

}  // namespace

KQLayerList::~KQLayerList() {
  for (KQLayerRecord* r = first; r != last; ++r) r->~KQLayerRecord();
  ::operator delete(first);
}

void KQLayerList::reserve(size_t count) {
  if (count <= static_cast<size_t>(storageEnd - first))
    return;
  KQLayerRecord* storage = allocateRecords(count);
  size_t n = size();
  for (size_t i = 0; i < n; ++i) {
    new (storage + i) KQLayerRecord(std::move(first[i]));
    // The moved-from record still needs its destructor, since operator delete below only frees the
    // bytes.
    first[i].~KQLayerRecord();
  }
  ::operator delete(first);
  first = storage;
  last = storage + n;
  storageEnd = storage + count;
}

// Full storage grows to 4 records, then 8, then 16.
void KQLayerList::append(const KQLayerRecord& record) {
  if (last == storageEnd)
    reserve(size() ? size() * 2 : 4);
  new (last) KQLayerRecord(record);
  ++last;
}

// The reference holds until a later growth moves the records.
KQLayerRecord& KQLayerList::appendDefault() {
  if (last == storageEnd)
    reserve(size() ? size() * 2 : 4);
  return *new (last++) KQLayerRecord();
}
