// ns::Scanner: the platform's string scanner, reduced to what the toolkit
// uses. It scans a text in UTF-16 units (locations count units, as the
// platform's do) and skips nothing by itself.
//
//   ns::Scanner s("key = value");
//   std::string key;
//   s.scanUpToString("=", &key);      // "key ", location 4
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ns {

class Scanner {
public:
    // Malformed UTF-8 becomes U+FFFD.
    explicit Scanner(std::string_view utf8);

    const std::u16string& string() const { return text_; }
    std::size_t scanLocation() const { return location_; }
    // Throws ns::Exception("NSRangeException") beyond the end.
    void setScanLocation(std::size_t location);
    bool isAtEnd() const { return location_ >= text_.size(); }

    // Advances over `text` when the scanner's text continues with it.
    bool scanString(std::string_view text, std::string* into = nullptr);
    // Advances to the next occurrence of `text`, or to the end when there is
    // none; false for an empty run.
    bool scanUpToString(std::string_view text, std::string* into = nullptr);

    // UTF-8 of a range of units.
    std::string substring(std::size_t from, std::size_t length) const;

    static std::u16string utf16(std::string_view utf8);
    static std::string utf8(std::u16string_view utf16);

private:
    std::u16string text_;
    std::size_t location_ = 0;
};

}  // namespace ns
