/*
 * Hashes bytes with SHA-1 and MD5, encrypts and decrypts with AES-256 in CBC mode, and converts
 * bytes to and from Base64 and hexadecimal, on top of Nettle. Both encrypting functions run on one
 * CbcEncryptor, which takes whole blocks first and then the padded tail, so they give the same
 * cipher text for the same input. No state outlives a call. A key or IV of the wrong size and
 * cipher text that does not decrypt throw Error, while malformed Base64 gives an empty optional.
 */
#include "platform/Crypto.h"

#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>

// Nettle rather than OpenSSL: its primitives need no library-wide start-up, which in OpenSSL 3 costs
// the window about 2 MB and a couple of milliseconds before its first frame.
namespace parlevo::platform::crypto {
namespace {

constexpr size_t Block = AES_BLOCK_SIZE;

// Nettle's CBC routines call the cipher through a function taking an untyped context, so this and
// decryptBlocks put the type back.
void encryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes256_encrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}

void decryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}

// Nettle takes the key and IV as bare pointers and reads their full length, so the sizes must be
// checked before either is used.
void checkKeyAndIv(std::span<const uint8_t> key32, std::span<const uint8_t> iv16) {
    if (key32.size() != AES256_KEY_SIZE)
        throw Error("AES-256 needs a key of 32 bytes, got " + std::to_string(key32.size()));
    if (iv16.size() != Block) throw Error("AES-CBC needs an IV of 16 bytes, got " + std::to_string(iv16.size()));
}

// Encrypts data piece by piece: whole blocks go through as they come, the tail with its PKCS#7
// padding at the end. `emit` gets each piece of cipher text; `iv` carries the chain between pieces.
class CbcEncryptor {
public:
    CbcEncryptor(std::span<const uint8_t> key32, std::span<const uint8_t> iv16) {
        checkKeyAndIv(key32, iv16);
        aes256_set_encrypt_key(&ctx_, key32.data());
        std::copy(iv16.begin(), iv16.end(), iv_.begin());
    }
    // `n` is a multiple of the block size.
    void blocks(const uint8_t* src, size_t n, uint8_t* dst) {
        // cbc_encrypt leaves the last cipher block in iv_, which is what lets the next call
        // continue the chain. The calls must therefore follow the order of the data.
        if (n > 0) cbc_encrypt(&ctx_, encryptBlocks, Block, iv_.data(), n, dst, src);
    }
    // The last bytes (fewer than a block) with their padding: one block into dst.
    void last(const uint8_t* src, size_t n, uint8_t* dst) {
        std::array<uint8_t, Block> block;
        std::copy(src, src + n, block.begin());
        // With 5 bytes left, 11 bytes of value 11 follow. With none left, the block is 16 bytes of
        // value 16, so decryption always finds padding to remove.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(n), block.end(), static_cast<uint8_t>(Block - n));
        cbc_encrypt(&ctx_, encryptBlocks, Block, iv_.data(), Block, dst, block.data());
    }

private:
    aes256_ctx ctx_{};
    std::array<uint8_t, Block> iv_{};
};

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// One hash over the data, through Nettle's common interface to its hashes.
Bytes digest(const nettle_hash& hash, std::span<const uint8_t> data) {
    // The context is raw memory of the size the hash itself states, so one function serves hashes
    // with different contexts.
    std::vector<uint8_t> context(hash.context_size);
    hash.init(context.data());
    hash.update(context.data(), data.size(), data.data());
    Bytes out(hash.digest_size);
    hash.digest(context.data(), out.size(), out.data());
    return out;
}

}  // namespace

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes sha1(std::span<const uint8_t> data) { return digest(nettle_sha1, data); }

Bytes md5(std::span<const uint8_t> data) { return digest(nettle_md5, data); }

Bytes aes256CbcEncrypt(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16) {
    CbcEncryptor cbc(key32, iv16);
    const size_t whole = data.size() / Block * Block;
    // The output is always longer than the input: 20 bytes give 32, and 32 give 48.
    Bytes out(whole + Block);
    cbc.blocks(data.data(), whole, out.data());
    cbc.last(data.data() + whole, data.size() - whole, out.data() + whole);
    return out;
}

