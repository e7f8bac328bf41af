/*
 * Wraps one ccArray record in an ns::Object, with factories that build autoreleased arrays and
 * init forms that set up the record. Reads and writes go straight to the record's count and slots;
 * the loops that call out to entries, or that take entries from another array, hold or snapshot
 * them so that changes made during the loop do not leave stale pointers.
 */
#include "engine/support/CCArray.h"

#include "platform/foundation/Format.h"

CCArray* CCArray::array() { return ns::create<CCArray>(); }
CCArray* CCArray::arrayWithCapacity(std::uint32_t capacity) { return ns::create<CCArray>(capacity); }
CCArray* CCArray::arrayWithArray(const CCArray* other) { return ns::create<CCArray>(other); }

bool CCArray::init(std::uint32_t capacity) {
    // Frees an earlier record first, so init may be called again on the same array.
    if (data_) ccArrayFree(data_);
    data_ = ccArrayNew(capacity);
    return true;
}

bool CCArray::init(const CCArray* other) {
    // A null source gives an empty array of capacity 0.
    init(other ? other->count() : 0);
    if (other) addObjectsFromArray(other);
    return true;
}

CCArray::~CCArray() { ccArrayFree(data_); }

ns::Object* CCArray::objectAtIndex(std::uint32_t index) const {
    if (index >= data_->num)
        throw ns::Exception("NSRangeException",
                            ns::format("index out of range in objectAtIndex(%d)", data_->num));
    return data_->arr[index];
}

void CCArray::addObject(ns::Object* obj) {
    NS_ASSERT(obj != nullptr, "Argument must be non-nil");
    ccArrayAppendObjectWithResize(data_, obj);
}

void CCArray::addObjectsFromArray(const CCArray* other) {
    if (!other) return;
    // Read the other array's entries first: it may be this array.
    const std::uint32_t n = other->count();
    // Room is made once up front, so the loop appends without growing.
    ccArrayEnsureExtraCapacity(data_, n);
    for (std::uint32_t i = 0; i < n; ++i) ccArrayAppendObject(data_, other->data_->arr[i]);
}

void CCArray::insertObject(ns::Object* obj, std::uint32_t index) {
    NS_ASSERT(obj != nullptr, "Argument must be non-nil");
    ccArrayInsertObjectAtIndex(data_, obj, index);
}

void CCArray::removeLastObject() {
    NS_ASSERT(data_->num > 0, "Invalid index. Out of bounds");
    ccArrayRemoveObjectAtIndex(data_, data_->num - 1);
}

void CCArray::fastRemoveObject(ns::Object* obj) {
    std::uint32_t index = ccArrayGetIndexOfObject(data_, obj);
    if (index != NSNotFound) ccArrayFastRemoveObjectAtIndex(data_, index);
}

void CCArray::removeObjectsInArray(const CCArray* other) {
    if (!other) return;
    // The snapshot keeps the entries alive and readable even when `other` is this array and
    // shrinks during the loop.
    for (const ns::Ref<ns::Object>& obj : other->snapshot()) ccArrayRemoveObject(data_, obj.get());
}

void CCArray::makeObjectsPerformSelector(ns::SEL sel) {
    // The count is read again on each pass, so entries removed during a call shorten the walk.
    for (std::uint32_t i = 0; i < data_->num; ++i) {
        ns::Ref<ns::Object> hold(data_->arr[i]);
        (hold.get()->*sel)();
    }
}

void CCArray::makeObjectsPerformSelector(ns::SEL_O sel, ns::Object* arg) {
    for (std::uint32_t i = 0; i < data_->num; ++i) {
        ns::Ref<ns::Object> hold(data_->arr[i]);
        (hold.get()->*sel)(arg);
    }
}

std::vector<ns::Ref<ns::Object>> CCArray::snapshot() const {
    return std::vector<ns::Ref<ns::Object>>(begin(), end());
}

std::string CCArray::description() const {
    std::string s = ns::format("<%@ = %@> = ( ", className(), addressString());
    for (ns::Object* obj : *this) s += obj->description() + ", ";
    return s + ")";
}
