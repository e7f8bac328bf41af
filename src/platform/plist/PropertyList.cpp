/*
 * Reads and writes property lists through libplist and converts between its nodes and
 * plist::Value. libplist parses by recursion and expands shared objects, so read first vets the
 * input without recursion: BinaryCheck for the binary form and checkXmlNesting for XML. Only then
 * is libplist called, and FromNode converts the resulting tree under its own depth and node caps.
 * write goes the other way through toNode and libplist's serialisers. readFile and writeFile pair
 * these with readFileBytes and writeFileAtomically.
 */
#include "platform/plist/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/plist/AtomicFile.h"

namespace ns::plist {

namespace {

// ---------------------------------------------------------------------------
// Binary structure check. libplist expands shared sub-lists into copies and
// parses by recursion, so a small hostile file could nest deep enough to
// overflow the stack or expand to billions of nodes. This walks the object
// graph of the binary form first (iteratively, each object once) and refuses
// cycles, bad offsets, excessive depth and excessive expanded size. It also
// refuses dictionary keys that are not strings or that hold a NUL character:
// libplist aborts the process on those.

class BinaryCheck {
public:
    // Keeps only a view, so the bytes must outlive the check.
    explicit BinaryCheck(std::span<const std::uint8_t> b) : b_(b) {}

    // The trailer is the last 32 bytes; the minimum length is the 8-byte header, one object byte
    // and the trailer. Both field sizes are limited to 1–8 because be reads into 64 bits. Each
    // object takes at least one byte, so a count above the length is impossible.
    void run() {
        const std::size_t len = b_.size();
        if (len < 8 + 1 + 32) bad("too short");
        const std::size_t trailer = len - 32;
        offsetSize_ = b_[trailer + 6];
        refSize_ = b_[trailer + 7];
        const std::uint64_t count = be(trailer + 8, 8);
        const std::uint64_t top = be(trailer + 16, 8);
        const std::uint64_t table = be(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) bad("bad trailer sizes");
        if (count == 0 || count > len) bad("bad object count");
        // Every object is a value of the list at least once, so a table of
        // more than kMaxNodes objects is refused before anything is sized by
        // it (a 64 MiB file would otherwise cost over a gigabyte here).
        if (count > kMaxNodes) throw Error("property list has too many values");
        if (top >= count) bad("bad top object");
        // The offset table must lie between the header and the trailer and hold `count` entries.
        // Dividing instead of multiplying count by offsetSize_ avoids overflow.
        if (table < 8 || table > trailer || (trailer - table) / offsetSize_ < count) bad("bad offset table");
        table_ = static_cast<std::size_t>(table);
        count_ = static_cast<std::size_t>(count);

        // state_ per object is 0 unvisited, 1 on the stack and 2 finished. size_ holds the
        // expanded node count and bytes_ the expanded payload bytes of finished objects.
        state_.assign(count_, 0);
        size_.assign(count_, 0);
        bytes_.assign(count_, 0);
        struct Frame {
            std::size_t index, refs, nrefs, next;
            std::uint64_t size, bytes;
            std::size_t keys;  // the first `keys` references are dictionary keys
        };
        std::vector<Frame> stack;
        // The stack height is the nesting depth. A dictionary's references are all its keys
        // followed by all its values, so the first half are keys. A frame starts at one node
        // (itself) plus its own payload.
        auto push = [&](std::size_t index) {
            if (stack.size() >= static_cast<std::size_t>(kMaxDepth)) throw Error("property list nested too deeply");
            state_[index] = 1;
            auto [refs, nrefs] = children(index);
            const bool dict = (b_[objectOffset(index)] >> 4) == 0xD;
            stack.push_back(Frame{index, refs, nrefs, 0, 1, payload(index), dict ? nrefs / 2 : 0});
        };
        push(static_cast<std::size_t>(top));
        while (!stack.empty()) {
            // `f` is re-read from the back of the stack on each turn because push may reallocate
            // the vector and invalidate it.
            Frame& f = stack.back();
            if (f.next < f.nrefs) {
                const std::uint64_t child = be(f.refs + f.next * refSize_, refSize_);
                ++f.next;
                if (child >= count_) bad("object reference out of range");
                const auto c = static_cast<std::size_t>(child);
                if (f.next <= f.keys) checkKey(c);
                if (state_[c] == 1) bad("reference cycle");
                // A finished child is added in full again, as libplist would copy it. An array
                // holding the same 1000-scalar array twice counts 1 + 1001 + 1001 = 2003 nodes.
                if (state_[c] == 2) {
                    f.size = saturatingAdd(f.size, size_[c], kMaxNodes);
                    f.bytes = saturatingAdd(f.bytes, bytes_[c], kMaxExpandedBytes);
                } else {
                    push(c);
                }
                continue;
            }
            // The finished totals are stored for later references and added into the parent.
            state_[f.index] = 2;
            size_[f.index] = f.size;
            bytes_[f.index] = f.bytes;
            const Frame done = f;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().size = saturatingAdd(stack.back().size, done.size, kMaxNodes);
                stack.back().bytes = saturatingAdd(stack.back().bytes, done.bytes, kMaxExpandedBytes);
            }
        }
        // The sums saturate at cap + 1, so exceeding either limit anywhere shows up in the top
        // object's totals.
        const auto t = static_cast<std::size_t>(top);
        if (size_[t] > kMaxNodes) throw Error("property list has too many values");
        if (bytes_[t] > kMaxExpandedBytes) throw Error("property list too large once expanded");
    }

private:
    [[noreturn]] static void bad(const char* why) { throw Error(std::string("malformed binary property list: ") + why); }

