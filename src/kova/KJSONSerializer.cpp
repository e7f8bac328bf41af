/*
 * Writes property-list values as compact JSON with no whitespace. write() dispatches on the
 * value's type and recurses through arrays and dictionaries, sending booleans and numbers to
 * writeNumber() and text to writeString(); each serialize function starts an empty string and
 * calls one writer. Dates, UIDs, objects, data that is not UTF-8 and non-number values given to
 * writeNumber() throw ns::Exception.
 */
#include "kova/KJSONSerializer.h"

#include <charconv>
#include <cmath>
#include <string>

#include "kova/KUnicode.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"

namespace {

using ns::plist::Type;
using ns::plist::Value;

// The platform's class name of a value that has no JSON form.
std::string className(const Value& value) {
    // Names only the types that write() cannot turn into JSON, for its error message.
    switch (value.type()) {
    case Type::Date: return "NSDate";
    case Type::Uid: return "CFKeyedArchiverUID";
    case Type::Object: return value.asObject()->className();
    default: return ns::plist::describe(value.type());
    }
}

void writeReal(double d, std::string& out) {
    // NaN and the infinities have no JSON form and become null, which reads back as Null rather
    // than a number.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back as the same double, such
    // as 0.1 or 1e+20, which fits in the buffer.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    for (const char* p = buffer; p < end; ++p)
        if (*p != '+') out.push_back(*p);  // "1e+20" -> "1e20"
}

}  // namespace

std::string KJSONSerializer::serializeObject(const Value& value) {
    std::string out;
    write(value, out);
    return out;
}

std::string KJSONSerializer::serializeNumber(const Value& number) {
    std::string out;
    writeNumber(number, out);
    return out;
}

std::string KJSONSerializer::serializeString(std::string_view string) {
    std::string out;
    writeString(string, out);
    return out;
}

std::string KJSONSerializer::serializeArray(const ns::plist::Array& array) {
    std::string out;
    write(Value(array), out);
    return out;
}

std::string KJSONSerializer::serializeDictionary(const ns::plist::Dictionary& dictionary) {
    std::string out;
    writeDictionary(dictionary, out);
    return out;
}

void KJSONSerializer::writeDictionary(const ns::plist::Dictionary& dictionary, std::string& out) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : dictionary) {
        if (!first) out.push_back(',');
        first = false;
        writeString(key, out);
        out.push_back(':');
        write(value, out);
    }
    out.push_back('}');
}

void KJSONSerializer::writeNumber(const Value& number, std::string& out) {
    switch (number.type()) {
    case Type::Boolean: out += number.asBool() ? "true" : "false"; break;
    // Integers are written exactly; the scanner reads every number back as a Real.
    case Type::Integer: out += std::to_string(number.asInteger()); break;
    case Type::Real: writeReal(number.asReal(), out); break;
    default:
        throw ns::Exception("NSGenericException", ns::format("Could not serialize object '%@'", number.debugString()));
    }
}

void KJSONSerializer::writeString(std::string_view string, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    // Reserves for the case where no byte needs escaping: the bytes plus the two quotes.
    out.reserve(out.size() + string.size() + 2);
    out.push_back('"');
    for (char ch : string) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        // The slash is escaped although JSON does not require it; the scanner reads \/ back as /.
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                out += "\\u00";
                out.push_back(hex[(ch >> 4) & 0xF]);
                out.push_back(hex[ch & 0xF]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

void KJSONSerializer::write(const Value& value, std::string& out) {
    switch (value.type()) {
    case Type::Null: out += "null"; return;
    case Type::Boolean:
    case Type::Integer:
    case Type::Real: writeNumber(value, out); return;
    case Type::String: writeString(value.asString(), out); return;
    case Type::Array: {
        out.push_back('[');
        bool first = true;
        for (const Value& element : value.asArray()) {
            if (!first) out.push_back(',');
            first = false;
            write(element, out);
        }
        out.push_back(']');
        return;
    }
    case Type::Dictionary: writeDictionary(value.asDictionary(), out); return;
    // Bytes that form valid UTF-8 are written as a string and so read back as a String, not as
    // data.
    case Type::Data: {
        const auto& bytes = value.asData();
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!kova::unicode::isValidUtf8(text))
            throw ns::Exception("NSGenericException",
                                ns::format("Could not serialize object '%@'", value.debugString()));
        writeString(text, out);
        return;
    }
    case Type::Date:
    case Type::Uid:
    case Type::Object: break;
    }
    // Dates, UIDs and objects break out of the switch to here.
    throw ns::Exception("NSGenericException", ns::format("Cannot serialize data of type '%@'", className(value)));
}
