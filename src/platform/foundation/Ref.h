// ns::Ref<T>: the strong pointer for retained fields.
//
//   ns::Ref<CCNode> child_;          // retains what it holds
//   child_ = someNode;               // retains someNode, releases the old one
//   auto r = ns::Ref<T>::adopt(p);   // takes over an owned (+1) pointer
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/foundation/Object.h"

namespace ns {

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Retains a +0 (or borrowed) pointer.
    Ref(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Only where U* converts to T* implicitly (an upcast): a downcast must
    // be written out by the caller.
    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
    ~Ref() {
        if (p_) p_->release();
    }

    // Takes ownership of a +1 pointer without retaining it again.
    static Ref adopt(T* owned) {
        Ref r;
        r.p_ = owned;
        return r;
    }

    Ref& operator=(const Ref& o) {
        reset(o.p_);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->release();
        }
        return *this;
    }
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Retains the new object before releasing the old one, so that assigning
    // an object that only the old one kept alive is safe.
    void reset(T* p = nullptr) {
        if (p) p->retain();
        T* old = std::exchange(p_, p);
        if (old) old->release();
    }
    // Gives up the reference without releasing it; the caller owns it (+1).
    T* detach() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

template <class T> Ref<T> adopt(T* owned) { return Ref<T>::adopt(owned); }

// ns::make() held by a strong pointer: the object, or an empty Ref when its
// init fails.
//   ns::Ref<CCScene> scene = ns::makeRef<CCScene>();
template <class T, class... Args> [[nodiscard]] Ref<T> makeRef(Args&&... args) {
    return adopt(make<T>(std::forward<Args>(args)...));
}

}  // namespace ns