    // a + b, held at cap + 1 (both are at most cap + 1, so nothing overflows).
    static std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b, std::uint64_t cap) {
        // For example, with cap 10, 7 + 6 gives 11, the cap-plus-one marker.
        return (a + b > cap) ? cap + 1 : a + b;
    }

    // The bytes a data or string object expands to (UTF-16 text may take up
    // to three bytes a unit in UTF-8); 0 for other kinds. Lengths beyond the
    // file are left for libplist to refuse.
    std::uint64_t payload(std::size_t index) const {
        // In the binary format, kinds 0x4, 0x5 and 0x6 are data, ASCII string and UTF-16 string.
        // For example, 1000 UTF-16 units count as 3000 bytes.
        std::size_t at = objectOffset(index);
        const unsigned kind = b_[at] >> 4;
        if (kind != 0x4 && kind != 0x5 && kind != 0x6) return 0;
        const std::uint64_t n = count(at);
        if (n > kMaxExpandedBytes) return kMaxExpandedBytes + 1;
        return std::min<std::uint64_t>(kind == 0x6 ? n * 3 : n, kMaxExpandedBytes + 1);
    }

    // Reads n bytes big-endian. The bounds test is written so that at + n cannot overflow.
    std::uint64_t be(std::size_t at, std::size_t n) const {
        if (at > b_.size() || b_.size() - at < n) bad("read past the end");
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b_[at + i];
        return v;
    }

    // An object must start after the 8-byte header and before the offset table.
    std::size_t objectOffset(std::size_t index) const {
        const std::uint64_t offset = be(table_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= table_) bad("object offset out of range");
        return static_cast<std::size_t>(offset);
    }

    // The element count of the object whose marker is at `at`; `at` moves
    // past the marker and any extended count.
    std::uint64_t count(std::size_t& at) const {
        // The low nibble of the marker is the count. A value of 0xF means an integer object
        // follows, whose low nibble is a power of two for its byte width (1–8). For example, 0x5F
        // 0x11 0x01 0x00 reads as 256.
        const std::uint8_t marker = b_[at++];
        std::uint64_t n = marker & 0x0F;
        if (n == 0x0F) {
            const std::uint64_t intMarker = be(at, 1);
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) bad("bad length");
            const std::size_t bytes = std::size_t{1} << (intMarker & 0x0F);
            n = be(at + 1, bytes);
            at += 1 + bytes;
        }
        return n;
    }

    // A string key's characters must lie before the offset table. For UTF-16, a NUL is a unit with
    // both bytes zero.
    void checkKey(std::size_t index) const {
        std::size_t at = objectOffset(index);
        const unsigned kind = b_[at] >> 4;
        if (kind != 0x5 && kind != 0x6) bad("a dictionary key is not a string");
        const std::uint64_t n = count(at);
        const std::uint64_t width = kind == 0x5 ? 1 : 2;
        if (at > table_ || n > (table_ - at) / width) bad("string length out of range");
        for (std::uint64_t i = 0; i < n; ++i) {
            if (kind == 0x5) {
                if (b_[at + i] == 0) bad("a dictionary key holds a NUL character");
            } else if (b_[at + 2 * i] == 0 && b_[at + 2 * i + 1] == 0) {
                bad("a dictionary key holds a NUL character");
            }
        }
    }

    // Where the references of a container object start and how many there
    // are; (0, 0) for scalars.
    std::pair<std::size_t, std::size_t> children(std::size_t index) const {
        // Kinds 0xA, 0xC and 0xD are arrays, sets and dictionaries. Bounding a dictionary's count
        // by the file size before doubling it keeps the doubling from overflowing. The final test
        // keeps every reference before the offset table.
        std::size_t at = objectOffset(index);
        const unsigned kind = b_[at] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return {0, 0};
        std::uint64_t n = count(at);
        if (kind == 0xD) {
            if (n > b_.size()) bad("container length out of range");
            n *= 2;
        }
        if (n > (table_ - std::min(at, table_)) / refSize_) bad("container length out of range");
        return {at, static_cast<std::size_t>(n)};
    }

    std::span<const std::uint8_t> b_;
    std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0, count_ = 0;
    std::vector<std::uint8_t> state_;
    std::vector<std::uint64_t> size_;
    std::vector<std::uint64_t> bytes_;
};

