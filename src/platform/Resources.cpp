#include "platform/Resources.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/Media.h"
#include "platform/Text.h"

namespace parlevo::platform {
namespace fs = std::filesystem;
namespace {

bool isTextFile(const fs::path& p) {
    const auto ext = p.extension().string();
    return ext == ".json" || ext == ".txt";
}

}  // namespace

std::optional<std::pair<int, int>> Resources::pictureSize(std::string_view name) const {
    const auto file = locate(name);
    if (!file) return std::nullopt;
    return media::pngSize(*file);
}

double Resources::clipLength(std::string_view name) const {
    const auto file = locate(name);
    if (!file) return 0;
    return media::oggLength(*file).value_or(0);
}

FolderResources::FolderResources(fs::path root) : root_(std::move(root)) {}

std::string FolderResources::normalise(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

std::optional<fs::path> FolderResources::locate(std::string_view name) const {
    const std::string n = normalise(name);
    if (n.empty() || n.find("..") != std::string::npos) return std::nullopt;
    if (const auto it = found_.find(n); it != found_.end()) return it->second;
    auto file = search(n);
    if (file) found_.emplace(n, *file);
    return file;
}

std::optional<fs::path> FolderResources::search(const std::string& n) const {
    const fs::path direct = root_ / n;
    std::error_code ec;
    if (fs::is_regular_file(direct, ec)) return direct;
    const fs::path dir = direct.parent_path();
    const std::string stem = direct.filename().string();
    // A text file of that name is what the search below would choose first (texts before other
    // files, then in name order: ".json" before ".txt"), so it is looked for by name.
    for (const char* ext : {".json", ".txt"}) {
        fs::path text = dir / (stem + ext);
        if (fs::is_regular_file(text, ec)) return text;
    }
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().stem().string() == stem) matches.push_back(it->path());
    if (matches.empty()) return std::nullopt;
    // A text resource prefers its text file when a picture of the same name lies beside it.
    std::sort(matches.begin(), matches.end(), [](const fs::path& a, const fs::path& b) {
        if (isTextFile(a) != isTextFile(b)) return isTextFile(a);
        return a < b;
    });
    return matches.front();
}

std::optional<TextResource> FolderResources::text(std::string_view name) const {
    const auto file = locate(name);
    if (!file) return std::nullopt;
    const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // 0 at the end or on a failure: a read that fails keeps what came before.
    const auto readSome = [fd](char* into, size_t n) {
        ssize_t got;
        do got = ::read(fd, into, n);
        while (got < 0 && errno == EINTR);
        return got > 0 ? static_cast<size_t>(got) : size_t{0};
    };
    // Read in one piece, into the text that is handed on. The first bytes are read on their own, so
    // that a byte-order mark is passed over rather than cut off the front of the whole text.
    struct stat info {};
    const size_t fileSize = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    const auto tooLarge = [&] {
        ::close(fd);
        return std::runtime_error(file->string() + ": larger than " + std::to_string(MaxTextSize) +
                                  " bytes, the most a story file may have");
    };
    if (fileSize > MaxTextSize) throw tooLarge();
    char head[3];
    size_t headSize = 0;
    for (size_t got = 1; headSize < sizeof head && got > 0; headSize += got)
        got = readSome(head + headSize, sizeof head - headSize);
    const size_t kept = std::string_view(head, headSize) == text::Bom ? 0 : headSize;
    const size_t expected = kept + (fileSize > headSize ? fileSize - headSize : 0);
    std::string content(expected, '\0');
    std::memcpy(content.data(), head, kept);
    size_t size = kept;
    for (size_t got = 1; size < expected && got > 0; size += got) got = readSome(content.data() + size, expected - size);
    content.resize(size);
    // A file that grew since, or whose size is not known, is read to its end.
    if (size == expected) {
        char block[65536];
        for (size_t got; (got = readSome(block, sizeof block)) > 0;) {
            if (got > MaxTextSize - std::min(content.size(), MaxTextSize)) throw tooLarge();
            content.append(block, got);
        }
    }
    ::close(fd);
    return TextResource{normalise(name), file->string(), std::move(content)};
}

std::vector<std::string> FolderResources::list(std::string_view folder) const {
    const std::string f = normalise(folder);
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(root_ / f, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && isTextFile(it->path())) files.push_back(it->path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(f + "/" + fs::path(file).stem().string());
    return names;
}

}  // namespace parlevo::platform
