/*
 * Compares the crypto functions with published answers and with each other. Known vectors fix the
 * exact output of the digests, Base64 and AES-256-CBC. Round trips then cover the lengths and byte
 * values the vectors leave out, and the combined encrypt-to-Base64 call is held against its two
 * separate steps. Bad input is reported in two ways: Base64 decoding returns an empty optional,
 * AES calls throw crypto::Error. The tests share no state, so they can run in any order.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace crypto = parlevo::platform::crypto;
using crypto::Bytes;

namespace {

// Takes two digits per byte and leaves out an odd last digit: "0a1" gives the single byte 0x0a. A
// pair that does not begin like a number makes std::stoi throw, which fails the test using it.
Bytes fromHex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Also serves the Base64 test, where the second member holds Base64 text instead of hex.
struct DigestCase {
    std::string input;
    std::string hex;
};

}  // namespace

TEST(Crypto, Sha1MatchesKnownAnswers) {
    // The last input is 56 bytes long. With the 0x80 mark and the 8-byte length it needs 65 bytes,
    // one more than a block, so the padding runs into a second 64-byte block.
    const std::vector<DigestCase> cases = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    };
    for (const auto& c : cases) EXPECT_EQ(crypto::hexUpper(crypto::sha1(crypto::bytesOf(c.input))), c.hex) << c.input;
}

TEST(Crypto, Md5MatchesKnownAnswers) {
    const std::vector<DigestCase> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    };
    for (const auto& c : cases) EXPECT_EQ(crypto::hexUpper(crypto::md5(crypto::bytesOf(c.input))), c.hex) << c.input;
}

TEST(Crypto, Base64MatchesKnownAnswersBothWays) {
    // Lengths 0 to 6 meet each remainder of a division by three: none gives no padding, one byte
    // over gives "==", two bytes over give "=".
    const std::vector<DigestCase> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64Encode(crypto::bytesOf(c.input)), c.hex) << c.input;
        // The result is an optional, so empty text has to decode to an empty byte list and not to
        // "no value".
        EXPECT_EQ(crypto::base64Decode(c.hex), crypto::bytesOf(c.input)) << c.hex;
    }
}

TEST(Crypto, Base64RoundTripsEveryByteWithoutLineBreaks) {
    Bytes all;
    // 256 leaves a remainder of 1 when divided by 3, so each round starts one place further in the
    // three-byte groups, and every byte value meets all three positions. The 2048 bytes become
    // 2732 characters, long enough to show any wrapping at 64 or 76 columns.
    for (int round = 0; round < 8; ++round)
        for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    const std::string text = crypto::base64Encode(all);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Finding '+' and '/' shows that the standard alphabet is used, not the URL variant with '-'
    // and '_', which the decoder has to refuse below.
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(crypto::base64Decode(text), all);
}

TEST(Crypto, Base64DecodeRejectsInvalidText) {
    using namespace std::string_view_literals;
    // The last entry needs the sv suffix: a plain literal would end at its first zero byte and
    // become the valid "Zm9v". With its zeros it is eight characters long, a multiple of four, so
    // a length check alone would let it through.
    const std::vector<std::string_view> cases = {"Zg=",   "Zm9",     "Zg==Zg==", "Z===",  "====",
                                                 "Zm9v\n", " Zm9v", "Zm9*",     "Zm-_", "Zm9v\0\0\0\0"sv};
    for (std::string_view bad : cases)
        EXPECT_FALSE(crypto::base64Decode(bad).has_value()) << bad;
}

TEST(Crypto, Aes256CbcMatchesKnownAnswerAndPadsWithPkcs7) {
    // Two blocks of the CBC-AES256 example of NIST SP 800-38A.
    const Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const Bytes cipher = crypto::aes256CbcEncrypt(plain, key, iv);
    ASSERT_EQ(cipher.size(), 48u);  // a whole block of padding after two full blocks
    // The published example has no padding, so only the first 32 bytes can be compared with it.
    // The third block is covered by the decryption below, which must strip it again.
    EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 32),
              fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"));
    EXPECT_EQ(crypto::aes256CbcDecrypt(cipher, key, iv), plain);
}

TEST(Crypto, AesRoundTripsEveryLengthAroundTheBlockSize) {
    const Bytes key(32, 0x11), iv(16, 0x22);
    for (size_t n = 0; n <= 33; ++n) {
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 7);
        const Bytes cipher = crypto::aes256CbcEncrypt(plain, key, iv);
        // PKCS#7 adds between 1 and 16 bytes, so a full last block still gains another: 0 and 15
        // bytes give 16, 16 bytes give 32, and 33 bytes give 48.
        EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16) << n;
        EXPECT_EQ(crypto::aes256CbcDecrypt(cipher, key, iv), plain) << n;
    }
}

// Made piece by piece, the text must join up exactly at every piece boundary and in the last piece.
TEST(Crypto, EncryptToBase64IsTheBase64OfTheCipherTextAtEveryLength) {
    const Bytes key(32, 0x31), iv(16, 0x42);
    // 49152 is a multiple of both 16 and 3, so a cut there falls between cipher blocks and between
    // Base64 groups, and no '=' appears in the middle. Plain texts from Piece - 16 to Piece - 1
    // bytes encrypt to exactly one piece; Piece bytes give 49168, which leaves one byte over and
    // ends in "==".
    constexpr size_t Piece = 16 * 3 * 1024;
    for (const size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{47}, size_t{48}, Piece - 17,
                           Piece - 16, Piece - 1, Piece, Piece + 1, Piece + 16, 2 * Piece, 2 * Piece + 5, 3 * Piece + 33}) {
        Bytes plain(n);
        // i * 131 alone repeats every 256 bytes, which divides Piece, so all pieces would be equal
        // and a swapped or repeated one would go unnoticed. The i / 7 term makes them differ.
        for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 131 + i / 7);
        EXPECT_EQ(crypto::aes256CbcEncryptToBase64(plain, key, iv),
                  crypto::base64Encode(crypto::aes256CbcEncrypt(plain, key, iv)))
            << n;
    }
}

TEST(Crypto, AesDecryptThrowsForAnotherKeyOrDamagedData) {
    const Bytes key(32, 0x11), otherKey(32, 0x12), iv(16, 0x22);
    const Bytes cipher = crypto::aes256CbcEncrypt(crypto::bytesOf("{\"contextData\": {}}"), key, iv);
    // CBC has no checksum, so another key shows only through malformed padding. About one wrong
    // key in 256 yields valid padding by chance; after changing these keys or the text, check that
    // this line still throws.
    EXPECT_THROW(crypto::aes256CbcDecrypt(cipher, otherKey, iv), crypto::Error);
    // The 19-byte text encrypts to 32 bytes; 31 is no whole number of blocks. Empty data is
    // refused as well, since even an empty text encrypts to 16 bytes.
    EXPECT_THROW(crypto::aes256CbcDecrypt(Bytes(cipher.begin(), cipher.end() - 1), key, iv), crypto::Error);
    EXPECT_THROW(crypto::aes256CbcDecrypt(Bytes{}, key, iv), crypto::Error);
    // A 16-byte key would suit AES-128, but here it is an error of the same type and not a switch
    // of algorithm.
    EXPECT_THROW(crypto::aes256CbcEncrypt(cipher, Bytes(16, 0), iv), crypto::Error);
}

TEST(Crypto, Md5HexUpperReplacesEachNonAsciiCharacterByAQuestionMark) {
    struct Case {
        std::string text;
        std::string ascii;
    };
    const std::vector<Case> cases = {
        {"3d1219c7c4c5404a20241231", "3d1219c7c4c5404a20241231"},
        {"id Привет 5", "id ?????? 5"},
        {"ёЁ", "??"},
        {"a\xF0\x9F\x98\x80z", "a?z"},  // a character outside the basic plane is one character
        {"a\xFFz\xD0", "a?z?"},         // stray bytes
    };
    for (const auto& c : cases) {
        const std::string hex = crypto::md5HexUpper(c.text);
        // The replaced text never leaves md5HexUpper, so it is checked through its digest:
        // "Привет" is 12 bytes but six characters, and must hash like six question marks.
        EXPECT_EQ(hex, crypto::hexUpper(crypto::md5(crypto::bytesOf(c.ascii)))) << c.ascii;
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        EXPECT_EQ(hex.size(), 32u);
    }
    // The loop compares the function only with md5 and hexUpper; this line ties it to a published
    // value.
    EXPECT_EQ(crypto::md5HexUpper("abc"), "900150983CD24FB0D6963F7D28E17F72");
}