// ---------------------------------------------------------------------------
// XML nesting check. libplist builds and frees the nodes of an XML list by
// recursion, so a few megabytes of "<array>" overflow the stack. This
// measures the element nesting first, without recursion. Comments,
// processing instructions, CDATA sections and the document type hold no
// elements and are skipped; anything malformed is left for libplist to
// refuse. The allowance above kMaxDepth covers the "plist" element and the
// leaf elements ("key", "string", ...); the conversion below refuses the
// exact depth.

void checkXmlNesting(std::string_view x) {
    // skipPast moves i past the terminator, or to the end when none is found. A closing tag lowers
    // the depth but never below zero. For example, "<array><array/></array>" peaks at depth 1.
    constexpr int kMaxElements = kMaxDepth + 8;
    int depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end, std::size_t from) {
        const std::size_t e = x.find(end, from);
        i = e == std::string_view::npos ? x.size() : e + end.size();
    };
    while ((i = x.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = x.substr(i);
        if (rest.starts_with("<!--")) {
            skipPast("-->", i + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>", i + 9);
        } else if (rest.starts_with("<?")) {
            skipPast("?>", i + 2);
        } else if (rest.starts_with("<!")) {
            skipPast(">", i + 2);
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            skipPast(">", i + 2);
        } else {
            // A start tag ends at the first '>' outside a double-quoted
            // attribute value (as libplist reads it); "/>" closes it at once.
            std::size_t e = i + 1;
            for (bool quoted = false; e < x.size() && (quoted || x[e] != '>'); ++e)
                if (x[e] == '"') quoted = !quoted;
            // An unterminated start tag ends the scan, leaving libplist to refuse the text.
            if (e >= x.size()) return;
            if (x[e - 1] != '/' && ++depth > kMaxElements) throw Error("property list nested too deeply");
            i = e + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// libplist nodes <-> values.

struct PlistDeleter {
    // Wraps plist_free so that the converted tree, and any half-built toNode result, is freed on
    // every exit path.
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct FromNode {
    // The count runs across the whole tree, so kMaxNodes bounds the total, not each container.
    std::size_t nodes = 0;

    Value convert(plist_t node, int depth) {
        if (depth > kMaxDepth) throw Error("property list nested too deeply");
        if (++nodes > kMaxNodes) throw Error("property list has too many values");
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // The unsigned value is reinterpreted as signed; toNode's cast undoes this, so the
            // bits survive a round trip.
            return Value(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            std::uint64_t len = 0;
            const char* p = plist_get_string_ptr(node, &len);
            // A null pointer reads as an empty string. Copying by length keeps every byte libplist
            // reports.
            return Value(std::string(p ? p : "", p ? static_cast<std::size_t>(len) : 0));
        }
        case PLIST_DATA: {
            std::uint64_t len = 0;
            const char* p = plist_get_data_ptr(node, &len);
            const auto* u = reinterpret_cast<const std::uint8_t*>(p);
            return Value(p ? Data(u, u + len) : Data{});
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Whole seconds plus microseconds become fractional seconds.
            return Value(Date{static_cast<double>(sec) + static_cast<double>(usec) / 1e6});
        }
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(Uid{u});
        }
        case PLIST_ARRAY: {
            Array a;
            const std::uint32_t n = plist_array_get_size(node);
            a.reserve(std::min<std::uint32_t>(n, 4096));
            for (std::uint32_t i = 0; i < n; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (!item) throw Error("malformed property list: missing array element");
                a.push_back(convert(item, depth + 1));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Dictionary d;
            plist_dict_iter it = nullptr;
            // The iterator and each key are released with std::free on every path. The walk ends
            // when no value comes back.
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, decltype(&std::free)> itOwner(it, &std::free);
            for (;;) {
                char* key = nullptr;
                plist_t val = nullptr;
                plist_dict_next_item(node, it, &key, &val);
                if (!val) {
                    std::free(key);
                    break;
                }
                std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
                if (!key) throw Error("malformed property list: dictionary key missing");
                d.insert_or_assign(std::string(key), convert(val, depth + 1));
            }
            // The XML form writes an archive reference as {"CF$UID": n}.
            if (d.size() == 1) {
                auto it2 = d.find("CF$UID");
                if (it2 != d.end() && it2->second.isInteger() && it2->second.asInteger() >= 0)
                    return Value(Uid{static_cast<std::uint64_t>(it2->second.asInteger())});
            }
            return Value(std::move(d));
        }
        default: throw Error("malformed property list: unknown value kind");
        }
    }
};

// libplist receives C strings, so text holding a NUL would be cut short; such text is refused
// instead.
void checkNoNul(const std::string& s, const char* what) {
    if (s.find('\0') != std::string::npos) throw Error(std::string("cannot write a ") + what + " holding a NUL character");
}

// Each child node is released into its parent container, which then owns it. Null and objects have
// no property-list form.
PlistPtr toNode(const Value& v, int depth) {
    if (depth > kMaxDepth) throw Error("property list nested too deeply to write");
    switch (v.type()) {
    case Type::Null: throw Error("cannot write null to a property list");
    case Type::Object:
        throw Error("cannot write an object of class " + v.asObject()->className() +
                    " to a property list (archive it instead)");
    case Type::Boolean: return PlistPtr(plist_new_bool(v.asBool() ? 1 : 0));
    // A negative integer is stored as its two's-complement bit pattern.
    case Type::Integer: return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(v.asInteger())));
    case Type::Real: return PlistPtr(plist_new_real(v.asReal()));
    case Type::String: checkNoNul(v.asString(), "string"); return PlistPtr(plist_new_string(v.asString().c_str()));
    case Type::Data: {
        const Data& d = v.asData();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
    }
    // floor keeps the fraction non-negative. t = -1.25 gives seconds -2 and 750000 microseconds.
    // Rounding can reach 1000000, which carries: t = 5.9999996 becomes 6 and 0.
    case Type::Date: {
        const double t = v.asDate().sinceReferenceDate;
        const double sec = std::floor(t);
        if (!(sec >= -2147483648.0 && sec <= 2147483647.0)) throw Error("date out of range for a property list");
        auto usec = static_cast<std::int32_t>(std::llround((t - sec) * 1e6));
        auto isec = static_cast<std::int32_t>(sec);
        if (usec >= 1000000) {
            if (isec == 2147483647) throw Error("date out of range for a property list");
            ++isec;
            usec -= 1000000;
        }
        return PlistPtr(plist_new_date(isec, usec));
    }
    case Type::Uid: return PlistPtr(plist_new_uid(v.asUid().value));
    case Type::Array: {
        PlistPtr a(plist_new_array());
        for (const Value& item : v.asArray()) plist_array_append_item(a.get(), toNode(item, depth + 1).release());
        return a;
    }
    case Type::Dictionary: {
        PlistPtr d(plist_new_dict());
        for (const auto& [key, item] : v.asDictionary()) {
            checkNoNul(key, "dictionary key");
            plist_dict_set_item(d.get(), key.c_str(), toNode(item, depth + 1).release());
        }
        return d;
    }
    }
    throw Error("cannot write an unknown value kind");
}

}  // namespace

// Any input without the 8-byte "bplist00" magic is treated as XML.
Format detectFormat(std::span<const std::uint8_t> bytes) {
    static const char magic[] = "bplist00";
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), magic, 8) == 0) return Format::Binary;
    return Format::Xml;
}