Bytes aes256CbcDecrypt(std::span<const uint8_t> data, std::span<const uint8_t> key32, std::span<const uint8_t> iv16) {
    if (data.empty() || data.size() % Block != 0)
        throw Error("AES decryption failed: " + std::to_string(data.size()) + " bytes is not a whole number of blocks");
    checkKeyAndIv(key32, iv16);
    aes256_ctx ctx{};
    aes256_set_decrypt_key(&ctx, key32.data());
    std::array<uint8_t, Block> iv{};
    std::copy(iv16.begin(), iv16.end(), iv.begin());
    Bytes out(data.size());
    cbc_decrypt(&ctx, decryptBlocks, Block, iv.data(), data.size(), out.data(), data.data());
    // The input was checked to be at least one block, so there is a last byte. Testing its range
    // first keeps out.end() - pad inside the buffer. A last byte of 11 needs eleven such bytes,
    // and 32 decrypted bytes then shrink to 21.
    const uint8_t pad = out.back();
    const bool padded = pad >= 1 && pad <= Block &&
                        std::all_of(out.end() - pad, out.end(), [pad](uint8_t b) { return b == pad; });
    if (!padded) throw Error("AES decryption failed: bad padding (wrong key or damaged data)");
    out.resize(out.size() - pad);
    return out;
}

std::string base64Encode(std::span<const uint8_t> data) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(out.data(), data.size(), data.data());
    return out;
}

std::string aes256CbcEncryptToBase64(std::span<const uint8_t> data, std::span<const uint8_t> key32,
                                     std::span<const uint8_t> iv16) {
    CbcEncryptor cbc(key32, iv16);
    // Whole blocks that are also whole groups of three bytes, so the pieces of Base64 join up
    // without padding between them.
    constexpr size_t Piece = Block * 3 * 1024;
    // 100000 bytes make 100016 of cipher text, written as pieces of 49152, 49152 and 1712.
    const size_t cipherSize = (data.size() / Block + 1) * Block;
    std::string out(BASE64_ENCODE_RAW_LENGTH(cipherSize), '\0');
    char* letters = out.data();
    // The extra block is for the final piece, which may be full and still need its padding block.
    std::vector<uint8_t> cipher(Piece + Block);
    for (size_t at = 0;;) {
        const size_t n = std::min(Piece, data.size() - at);
        const size_t whole = n / Block * Block;
        cbc.blocks(data.data() + at, whole, cipher.data());
        size_t written = whole;
        at += n;
        if (at == data.size()) {
            // `at` has already moved past this piece, so the tail starts n - whole bytes back.
            // Empty data also gets here, in the first round, and yields one block of padding.
            cbc.last(data.data() + at - (n - whole), n - whole, cipher.data() + whole);
            written += Block;
        }
        base64_encode_raw(letters, written, cipher.data());
        letters += BASE64_ENCODE_RAW_LENGTH(written);
        if (at == data.size()) break;
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two "=" count as padding; a third fails the letter check below.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // Nettle's decoder skips white space, so it is this check that refuses text containing any.
    for (size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Letter(text[i])) return std::nullopt;
    if (text.empty()) return Bytes{};
    Bytes out(BASE64_DECODE_LENGTH(text.size()));
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    size_t length = out.size();
    // The decoded length must match the text: 24 letters ending in "==" must give 24 / 4 * 3 - 2 =
    // 16 bytes.
    if (base64_decode_update(&ctx, &length, out.data(), text.size(), text.data()) != 1 ||
        base64_decode_final(&ctx) != 1 || length != text.size() / 4 * 3 - padding)
        return std::nullopt;
    out.resize(length);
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

// Characters outside ASCII are hashed as "?", so the UTF-8 bytes C3 A9 count as a single "?".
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
        i += n == length ? length : 1;
        ascii.push_back('?');
    }
    return hexUpper(md5(bytesOf(ascii)));
}

}  // namespace parlevo::platform::crypto
