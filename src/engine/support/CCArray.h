// CCArray: the engine's ordered object list (node children, sprite-sheet
// descendants), an ns::Object owning one ccArray. It retains what it holds.
//
// Range-for walks the live storage directly; callers must not change the
// array while walking it (take a copy with snapshot() when the loop body
// may add or remove entries).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/support/ccCArray.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

class CCArray : public ns::Object {
public:
    CCArray() = default;

    static CCArray* array();
    static CCArray* arrayWithCapacity(std::uint32_t capacity);
    static CCArray* arrayWithArray(const CCArray* other);

    bool init() { return init(2); }
    bool init(std::uint32_t capacity);
    bool init(const CCArray* other);

    std::uint32_t count() const { return data_->num; }
    std::uint32_t capacity() const { return data_->max; }

    // Raises "NSRangeException" for an index not below the count.
    ns::Object* objectAtIndex(std::uint32_t index) const;
    ns::Object* lastObject() const { return data_->num ? data_->arr[data_->num - 1] : nullptr; }
    std::uint32_t indexOfObject(const ns::Object* obj) const { return ccArrayGetIndexOfObject(data_, obj); }
    bool containsObject(const ns::Object* obj) const { return ccArrayContainsObject(data_, obj); }

    void addObject(ns::Object* obj);
    void addObjectsFromArray(const CCArray* other);
    void insertObject(ns::Object* obj, std::uint32_t index);

    void removeObject(ns::Object* obj) { ccArrayRemoveObject(data_, obj); }
    void removeObjectAtIndex(std::uint32_t index) { ccArrayRemoveObjectAtIndex(data_, index); }
    // Fails the assertion on an empty array.
    void removeLastObject();
    void fastRemoveObject(ns::Object* obj);
    void fastRemoveObjectAtIndex(std::uint32_t index) { ccArrayFastRemoveObjectAtIndex(data_, index); }
    void removeAllObjects() { ccArrayRemoveAllObjects(data_); }
    void removeObjectsInArray(const CCArray* other);

    // Calls the selector on every entry from index 0 upward. Each entry is
    // held for its call; entries removed meanwhile are not visited twice.
    void makeObjectsPerformSelector(ns::SEL sel);
    void makeObjectsPerformSelector(ns::SEL_O sel, ns::Object* arg);

    // The entries, each retained by the returned vector.
    std::vector<ns::Ref<ns::Object>> snapshot() const;

    ns::Object** begin() const { return data_->arr; }
    ns::Object** end() const { return data_->arr + data_->num; }

    // The record itself, for code that walks it by index.
    ccArray* data() const { return data_; }

    std::string description() const override;

protected:
    ~CCArray() override;

private:
    ccArray* data_ = nullptr;
};