// Empty and oversized input is refused first; the size cap makes the 32-bit length cast exact. The
// structure checks run before libplist parses anything.
Value read(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw Error("empty property list");
    if (bytes.size() > kMaxFileSize) throw Error("property list too large");
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    const auto len = static_cast<std::uint32_t>(bytes.size());
    plist_t root = nullptr;
    if (detectFormat(bytes) == Format::Binary) {
        BinaryCheck(bytes).run();
        plist_from_bin(p, len, &root);
        if (!root) throw Error("malformed binary property list");
    } else {
        checkXmlNesting(std::string_view(p, bytes.size()));
        plist_from_xml(p, len, &root);
        if (!root) throw Error("malformed XML property list");
    }
    // owner frees libplist's tree once conversion finishes, even when it throws.
    PlistPtr owner(root);
    return FromNode{}.convert(root, 0);
}

Value read(std::string_view text) {
    return read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Errors from reading the file propagate as they are; parse errors get the path prefix.
Value readFile(const std::filesystem::path& path) {
    const auto bytes = readFileBytes(path);
    try {
        return read(bytes);
    } catch (const Error& e) {
        throw Error(path.string() + ": " + e.what());
    }
}

std::vector<std::uint8_t> write(const Value& value, Format format) {
    PlistPtr root = toNode(value, 0);
    char* out = nullptr;
    std::uint32_t len = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &out, &len);
    } else {
        plist_to_xml(root.get(), &out, &len);
    }
    // Each output buffer is released with the free function of the serialiser that made it.
    if (!out) throw Error("cannot encode the property list");
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + len);
    if (format == Format::Binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
    }
    return bytes;
}

// Encoding finishes before the file is touched, so an encoding error leaves the existing file as
// it was.
void writeFile(const std::filesystem::path& path, const Value& value, Format format) {
    const auto bytes = write(value, format);
    writeFileAtomically(path, bytes);
}

}  // namespace ns::plist
