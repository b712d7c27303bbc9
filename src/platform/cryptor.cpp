#include "platform/cryptor.h"

#include <array>

#include "platform/Crypto.h"
#include "platform/Platform.h"
#include "platform/Text.h"

#ifndef PARLEVO_CIPHER_SALT
#error "PARLEVO_CIPHER_SALT (20 hex digits) must be defined by the build"
#endif

namespace parlevo::platform {

namespace {

constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isSaltText(std::string_view s) {
    if (s.size() != 20) return false;
    for (char c : s)
        if (hexValue(c) < 0) return false;
    return true;
}

static_assert(isSaltText(PARLEVO_CIPHER_SALT), "PARLEVO_CIPHER_SALT must be exactly 20 hex digits (10 bytes)");

constexpr std::array<uint8_t, 10> parseSalt(std::string_view s) {
    std::array<uint8_t, 10> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(hexValue(s[2 * i]) * 16 + hexValue(s[2 * i + 1]));
    return out;
}

constexpr std::array<uint8_t, 10> Salt = parseSalt(PARLEVO_CIPHER_SALT);
constexpr int Iterations = 100;

struct KeyAndIv {
    crypto::Bytes key;  // 32 bytes
    crypto::Bytes iv;   // 16 bytes
};

// PBKDF1 with SHA-1 over password || salt. PBKDF1 itself stops at the 20 bytes of one hash; we
// continue the stream as the common managed-platform derivation does: base = SHA-1 applied
// (iterations - 1) times, block 0 = SHA-1(base), block i > 0 = SHA-1(decimal i || base). The key
// takes the first 32 bytes of that stream and the IV the next 16. Changing any of this makes
// existing files unreadable.
KeyAndIv derive(std::string_view password) {
    crypto::Bytes base = crypto::bytesOf(password);
    base.insert(base.end(), Salt.begin(), Salt.end());
    for (int i = 0; i < Iterations - 1; ++i) base = crypto::sha1(base);

    crypto::Bytes stream;
    for (int block = 0; stream.size() < 48; ++block) {
        crypto::Bytes input;
        if (block > 0) input = crypto::bytesOf(std::to_string(block));
        input.insert(input.end(), base.begin(), base.end());
        const crypto::Bytes hash = crypto::sha1(input);
        stream.insert(stream.end(), hash.begin(), hash.end());
    }
    return {crypto::Bytes(stream.begin(), stream.begin() + 32), crypto::Bytes(stream.begin() + 32, stream.begin() + 48)};
}

std::string deviceId() { return platform::current().device->uniqueId(); }

}  // namespace

std::string cryptor::encrypt(std::string_view input) { return encrypt(input, deviceId()); }

std::string cryptor::encrypt(std::string_view input, std::string_view id) {
    // The text's own bytes are encrypted, without a copy.
    const KeyAndIv k = derive(id);
    return crypto::aes256CbcEncryptToBase64(std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
                                            k.key, k.iv);
}

cryptor::Bytes cryptor::Encrypt(std::span<const uint8_t> input) { return Encrypt(input, deviceId()); }

cryptor::Bytes cryptor::Encrypt(std::span<const uint8_t> input, std::string_view id) {
    const KeyAndIv k = derive(id);
    return crypto::aes256CbcEncrypt(input, k.key, k.iv);
}

std::string cryptor::decode(std::string_view input) { return decode(input, deviceId()); }

std::string cryptor::decode(std::string_view input, std::string_view id) {
    const auto bytes = crypto::base64Decode(platform::text::trim(input));
    if (!bytes) throw Error("the encrypted text is not Base64");
    const Bytes plain = decode(*bytes, id);
    std::string text(plain.begin(), plain.end());
    if (!platform::text::isValidUtf8(text))
        throw Error("the decrypted text is not UTF-8 (written on another device, or damaged)");
    return text;
}

cryptor::Bytes cryptor::decode(std::span<const uint8_t> bytes) { return decode(bytes, deviceId()); }

cryptor::Bytes cryptor::decode(std::span<const uint8_t> bytes, std::string_view id) {
    const KeyAndIv k = derive(id);
    try {
        return crypto::aes256CbcDecrypt(bytes, k.key, k.iv);
    } catch (const crypto::Error& e) {
        throw Error(std::string(e.what()) + " (written on another device, or damaged)");
    }
}

bool cryptor::IsBase64String(std::string_view s) {
    s = platform::text::trim(s);
    if (s.size() % 4 != 0) return false;
    // ^[a-zA-Z0-9+/]*={0,3}$ by hand: std::regex recurses per character and overflows the stack
    // on a text as long as a progress file.
    static constexpr auto Letters = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        return t;
    }();
    size_t letters = 0;
    while (letters < s.size() && Letters[static_cast<unsigned char>(s[letters])]) ++letters;
    const size_t padding = s.size() - letters;
    return padding <= 3 && s.find_first_not_of('=', letters) == std::string_view::npos;
}

}  // namespace parlevo::platform
