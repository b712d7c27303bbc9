#pragma once
// Cipher primitives: hashes, AES-256-CBC and Base64. The implementation is the only place that
// knows the crypto library.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::platform::crypto {

using Bytes = std::vector<uint8_t>;

// A decryption that failed (bad padding, wrong key) or a crypto library failure.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a text as they are (UTF-8 stays UTF-8).
Bytes bytesOf(std::string_view text);

Bytes sha1(std::span<const uint8_t> data);
Bytes md5(std::span<const uint8_t> data);

// AES-256 in CBC mode with PKCS#7 padding; key32 holds 32 bytes, iv16 holds 16.
Bytes aes256CbcEncrypt(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16);
// Throws Error when the padding is wrong, as it is for another key.
Bytes aes256CbcDecrypt(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16);

// Standard alphabet, "=" padding, no line breaks.
std::string base64Encode(std::span<const uint8_t> data);
// base64Encode(aes256CbcEncrypt(data, key32, iv16)), made piece by piece without the whole cipher
// text in between.
std::string aes256CbcEncryptToBase64(std::span<const uint8_t> data, std::span<const uint8_t> key32,
                                     std::span<const uint8_t> iv16);
// Strict: the length is a multiple of 4, only alphabet letters, at most two "=" and only at the end.
std::optional<Bytes> base64Decode(std::string_view text);

// Two upper-case hex digits per byte.
std::string hexUpper(std::span<const uint8_t> data);

// MD5 of the ASCII form of a text: every character outside ASCII (a whole UTF-8 sequence, or a
// stray byte) becomes "?". 32 upper-case hex digits.
std::string md5HexUpper(std::string_view asciiText);

}  // namespace parlevo::platform::crypto
