/*
 * Wraps OpenSSL's digests, AES-256-CBC and Base64 in functions that return owned buffers. The two
 * buffered AES functions share one path and differ in the encrypt flag, while the Base64 variant
 * runs the same cipher in pieces, so the whole ciphertext is never held beside its text. Cipher
 * and digest failures, wrong key or IV sizes and oversized inputs throw Error; malformed Base64
 * text gives an empty optional instead.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace parlevo::platform::crypto {
namespace {

int intSize(size_t n, const char* what) {
    // OpenSSL takes these lengths as int; stopping at half of INT_MAX also leaves room for output
    // that outgrows its input, such as Base64 with four letters per three bytes.
    if (n > static_cast<size_t>(INT_MAX) / 2) throw Error(std::string(what) + ": input too large");
    return static_cast<int>(n);
}

Bytes digest(std::span<const uint8_t> data, const EVP_MD* md, const char* name) {
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1 || length != out.size())
        throw Error(std::string(name) + " failed");
    return out;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

using Context = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Context aes256CbcContext(std::span<const uint8_t> key32, std::span<const uint8_t> iv16, bool encrypt) {
    if (key32.size() != 32) throw Error("AES-256 needs a key of 32 bytes, got " + std::to_string(key32.size()));
    if (iv16.size() != 16) throw Error("AES-CBC needs an IV of 16 bytes, got " + std::to_string(iv16.size()));
    Context ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key32.data(), iv16.data(), encrypt ? 1 : 0) != 1)
        throw Error(std::string(encrypt ? "AES encryption" : "AES decryption") + ": cannot set up the cipher");
    return ctx;
}

Bytes aes256Cbc(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16,
                bool encrypt) {
    const Context ctx = aes256CbcContext(key32, iv16, encrypt);
    const char* what = encrypt ? "AES encryption" : "AES decryption";
    const int inLength = intSize(data.size(), what);
    // Padding adds 1 to 16 bytes on encryption: 20 bytes become 32, and 32 become 48, so one extra
    // block is enough.
    Bytes out(data.size() + 16);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), inLength) != 1)
        throw Error(std::string(what) + " failed");
    int last = 0;
    // On decryption the last block is held back until this call, since its padding must be checked
    // and cut off; a wrong key usually shows up here, not in the update.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
        throw Error(encrypt ? std::string(what) + " failed"
                            : std::string(what) + " failed: bad padding (wrong key or damaged data)");
    out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
    return out;
}

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes sha1(std::span<const uint8_t> data) { return digest(data, EVP_sha1(), "SHA-1"); }

Bytes md5(std::span<const uint8_t> data) { return digest(data, EVP_md5(), "MD5"); }

Bytes aes256CbcEncrypt(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16) {
    return aes256Cbc(data, key32, iv16, true);
}

Bytes aes256CbcDecrypt(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16) {
    // Padded ciphertext is at least one block long, even for empty plaintext, so zero bytes are
    // refused too.
    if (data.empty() || data.size() % 16 != 0)
        throw Error("AES decryption failed: " + std::to_string(data.size()) + " bytes is not a whole number of blocks");
    return aes256Cbc(data, key32, iv16, false);
}

std::string base64Encode(std::span<const uint8_t> data) {
    const int inLength = intSize(data.size(), "Base64 encoding");
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), inLength);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string aes256CbcEncryptToBase64(std::span<const uint8_t> data, std::span<const uint8_t> key32,
                                     std::span<const uint8_t> iv16) {
    const Context ctx = aes256CbcContext(key32, iv16, true);
    // Called only for its throw: the loop passes pieces that fit an int, but the total keeps the
    // same limit as the buffered path.
    intSize(data.size(), "AES encryption");
    // Whole blocks that are also whole groups of three bytes, so the pieces of Base64 join up
    // without padding between them.
    constexpr size_t Piece = 16 * 3 * 1024;
    // Padding always adds bytes, so the size goes up to the next whole block: 100 bytes give 112,
    // hence 152 letters, and empty input gives 16 and 24.
    const size_t cipherSize = (data.size() / 16 + 1) * 16;
    std::string out(4 * ((cipherSize + 2) / 3), '\0');
    auto* letters = reinterpret_cast<unsigned char*>(out.data());
    uint8_t cipher[Piece + 16];
    for (size_t at = 0;;) {
        const size_t n = std::min(Piece, data.size() - at);
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), cipher, &written, data.data() + at, static_cast<int>(n)) != 1)
            throw Error("AES encryption failed");
        at += n;
        // The padding block joins the last piece in the same pass, so only that piece can end in
        // "=". Empty input still runs once and gets its padding block.
        if (at == data.size()) {
            int last = 0;
            if (EVP_EncryptFinal_ex(ctx.get(), cipher + written, &last) != 1) throw Error("AES encryption failed");
            written += last;
        }
        // Each call also writes a NUL after its letters; the next piece overwrites it, and the
        // last one falls on the string's own terminator.
        letters += EVP_EncodeBlock(letters, cipher, written);
        if (at == data.size()) break;
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // At most two "=" count as padding, so a third fails this letter test, as do blanks, which
    // EVP_DecodeBlock would trim at the ends.
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Letter(text[i])) return std::nullopt;
    if (text.empty()) return Bytes{};
    Bytes out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  intSize(text.size(), "Base64 decoding"));
    if (n < 0 || static_cast<size_t>(n) != out.size()) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QUI=" comes back as three bytes, and dropping
    // one leaves two.
    out.resize(out.size() - padding);
    return out;
}

std::string hexUpper(std::span<const uint8_t> data) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::string md5HexUpper(std::string_view asciiText) {
    std::string ascii;
    ascii.reserve(asciiText.size());
    const auto continuation = [&](size_t i) {
        return i < asciiText.size() && (static_cast<unsigned char>(asciiText[i]) & 0xC0) == 0x80;
    };
    for (size_t i = 0; i < asciiText.size();) {
        const auto lead = static_cast<unsigned char>(asciiText[i]);
        if (lead < 0x80) {
            ascii.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // One "?" per character: a complete sequence is skipped whole, a stray byte alone.
        size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
        size_t n = 1;
        while (n < length && continuation(i + n)) ++n;
        // The bytes C3 A9 give one "?"; E2 82 at the end of the text gives two, since the lead is
        // skipped alone and 82 then counts as a stray byte.
        i += n == length ? length : 1;
        ascii.push_back('?');
    }
    return hexUpper(md5(bytesOf(ascii)));
}

}  // namespace parlevo::platform::crypto
