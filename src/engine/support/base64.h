// Base64 decoding of text embedded in data files (the particle lists'
// embedded images, the tile maps' layer data).
//
// The alphabet is RFC 4648's (A-Z, a-z, 0-9, "+", "/"). Bytes outside it
// (line breaks, blanks) are skipped; "=" ends the text. Pending characters
// at an "=" give their whole bytes (two characters one byte, three two);
// a single pending character is an error. Pending characters at the end of
// the input without an "=" are dropped without an error.
//
// The game's service toolkit has a Base64 codec of its own with other rules;
// the two share nothing but the alphabet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Decodes `inLength` bytes of `in` into `out` (which must hold at least
// inLength * 3 / 4 + 1 bytes) and sets *outLength. Returns the number of
// errors (0 or 1); the only error is a lone character before "=", reported
// on standard error as "base64Decode: encoding incomplete: at least 2 bits
// missing".
int _base64Decode(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength);

// Decodes into a buffer from malloc, stored in *out; the caller frees it
// with free(). Returns the decoded length. On failure the answer is 0 and
// *out is null; a decoding error also prints "Base64Utils: error decoding"
// on standard output.
unsigned base64Decode(const unsigned char* in, unsigned inLength, unsigned char** out);

// The same as a vector: nullopt on a decoding error (or no memory).
std::optional<std::vector<std::uint8_t>> ccBase64Decode(std::span<const std::uint8_t> in);
