#include "platform/Resources.h"

#include <algorithm>
#include <fstream>
#include <sstream>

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
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in one piece, into the text that is handed on.
    std::string content;
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    if (!ec) {
        content.resize(static_cast<size_t>(size));
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        content.resize(static_cast<size_t>(in.gcount()));
    }
    if (ec || in.gcount() == static_cast<std::streamsize>(size)) {
        in.clear();
        std::ostringstream rest;
        rest << in.rdbuf();
        content += rest.str();
    }
    if (content.starts_with(text::Bom)) content.erase(0, text::Bom.size());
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
