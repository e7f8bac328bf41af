// The engine's small growable arrays.
//
//  - ccArray: a plain record of retained object pointers, walked by index
//    where speed matters (scheduler timers, action lists).
//  - ccCArray: the same record holding plain pointer-sized values that are
//    never retained or released.
//  - CCArray (support/CCArray.h): the object wrapper around one ccArray.
//
// Capacity only ever doubles and never shrinks. Objects are compared by
// pointer identity. Out-of-range indexes fail the engine assertion
// "Invalid index. Out of bounds" instead of touching memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Object.h"

// The "not found" index of the lookups.
inline constexpr std::uint32_t NSNotFound = 0x7FFFFFFF;

struct ccArray {
    std::uint32_t num = 0;
    std::uint32_t max = 0;
    ns::Object** arr = nullptr;
};

struct ccCArray {
    std::uint32_t num = 0;
    std::uint32_t max = 0;
    void** arr = nullptr;
};

namespace cc_detail {
template <class T> T* reallocOrThrow(T* p, std::uint32_t count) {
    void* q = std::realloc(p, sizeof(T) * count);
    if (!q) throw std::bad_alloc();
    return static_cast<T*>(q);
}
}  // namespace cc_detail

// ---- ccArray ----------------------------------------------------------------

inline ccArray* ccArrayNew(std::uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    auto* a = new ccArray;
    a->max = capacity;
    a->arr = cc_detail::reallocOrThrow<ns::Object*>(nullptr, capacity);
    return a;
}

// Releases the entries last to first; the count drops before each release, so
// code run by a release sees the shortened array.
inline void ccArrayRemoveAllObjects(ccArray* a) {
    while (a->num > 0) {
        a->num--;
        a->arr[a->num]->release();
    }
}

inline void ccArrayFree(ccArray* a) {
    if (!a) return;
    ccArrayRemoveAllObjects(a);
    std::free(a->arr);
    delete a;
}

inline void ccArrayEnsureExtraCapacity(ccArray* a, std::uint32_t extra) {
    if (a->max >= a->num + extra) return;
    std::uint32_t newMax = a->max;
    while (newMax < a->num + extra) newMax *= 2;
    a->arr = cc_detail::reallocOrThrow(a->arr, newMax);
    a->max = newMax;
}

// Capacity must already be there.
inline void ccArrayAppendObject(ccArray* a, ns::Object* obj) {
    NS_ASSERT(a->num < a->max, "Invalid index. Out of bounds");
    obj->retain();
    a->arr[a->num++] = obj;
}

inline void ccArrayAppendObjectWithResize(ccArray* a, ns::Object* obj) {
    ccArrayEnsureExtraCapacity(a, 1);
    ccArrayAppendObject(a, obj);
}

inline void ccArrayInsertObjectAtIndex(ccArray* a, ns::Object* obj, std::uint32_t index) {
    NS_ASSERT(index <= a->num, "Invalid index. Out of bounds");
    ccArrayEnsureExtraCapacity(a, 1);
    std::memmove(a->arr + index + 1, a->arr + index, sizeof(ns::Object*) * (a->num - index));
    obj->retain();
    a->arr[index] = obj;
    a->num++;
}

inline std::uint32_t ccArrayGetIndexOfObject(const ccArray* a, const ns::Object* obj) {
    for (std::uint32_t i = 0; i < a->num; ++i)
        if (a->arr[i] == obj) return i;
    return NSNotFound;
}

inline bool ccArrayContainsObject(const ccArray* a, const ns::Object* obj) {
    return ccArrayGetIndexOfObject(a, obj) != NSNotFound;
}

// Order kept. The entry is unlinked before it is released, so a release that
// runs code sees a consistent array.
inline void ccArrayRemoveObjectAtIndex(ccArray* a, std::uint32_t index) {
    NS_ASSERT(index < a->num, "Invalid index. Out of bounds");
    ns::Object* obj = a->arr[index];
    a->num--;
    std::memmove(a->arr + index, a->arr + index + 1, sizeof(ns::Object*) * (a->num - index));
    obj->release();
}

