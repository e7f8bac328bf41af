/*
 * Does printf-style formatting over a list of already-typed arguments. formatArgs walks the format
 * string, copies plain text, and rebuilds each directive as a C spec from its flags and its width
 * and precision, which are capped. It ignores length modifiers and then picks a fixed C length
 * from the conversion. Each value is converted to what that conversion needs, and cformat runs
 * snprintf on it. Specs that are cut short, or that run out of arguments, are copied back into the
 * output as written.
 */
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ns {

namespace {

// Caps each width and precision at this value. For example, "%99999d" is rebuilt as "%4096lld".
constexpr std::int64_t kMaxField = 4096;  // the widest field or precision honoured

// Tries a 128-byte stack buffer first. When snprintf reports n bytes and n is at least 128, it
// allocates n+1 bytes, formats again, and trims the terminator. If snprintf fails, the result is
// an empty string.
std::string cformat(const std::string& spec, auto value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Produces the text that %@ and %s print: strings as they are, objects through description(), and
// a null string or null object as "(null)".
std::string argText(const FormatArg& a) {
    switch (a.kind) {
        case FormatArg::Kind::String: return a.nullString ? std::string("(null)") : std::string(a.s);
        case FormatArg::Kind::Object: return a.obj ? a.obj->description() : std::string("(null)");
        case FormatArg::Kind::Signed: return std::to_string(a.i);
        case FormatArg::Kind::Unsigned: return std::to_string(a.u);
        case FormatArg::Kind::Real: return cformat("%g", a.d);
        case FormatArg::Kind::Pointer: return cformat("%p", a.ptr);
    }
    return {};
}

// Converts any argument to an integer for %d, %c, '*' and the wider unsigned conversions. Reals
// are truncated toward zero, pointers and objects give their address, and strings give 0.
std::int64_t asSigned(const FormatArg& a) {
    switch (a.kind) {
        case FormatArg::Kind::Signed: return a.i;
        case FormatArg::Kind::Unsigned: return static_cast<std::int64_t>(a.u);
        case FormatArg::Kind::Real: {
            // Out-of-range and NaN values would be undefined to convert.
            if (!(a.d == a.d)) return 0;
            if (a.d >= 9.2233720368547758e18) return INT64_MAX;
            if (a.d <= -9.2233720368547758e18) return INT64_MIN;
            return static_cast<std::int64_t>(a.d);
        }
        case FormatArg::Kind::Pointer: return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a.ptr));
        case FormatArg::Kind::Object: return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(a.obj));
        case FormatArg::Kind::String: return 0;
    }
    return 0;
}

// Strings, objects and pointers all give 0.0 for the floating-point conversions.
double asReal(const FormatArg& a) {
    switch (a.kind) {
        case FormatArg::Kind::Real: return a.d;
        case FormatArg::Kind::Signed: return static_cast<double>(a.i);
        case FormatArg::Kind::Unsigned: return static_cast<double>(a.u);
        default: return 0.0;
    }
}

}  // namespace

std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(fmt.size() + 16);
    std::size_t next = 0;
    // Returns the next argument, or null once the arguments are used up, which tells later steps
    // to echo the spec.
    auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // start keeps the position of the '%' so that a spec which cannot be applied can be copied
        // through unchanged.
        std::size_t start = i++;
        // A '%' at the very end of the format is written out as a literal.
        if (i >= fmt.size()) {
            out += '%';
            break;
        }
        if (fmt[i] == '%') {
            out += '%';
            continue;
        }
        // flags, width, precision; '*' takes an int argument. Widths and
        // precisions are capped at kMaxField so that a wild format cannot ask
        // for gigabytes; a negative precision from '*' counts as none, as in C.
        std::string spec = "%";
        while (i < fmt.size() && fmt[i] != '\0' && std::strchr("-+ #0'", fmt[i])) spec += fmt[i++];
        // Reads a width, or after a '.' a precision. A '*' takes one argument, and if none is left
        // the value is 0. For example, "%*d" with -5 and 42 builds "%-5lld", which prints "42"
        // followed by three spaces. A negative '*' precision removes the '.', so the spec has no
        // precision.
        auto number = [&](bool precision) {
            if (i < fmt.size() && fmt[i] == '*') {
                const FormatArg* w = take();
                std::int64_t v = w ? asSigned(*w) : 0;
                if (precision && v < 0) {
                    spec.pop_back();  // the '.'
                } else {
                    spec += std::to_string(std::clamp<std::int64_t>(v, -kMaxField, kMaxField));
                }
                ++i;
            } else {
                std::int64_t v = 0;
                bool any = false;
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                    v = std::min<std::int64_t>(v * 10 + (fmt[i++] - '0'), kMaxField);
                    any = true;
                }
                if (any) spec += std::to_string(v);
            }
        };
        number(false);
        if (i < fmt.size() && fmt[i] == '.') {
            spec += fmt[i++];
            number(true);
        }
        // length modifiers carry no meaning here: every argument knows its type
        while (i < fmt.size() && fmt[i] != '\0' && std::strchr("hlLqjzt", fmt[i])) ++i;
        // A spec cut off by the end of the format, such as a trailing "%5", is copied as is.
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        char conv = fmt[i];
        const FormatArg* a = take();
        // If no argument is left, the directive text is echoed, so "%d" with no arguments prints
        // "%d".
        if (!a) {
            out.append(fmt.substr(start, i - start + 1));
            continue;
        }
        switch (conv) {
            case '@':
            // %@ and %s both go through argText, then through %s, so width and precision still pad
            // or truncate the text.
            case 's': out += cformat(spec + "s", argText(*a).c_str()); break;
            case 'd':
            case 'i': out += cformat(spec + "lld", static_cast<long long>(asSigned(*a))); break;
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v;
                if (a->kind == FormatArg::Kind::Unsigned) {
                    v = a->u;
                } else if (a->kind == FormatArg::Kind::Signed && a->i >= INT32_MIN && a->i <= INT32_MAX) {
                    v = static_cast<std::uint32_t>(a->i);  // a plain int shows 32 bits, as in C
                } else {
                    v = static_cast<std::uint64_t>(asSigned(*a));
                }
                out += cformat(spec + "ll" + conv, v);
                break;
            }
            case 'c': out += cformat(spec + "c", static_cast<int>(asSigned(*a))); break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': out += cformat(spec + conv, asReal(*a)); break;
            // For an object argument, %p prints the object's address.
            case 'p': out += cformat(spec + "p", a->kind == FormatArg::Kind::Object ? static_cast<const void*>(a->obj) : a->ptr); break;
            // An unknown conversion is copied verbatim, and the argument taken for it stays
            // consumed.
            default: out.append(fmt.substr(start, i - start + 1)); break;
        }
    }
    return out;
}

}  // namespace ns
