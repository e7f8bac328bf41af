// printf-style formatting with the object world's %@: it prints a string as
// is and an object through its description(). Every other conversion is the C
// one (%d, %i, %u, %x, %X, %o, %c, %f, %e, %g, %a, %s, %p, %%), with flags,
// width and precision; numbers are always written in the "C" locale's form.
//
//   ns::format("<%@ = %08X | Tag = %i>", className, addr, tag)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace ns {

struct FormatArg {
    enum class Kind { Signed, Unsigned, Real, String, Object, Pointer } kind;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string_view s;
    bool nullString = false;
    const ns::Object* obj = nullptr;
    const void* ptr = nullptr;

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : kind(Kind::Signed), i(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : kind(Kind::Unsigned), u(v) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : kind(Kind::Signed), i(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : kind(Kind::Real), d(v) {}
    FormatArg(float v) : kind(Kind::Real), d(v) {}
    FormatArg(const char* v) : kind(Kind::String), s(v ? v : ""), nullString(v == nullptr) {}
    FormatArg(const std::string& v) : kind(Kind::String), s(v) {}
    FormatArg(std::string_view v) : kind(Kind::String), s(v) {}
    FormatArg(const ns::Object* v) : kind(Kind::Object), obj(v) {}
    template <class T> FormatArg(const Ref<T>& v) : kind(Kind::Object), obj(v.get()) {}
    template <class T, std::enable_if_t<!std::is_base_of_v<ns::Object, T> && !std::is_same_v<T, char>, int> = 0>
    FormatArg(const T* v) : kind(Kind::Pointer), ptr(v) {}
    FormatArg(std::nullptr_t) : kind(Kind::Pointer), ptr(nullptr) {}
};

std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args);

template <class... Args> std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatArgs(fmt, list);
    }
}

}  // namespace ns
