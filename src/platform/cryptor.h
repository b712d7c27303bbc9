#pragma once
// The cipher of the progress and statistics files: AES-256-CBC under a key derived from the
// device's unique identifier, so a file opens only on the device that wrote it.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::platform {

class cryptor {
public:
    using Bytes = std::vector<uint8_t>;

    // The text is not Base64, does not decrypt under this device's key, or is not UTF-8.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The overloads without a device identifier use the installed platform's device.

    // UTF-8 bytes of the text, encrypted, as Base64 text.
    static std::string encrypt(std::string_view input);
    static std::string encrypt(std::string_view input, std::string_view deviceId);
    static Bytes Encrypt(std::span<const uint8_t> input);
    static Bytes Encrypt(std::span<const uint8_t> input, std::string_view deviceId);

    // Base64 text (blanks around it ignored) to the decrypted UTF-8 text.
    static std::string decode(std::string_view input);
    static std::string decode(std::string_view input, std::string_view deviceId);
    static Bytes decode(std::span<const uint8_t> bytes);
    static Bytes decode(std::span<const uint8_t> bytes, std::string_view deviceId);

    // After trimming blanks: the length is a multiple of 4 and the text matches
    // ^[a-zA-Z0-9+/]*={0,3}$.
    static bool IsBase64String(std::string_view s);
};

}  // namespace parlevo::platform
