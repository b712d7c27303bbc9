#pragma once
// What the screens need to know of media files before showing them: picture sizes and clip lengths.
#include <filesystem>
#include <optional>
#include <utility>

namespace parlevo::platform::media {

// Width and height in pixels from a PNG file's header; none when the file is missing or not a PNG.
std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& file);

// Length in seconds of an Ogg Vorbis file; none when it is missing or not Ogg Vorbis.
std::optional<double> oggLength(const std::filesystem::path& file);

}  // namespace parlevo::platform::media