// Order kept; the entry's reference passes to the caller (not released).
inline ns::Object* ccArrayDetachObjectAtIndex(ccArray* a, std::uint32_t index) {
    NS_ASSERT(index < a->num, "Invalid index. Out of bounds");
    ns::Object* obj = a->arr[index];
    a->num--;
    std::memmove(a->arr + index, a->arr + index + 1, sizeof(ns::Object*) * (a->num - index));
    return obj;
}

// Order not kept: the last entry fills the hole.
inline void ccArrayFastRemoveObjectAtIndex(ccArray* a, std::uint32_t index) {
    NS_ASSERT(index < a->num, "Invalid index. Out of bounds");
    ns::Object* obj = a->arr[index];
    std::uint32_t last = --a->num;
    a->arr[index] = a->arr[last];
    obj->release();
}

inline void ccArrayRemoveObject(ccArray* a, ns::Object* obj) {
    std::uint32_t index = ccArrayGetIndexOfObject(a, obj);
    if (index != NSNotFound) ccArrayRemoveObjectAtIndex(a, index);
}

// ---- ccCArray -----------------------------------------------------------------

inline ccCArray* ccCArrayNew(std::uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    auto* a = new ccCArray;
    a->max = capacity;
    a->arr = cc_detail::reallocOrThrow<void*>(nullptr, capacity);
    return a;
}

inline void ccCArrayRemoveAllValues(ccCArray* a) { a->num = 0; }

inline void ccCArrayFree(ccCArray* a) {
    if (!a) return;
    std::free(a->arr);
    delete a;
}

inline void ccCArrayEnsureExtraCapacity(ccCArray* a, std::uint32_t extra) {
    if (a->max >= a->num + extra) return;
    std::uint32_t newMax = a->max;
    while (newMax < a->num + extra) newMax *= 2;
    a->arr = cc_detail::reallocOrThrow(a->arr, newMax);
    a->max = newMax;
}

inline void ccCArrayAppendValue(ccCArray* a, void* value) {
    NS_ASSERT(a->num < a->max, "Invalid index. Out of bounds");
    a->arr[a->num++] = value;
}

inline void ccCArrayAppendValueWithResize(ccCArray* a, void* value) {
    ccCArrayEnsureExtraCapacity(a, 1);
    ccCArrayAppendValue(a, value);
}

// Does not grow the storage: the caller makes room first. The index must keep
// the entries contiguous (at most num) and the array must have a free slot.
inline void ccCArrayInsertValueAtIndex(ccCArray* a, void* value, std::uint32_t index) {
    NS_ASSERT(index < a->max, "index < arr->max");
    NS_ASSERT(index <= a->num && a->num < a->max, "Invalid index. Out of bounds");
    std::memmove(a->arr + index + 1, a->arr + index, sizeof(void*) * (a->num - index));
    a->arr[index] = value;
    a->num++;
}

inline std::uint32_t ccCArrayGetIndexOfValue(const ccCArray* a, const void* value) {
    for (std::uint32_t i = 0; i < a->num; ++i)
        if (a->arr[i] == value) return i;
    return NSNotFound;
}

inline bool ccCArrayContainsValue(const ccCArray* a, const void* value) {
    return ccCArrayGetIndexOfValue(a, value) != NSNotFound;
}

inline void ccCArrayRemoveValueAtIndex(ccCArray* a, std::uint32_t index) {
    NS_ASSERT(index < a->num, "Invalid index. Out of bounds");
    a->num--;
    std::memmove(a->arr + index, a->arr + index + 1, sizeof(void*) * (a->num - index));
}

inline void ccCArrayRemoveValue(ccCArray* a, const void* value) {
    std::uint32_t index = ccCArrayGetIndexOfValue(a, value);
    if (index != NSNotFound) ccCArrayRemoveValueAtIndex(a, index);
}
