// CDataScanner: a scanner over raw bytes, the base of the JSON reader.
//
//   CDataScanner s("  42 // answer\n");
//   s.skipWhitespace();
//   double n = 0;
//   s.scanNumber(&n);                 // 42, location 4
//   s.skipWhitespace();
//   s.scanCPlusPlusStyleComment();    // over "// answer\n"
//
// The scanner does not copy the bytes: they must outlive it (or the next
// setData()). Locations are byte offsets. At the end there is no current
// character: currentCharacter() reads 0 and no character scan succeeds.
// Text results are the scanned bytes as they stand (UTF-8 for UTF-8 input).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CDataScanner {
public:
    // A set of byte values.
    class CharacterSet {
    public:
        CharacterSet() = default;
        // The bytes of `characters`.
        explicit CharacterSet(std::string_view characters);
        // Space, tab, line feed, vertical tab, form feed, carriage return.
        static const CharacterSet& whitespace();
        bool contains(std::uint8_t byte) const { return (bits_[byte >> 6] >> (byte & 63)) & 1u; }
        void add(std::uint8_t byte) { bits_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }

    private:
        std::array<std::uint64_t, 4> bits_{};
    };

    // "0123456789eE-.": no plus sign, so "1e+5" scans as "1e".
    static const CharacterSet& defaultDoubleCharacters();

    CDataScanner() = default;
    explicit CDataScanner(std::string_view data) { CDataScanner::setData(data); }
    virtual ~CDataScanner() = default;
    // Copies would point into each other's decoded text.
    CDataScanner(const CDataScanner&) = delete;
    CDataScanner& operator=(const CDataScanner&) = delete;

    // Scans these bytes from location 0.
    virtual void setData(std::string_view data);
    std::string_view data() const { return data_; }
    std::size_t length() const { return data_.size(); }

    std::size_t scanLocation() const { return current_; }
    // Beyond the end means at the end.
    void setScanLocation(std::size_t location) { current_ = location < data_.size() ? location : data_.size(); }
    bool isAtEnd() const { return current_ >= data_.size(); }

    // The byte at the location, 0 at the end.
    std::uint8_t currentCharacter() const { return isAtEnd() ? 0 : static_cast<std::uint8_t>(data_[current_]); }
    // Reads the byte and advances; 0 (and no move) at the end.
    std::uint8_t scanCharacter();
    // Advances over `c` when it is the current byte.
    bool scanCharacter(std::uint8_t c);

    // Advances over `text` when the bytes at the location start with it.
    bool scanUTF8String(std::string_view text, std::string* into = nullptr);
    bool scanString(std::string_view text, std::string* into = nullptr) { return scanUTF8String(text, into); }
    // The longest run of bytes in (not in) the set; false for an empty run.
    bool scanCharactersFromSet(const CharacterSet& set, std::string* into = nullptr);
    bool scanUpToCharactersFromSet(const CharacterSet& set, std::string* into = nullptr);
    // Advances to the next occurrence of `text` (the bytes before it go to
    // `into`); false, without moving, when there is none.
    bool scanUpToString(std::string_view text, std::string* into = nullptr);

    // The longest run of doubleCharacters(), read as its leading decimal
    // number (0 when it has none; out of range gives an infinity or zero).
    // False for an empty run.
    bool scanNumber(double* value);
    const CharacterSet& doubleCharacters() const { return doubleCharacters_; }
    void setDoubleCharacters(const CharacterSet& set) { doubleCharacters_ = set; }

    void skipWhitespace();
    std::string remainingString() const { return std::string(data_.substr(current_)); }

    // ---- comment helpers (not used by the JSON grammar) -------------------------------
    // "//" and the text up to a line break (the text after "//" goes to
    // `into`), then the line breaks: U+000A, U+000C, U+000D, U+0085, U+2028,
    // U+2029 (the last three in their UTF-8 forms). False when not at "//".
    bool scanCPlusPlusStyleComment(std::string* into = nullptr);
    // "/*" ... "*/" (the text between goes to `into`). False when not at
    // "/*". Throws ns::Exception("NSGenericException") with "Started to scan
    // a C style comment but it wasn't terminated." when no "*/" follows, "C
    // style comments should not be nested." for a "/*" inside; the location
    // is then unchanged.
    bool scanCStyleComment(std::string* into = nullptr);

    // The byte length of the line break at `location`, 0 when there is none.
    std::size_t lineBreakLength(std::size_t location) const;

protected:
    std::string_view data_;
    std::size_t current_ = 0;
    CharacterSet doubleCharacters_ = defaultDoubleCharacters();
};
