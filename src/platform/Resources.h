#pragma once
// The read-only resource store: text, pictures and audio clips named without their extension,
// with "/" or "\" between folder and name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parlevo::platform {

struct TextResource {
    std::string name;   // as asked for, e.g. "story/00_main"
    std::string file;   // where it came from, for messages
    std::string text;   // UTF-8, byte-order mark removed
};

class Resources {
public:
    // The largest text resource read: far above any story file (the bundled story's largest has
    // 119 KB), so that a runaway one is refused before it is read.
    static constexpr size_t MaxTextSize = size_t{32} << 20;

    virtual ~Resources() = default;
    // None when missing; throws std::runtime_error naming the file when it is larger than MaxTextSize.
    virtual std::optional<TextResource> text(std::string_view name) const = 0;
    // Names ("folder/name") of the text resources directly inside the folder, sorted by file name.
    virtual std::vector<std::string> list(std::string_view folder) const = 0;
    // The file behind any resource (picture, clip, text), or none.
    virtual std::optional<std::filesystem::path> locate(std::string_view name) const = 0;
    // Width and height of a picture resource (PNG); none when it is missing or unreadable.
    virtual std::optional<std::pair<int, int>> pictureSize(std::string_view name) const;
    // Length in seconds of an audio clip resource (Ogg Vorbis); 0 when it is missing or unreadable.
    virtual double clipLength(std::string_view name) const;
};

// Resources laid out under one folder (the bundled assets/).
class FolderResources final : public Resources {
public:
    explicit FolderResources(std::filesystem::path root);
    std::optional<TextResource> text(std::string_view name) const override;
    std::vector<std::string> list(std::string_view folder) const override;
    std::optional<std::filesystem::path> locate(std::string_view name) const override;
    const std::filesystem::path& root() const { return root_; }

    // "photos\\anna" and "photos/anna" name the same resource.
    static std::string normalise(std::string_view name);

private:
    std::optional<std::filesystem::path> search(const std::string& normalised) const;
    std::filesystem::path root_;
    // The store is read-only: a name once found stays where it was found (pictures are looked up
    // again whenever a row or bubble that shows them is drawn again).
    mutable std::unordered_map<std::string, std::filesystem::path> found_;
};

}  // namespace parlevo::platform
