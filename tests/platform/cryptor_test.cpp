/*
 * Encrypts text and bytes with cryptor and checks that decoding gives the same content back, with
 * the password either left out or passed in. The fixture installs a platform with a fixed device,
 * whose identifier stands in as the password when none is given. Failures are expected as
 * cryptor::Error: a foreign password, plain JSON, partial blocks and a shortened text. The Base64
 * check is compared with a regular expression over a table and needs no installed platform.
 */
#include "platform/cryptor.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Text.h"

using parlevo::platform::cryptor;
namespace platform = parlevo::platform;

namespace {

const std::string SampleJson =
    "{\n  \"globalData\": {\n    \"allMessage\": {\n      \"6\": [\"Привет! Ты где?\", \"$p$Дома 🙂\"]\n    }\n  }\n}";

class cryptorTest : public ::testing::Test {
protected:
    // Order matters: services takes pointers to the four objects above it, and installed comes
    // last so that it is destroyed first, while they still exist.
    platform::SimulatedClock clock{platform::DateTime::fromLocal(2024, 5, 17, 12, 0, 0)};
    platform::SeededRandom random{7};
    platform::FixedDevice device{"3d1219c7c4c5404aaa1f6d2a48adfda4", std::filesystem::temp_directory_path()};
    platform::FolderResources resources{std::filesystem::temp_directory_path()};
    platform::Platform services{&clock, &random, &resources, &device};
    platform::ScopedPlatform installed{services};
};

}  // namespace

TEST_F(cryptorTest, EncryptedTextDecodesOnTheSameDevice) {
    const std::string sealed = cryptor::encrypt(SampleJson);
    EXPECT_TRUE(cryptor::IsBase64String(sealed));
    EXPECT_EQ(sealed.find("globalData"), std::string::npos);
    EXPECT_EQ(cryptor::decode(sealed), SampleJson);
    // The installed device's identifier is the password.
    EXPECT_EQ(sealed, cryptor::encrypt(SampleJson, device.uniqueId()));
    // Equality with the line before also demands that encryption be deterministic: the same text
    // and password must give the same output.
    EXPECT_EQ(cryptor::decode(sealed, device.uniqueId()), SampleJson);
    // A file may end with a line break.
    EXPECT_EQ(cryptor::decode("  " + sealed + "\r\n"), SampleJson);
}

TEST_F(cryptorTest, TextFromAnotherDeviceDoesNotDecode) {
    const std::string sealed = cryptor::encrypt(SampleJson, "a1b2c3d4e5f60718293a4b5c6d7e8f90");
    EXPECT_NE(sealed, cryptor::encrypt(SampleJson));
    // Without a password decode falls back on the installed device's identifier, so a wrong key
    // has to end in an error, not in garbled text.
    EXPECT_THROW(cryptor::decode(sealed), cryptor::Error);
    EXPECT_EQ(cryptor::decode(sealed, "a1b2c3d4e5f60718293a4b5c6d7e8f90"), SampleJson);
}

TEST_F(cryptorTest, BytesRoundTripWithTheDeviceKey) {
    cryptor::Bytes all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    const cryptor::Bytes sealed = cryptor::Encrypt(all);
    // 256 bytes come out as 272, one block of 16 more, although the input already fills whole
    // blocks.
    EXPECT_EQ(sealed.size(), 272u);
    EXPECT_NE(cryptor::Bytes(sealed.begin(), sealed.begin() + 256), all);
    EXPECT_EQ(cryptor::decode(sealed), all);
    EXPECT_EQ(cryptor::decode(sealed, device.uniqueId()), all);
}

TEST_F(cryptorTest, DecodeThrowsForTextThatIsNotAnEncryptedFile) {
    EXPECT_THROW(cryptor::decode(SampleJson), cryptor::Error);  // plain JSON
    EXPECT_THROW(cryptor::decode("Zm9vYmFy"), cryptor::Error);  // Base64, but not whole blocks
    const std::string sealed = cryptor::encrypt(SampleJson);
    // 24 characters are six whole Base64 groups, so the rest still has a length divisible by four
    // and the fault must be found after the Base64 check.
    EXPECT_THROW(cryptor::decode(sealed.substr(0, sealed.size() - 24)), cryptor::Error);  // cut short
}

TEST_F(cryptorTest, LargeTextRoundTrips) {
    std::string big;
    while (big.size() < 2'000'000) big += SampleJson;
    const std::string sealed = cryptor::encrypt(big);
    EXPECT_TRUE(cryptor::IsBase64String(sealed));
    EXPECT_EQ(cryptor::decode(sealed), big);
}

TEST(cryptor, IsBase64StringFollowsItsPattern) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"abcd", true},      {"  Ab9+  ", true},  {"\tAb/=\r\n", true}, {"abc", false},      {"ab=c", false},
        {"abc=", true},      {"ab==", true},      {"a===", true},       {"====", false},     {"", true},
        {"   ", true},       {"ab c", false},     {"abc-", false},      {"Zm9v\nYmF", false}, {"ab==cd==", false},
        {"абвг", false},     {"Zm9vYmFy", true},  {"abcd====", false},  {"ab_d", false},
    };
    // The pattern as written, for comparison with the hand-written check.
    const std::regex pattern("^[a-zA-Z0-9\\+/]*={0,3}$");
    for (const auto& c : cases) {
        const std::string trimmed(platform::text::trim(c.text));
        // Checks the table itself against the pattern first, so a wrong expectation shows up apart
        // from a wrong function. "a===" passes with three signs, "====" fails with four.
        EXPECT_EQ(trimmed.size() % 4 == 0 && std::regex_match(trimmed, pattern), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(cryptor::IsBase64String(c.text), c.expected) << '"' << c.text << '"';
    }
}
