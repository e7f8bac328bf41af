/*
 * Implements ns::Object's reference counting, its default description and copy, and the type-name
 * helper they use. retain and release adjust an atomic count that starts at 1. The release that
 * takes the count to zero deletes the object. autorelease hands one release to the current
 * AutoreleasePool for later.
 */
#include "platform/foundation/Object.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"

namespace ns {

Object::~Object() = default;

Object* Object::retain() {
    // Relaxed order is enough for an increment, because the caller already holds a reference.
    refCount_.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void Object::release() {
    // acq_rel makes each thread's writes made before its release visible to the thread that
    // deletes the object.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Object* Object::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

std::string Object::addressString() const {
    char buf[16];
    // The cast to unsigned keeps only the low bits of the address.
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    return buf;
}

std::string Object::description() const {
    // Appended piece by piece: "<" + string trips a false -Wrestrict in GCC 12.
    std::string text = "<";
    text += className();
    text += " = ";
    text += addressString();
    text += '>';
    return text;
}

std::string Object::className() const { return demangledName(typeid(*this)); }

Object* Object::copy() const {
    throw Exception("NSInvalidArgumentException", className() + " does not support copy");
}

std::string demangledName(const std::type_info& info) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string full = (status == 0 && name) ? name.get() : info.name();
    // Strip namespaces but keep template arguments intact.
    std::size_t cut = std::string::npos;
    int depth = 0;
    // Remembers the last "::" outside template brackets. For example, "ns::Ref<ns::Object>" cuts
    // at depth 0 and yields "Ref<ns::Object>".
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') cut = i + 1;
    }
    return cut == std::string::npos ? full : full.substr(cut + 1);
}

}  // namespace ns
