// KJSONSerializer: compact JSON text from property-list values, with no
// white space or line breaks.
//
//   KJSONSerializer().serializeDictionary({{"id", 3}, {"ok", true}})  // {"id":3,"ok":true}
//
//  - Null -> null; booleans -> true / false; integers in decimal; reals in
//    their shortest form that reads back the same (1.5, 3, 1e20: exponents
//    carry no plus sign, which the reader would refuse); NaN and the
//    infinities, which JSON cannot hold, -> null.
//  - Strings are escaped: \\ \" \/ \b \f \n \r \t, every other control
//    character as \u00XX; everything else passes unchanged (no Unicode
//    escapes).
//  - Arrays and dictionaries (keys in the dictionary's order); data as a
//    string of its bytes when they are UTF-8.
// Dates, archive references and objects throw ns::Exception
// ("NSGenericException", "Cannot serialize data of type '<class>'"); data
// that is not UTF-8 throws "Could not serialize object '<value>'".
#pragma once

#include <string>
#include <string_view>

#include "platform/plist/Value.h"

class KJSONSerializer {
public:
    std::string serializeObject(const ns::plist::Value& value);

    std::string serializeNull() { return "null"; }
    // A boolean, integer or real.
    std::string serializeNumber(const ns::plist::Value& number);
    std::string serializeString(std::string_view string);
    std::string serializeArray(const ns::plist::Array& array);
    std::string serializeDictionary(const ns::plist::Dictionary& dictionary);

private:
    void write(const ns::plist::Value& value, std::string& out);
    void writeNumber(const ns::plist::Value& number, std::string& out);
    void writeDictionary(const ns::plist::Dictionary& dictionary, std::string& out);
    static void writeString(std::string_view string, std::string& out);
};
