// The reference-counted object world: engine nodes, screens, services and
// clients all derive from ns::Object.
//
// Ownership rules
//  - Owned (+1) objects come from ns::make<T>(args...) (T::init(args...)) or
//    ns::makeWith<T>(init) (any initialiser); either releases the half-made
//    object when its initialiser fails or throws. A strong pointer comes from
//    ns::makeRef<T>(args...) (Ref.h).
//  - Factories (`T::create...`, `T::node...`) return autoreleased (+0) objects,
//    made with ns::create<T> or ns::createWith<T>: the current thread's
//    innermost AutoreleasePool releases them when drained.
//  - A field that retains what it points at is an ns::Ref<T>; a field that
//    does not is a raw pointer with a comment saying so.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>

namespace ns {

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // +1 on the count; returns this for chaining.
    Object* retain();
    // -1 on the count; destroys the object when the count reaches zero.
    void release();
    // Hands one reference to the current thread's innermost pool.
    Object* autorelease();
    unsigned retainCount() const { return refCount_.load(std::memory_order_relaxed); }

    // "<ClassName = 0x%08X>" by default; subclasses append their own fields.
    virtual std::string description() const;
    // The unqualified class name, demangled ("CCNode", "KOVAAlert").
    std::string className() const;

    // A copy owned by the caller (+1). Classes that can be copied override it;
    // the default throws ns::Exception("NSInvalidArgumentException").
    virtual Object* copy() const;

    template <class T> bool isKindOf() const { return dynamic_cast<const T*>(this) != nullptr; }

    // The address as the descriptions print it: eight hex digits.
    std::string addressString() const;

protected:
    virtual ~Object();

private:
    std::atomic<unsigned> refCount_{1};
};

// Autoreleases an owned object and hands it back (+0).
template <class T> T* autoreleased(T* owned) {
    if (owned) owned->autorelease();
    return owned;
}

// Two-phase creation with any initialiser (so that it may call overridden
// methods): a new T, then init(obj).
//   auto* s = ns::makeWith<CCSprite>([&](CCSprite* s) { return s->initWithFile(name); });
// Owned (+1) on success. An initialiser returning false releases the object
// and yields nullptr; one that throws releases it and the exception goes on.
template <class T, class Init> [[nodiscard]] T* makeWith(Init&& init) {
    T* obj = new T();
    bool ok;
    try {
        ok = init(obj);
    } catch (...) {
        obj->release();  // an initialiser that throws must not leak the object
        throw;
    }
    if (!ok) {
        obj->release();
        return nullptr;
    }
    return obj;
}

// makeWith() with T::init(args...):
//   auto* n = ns::make<CCNode>();           // owned, init() already called
template <class T, class... Args> [[nodiscard]] T* make(Args&&... args) {
    return makeWith<T>([&](T* obj) { return obj->init(std::forward<Args>(args)...); });
}

// As makeWith() and make(), but autoreleased (+0): the factory forms.
template <class T, class Init> T* createWith(Init&& init) {
    return autoreleased(makeWith<T>(std::forward<Init>(init)));
}
template <class T, class... Args> T* create(Args&&... args) {
    return autoreleased(make<T>(std::forward<Args>(args)...));
}

// The demangled, namespace-free name of a type.
std::string demangledName(const std::type_info& info);

}  // namespace ns
