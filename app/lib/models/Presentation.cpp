/*
 * Turns stored names and texts into forms QML can draw. richText walks the text once and gathers
 * plain characters until a colour tag comes; they are escaped run by run, so the tags it writes
 * itself stay markup.
 */
#include "models/Presentation.h"

#include <filesystem>
#include <system_error>

#include <array>

#include "platform/Platform.h"

namespace parlevo::app {

// A string_view need not end in a null byte, so the length is passed along.
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString resourceUrl(std::string_view name) {
    if (name.empty()) return {};
    const auto file = platform::current().resources->locate(name);
    if (!file) return {};
    // Assets given by a relative folder (--assets assets) still make a usable address.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*file, error);
    return QStringLiteral("file://") + QString::fromStdString((error ? *file : absolute).string());
}

QString richText(std::string_view text, std::optional<settings::Rgba> background) {
    constexpr std::string_view open = "<color=#";
    constexpr std::string_view close = "</color>";
    QString out;
    std::string plain;
    const auto flush = [&] {
        out += qstr(plain).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        plain.clear();
    };
    for (size_t i = 0; i < text.size();) {
        // A tag takes 8 + 7 characters: six digits from i + 8 and the closing bracket at i + 14.
        // The length is tested before that index is read.
        if (text.compare(i, open.size(), open) == 0 && i + open.size() + 7 <= text.size() &&
            text[i + open.size() + 6] == '>') {
            const std::string_view hex = text.substr(i + open.size(), 6);
            bool ok = true;
            for (char c : hex) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
            // A tag with a character that is no hex digit is not consumed; it comes out as escaped
            // text.
            if (ok) {
                flush();
                QString colour = qstr(hex);
                if (background) {
                    // For B22222 the casts below keep the low byte of each shift: B2, 22, 22.
                    const auto v = static_cast<uint32_t>(std::stoul(std::string(hex), nullptr, 16));
                    const settings::Rgba c = settings::legibleOn(
                        {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}, *background);
                    // Padded to two digits, so a channel of 5 becomes 05 and the colour keeps its
                    // six.
                    colour = QStringLiteral("%1%2%3").arg(c.r, 2, 16, QLatin1Char('0')).arg(c.g, 2, 16, QLatin1Char('0')).arg(c.b, 2, 16, QLatin1Char('0'));
                }
                out += QStringLiteral("<font color=\"#") + colour + QStringLiteral("\">");
                i += open.size() + 7;
                continue;
            }
        }
        if (text.compare(i, close.size(), close) == 0) {
            flush();
            out += QStringLiteral("</font>");
            i += close.size();
            continue;
        }
        plain += text[i++];
    }
    flush();
    return out;
}

QString templateStem(std::string_view templateName) {
    for (std::string_view mode : std::array<std::string_view, 3>{"Classic", "Night", "Special"}) {
        // The name must be longer than the mode, so a template called just Night is returned
        // whole.
        if (templateName.size() > mode.size() && templateName.substr(templateName.size() - mode.size()) == mode)
            return qstr(templateName.substr(0, templateName.size() - mode.size()));
    }
    return qstr(templateName);
}

}  // namespace parlevo::app
