/*
 * Checks how picture sizes and clip lengths are read, straight from files and by resource name.
 * The helpers build PNG bytes in memory: chunk frames data with be32 and crc32, and png joins the
 * chunks behind Signature, so a test can choose the size, cut the bytes or swap the first chunk.
 * The tests write their files into a TempDir and compare what media and FolderResources report for
 * good, damaged and absent ones.
 */
#include "platform/Media.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/Resources.h"
#include "support/TestPlatform.h"

namespace parlevo::platform {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the code under test opens the file.
    std::ofstream(p, std::ios::binary) << content;
}

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xffffffffu;
    for (const char ch : bytes) {
        c ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// The length counts the data alone, while the checksum covers type and data, so the empty IEND
// chunk has length 0 but still a checksum over its four letters.
std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

const std::string Signature("\x89PNG\r\n\x1a\n", 8);

// A PNG file: signature, header, image data, end. The image data is one transparent pixel (a stored
// deflate block), so only png(1, 1) is a valid picture; the size is read from the header alone.
std::string png(uint32_t width, uint32_t height, const std::string& firstChunk = "IHDR") {
    // The explicit count keeps the zero bytes, which would otherwise end the string early.
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string idat("\x78\x01\x01\x05\x00\xfa\xff\x00\x00\x00\x00\x00\x00\x05\x00\x01", 16);
    return Signature + chunk(firstChunk, ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

TEST(Media, PngSizeComesFromTheHeader) {
    testing::TempDir dir;
    struct Case {
        std::string name;
        std::string content;
        std::optional<std::pair<int, int>> size;
    };
    // Cutting at 20 bytes leaves signature (8), chunk length (4), type (4) and width (4), so the
    // height is gone.
    const Case cases[] = {
        {"one", png(1, 1), std::pair{1, 1}},
        {"wide", png(1920, 1080), std::pair{1920, 1080}},
        {"tall", png(300, 70000), std::pair{300, 70000}},
        {"truncated", png(3, 2).substr(0, 20), std::nullopt},
        {"notPng", "GIF89a" + png(3, 2).substr(6), std::nullopt},
        {"noHeaderFirst", png(3, 2, "IDAT"), std::nullopt},
        {"zeroWidth", png(0, 2), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / (c.name + ".png");
        writeFile(file, c.content);
        EXPECT_EQ(media::pngSize(file), c.size);
    }
    EXPECT_EQ(media::pngSize(dir.path() / "absent.png"), std::nullopt);
}

// tests/fixtures/media/tone.ogg: 12000 samples of a 440 Hz tone at 8000 Hz, mono, made with oggenc.
TEST(Media, OggLengthOfAVorbisClip) {
    const fs::path clip = testing::fixture("media/tone.ogg");
    const auto length = media::oggLength(clip);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 1.5, 1e-9);

    testing::TempDir dir;
    std::ifstream in(clip, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeFile(dir.path() / "cut.ogg", whole.substr(0, 100));
    writeFile(dir.path() / "picture.ogg", png(2, 2));
    EXPECT_EQ(media::oggLength(dir.path() / "cut.ogg"), std::nullopt);
    EXPECT_EQ(media::oggLength(dir.path() / "picture.ogg"), std::nullopt);
    EXPECT_EQ(media::oggLength(dir.path() / "absent.ogg"), std::nullopt);
}

TEST(Media, ResourceStoreGivesPictureSizesAndClipLengthsByName) {
    testing::TempDir dir;
    writeFile(dir.path() / "photos" / "anna.png", png(640, 480));
    // copy_file does not create the target folder, so it has to exist first.
    fs::create_directories(dir.path() / "voice");
    fs::copy_file(testing::fixture("media/tone.ogg"), dir.path() / "voice" / "anna1.ogg");
    const FolderResources r(dir.path());
    EXPECT_EQ(r.pictureSize("photos\\anna"), (std::pair{640, 480}));
    EXPECT_EQ(r.pictureSize("photos/missing"), std::nullopt);
    EXPECT_NEAR(r.clipLength("voice\\anna1"), 1.5, 1e-9);
    // A missing clip gives 0 where a missing picture gives an empty optional; photos/anna exists,
    // but as a picture, so it has no clip length either.
    EXPECT_EQ(r.clipLength("voice/missing"), 0);
    EXPECT_EQ(r.clipLength("photos/anna"), 0);
}

}  // namespace
}  // namespace parlevo::platform
