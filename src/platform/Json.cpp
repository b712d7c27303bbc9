#include "platform/Json.h"

#include <rapidjson/error/en.h>

#include <cstring>

#include "platform/Text.h"

namespace parlevo::platform::json {

std::string shortestFloat(float f) {
    if (!std::isfinite(f)) throw Error("cannot write the number " + std::to_string(f) + ": JSON has no such value");
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    if (ec != std::errc()) throw std::runtime_error("cannot write a number");
    return std::string(buf, static_cast<size_t>(end - buf));
}



std::string Writer::text(bool withBom) const {
    std::string out;
    if (withBom) out = text::Bom;
    out.append(buf_.GetString(), buf_.GetSize());
    return out;
}

std::string Node::path() const {
    std::vector<const Node*> chain;
    for (const Node* n = this; n; n = n->parent_) chain.push_back(n);
    std::string p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node* n = *it;
        if (!n->parent_) continue;
        if (n->index_ > 0) {
            p += "[" + std::to_string(n->index_ - 1) + "]";
        } else {
            if (!p.empty()) p += ".";
            p += n->name_;
        }
    }
    return p;
}

void Node::fail(std::string_view what) const {
    const std::string p = path();
    throw Error(src_->name + ": " + (p.empty() ? std::string("the document") : "member " + p) + " " + std::string(what));
}

std::optional<Node> Node::find(std::string_view name) const {
    if (!isObject()) return std::nullopt;
    const rapidjson::Value* loose = nullptr;
    std::string_view looseName;
    for (const auto& m : v_->GetObject()) {
        const std::string_view n(m.name.GetString(), m.name.GetStringLength());
        if (n == name) return member(m.value, n);
        if (!loose && FieldReader::equalsIgnoreCase(n, name)) {
            loose = &m.value;
            looseName = n;
        }
    }
    if (loose) return member(*loose, looseName);
    return std::nullopt;
}

namespace {

// "line 3, column 7" of a byte offset, counting characters.
std::string position(std::string_view body, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < body.size(); ++i) {
        if (body[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(body[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset of the first bracket that opens a level deeper than `limit`, outside texts; npos when none.
size_t tooDeep(std::string_view body, size_t limit) {
    size_t depth = 0;
    bool inText = false, escaped = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace

Document::Document(std::string_view input, std::string sourceName) : src_{std::move(sourceName)} {
    const std::string_view body = text::stripBom(input);
    if (const size_t deep = tooDeep(body, MaxDepth); deep != std::string_view::npos)
        throw Error(src_.name + ": invalid JSON at " + position(body, deep) + ": nested deeper than " +
                    std::to_string(MaxDepth) + " levels");
    doc_.Parse(body.data(), body.size());
    if (doc_.HasParseError())
        throw Error(src_.name + ": invalid JSON at " + position(body, doc_.GetErrorOffset()) + ": " +
                    rapidjson::GetParseError_En(doc_.GetParseError()));
}

Document::Document(std::string_view input, std::string sourceName, InPlace) : src_{std::move(sourceName)} {
    const std::string_view body = text::stripBom(input);
    // The parse in place would end at the first zero byte, where the other goes on and names the
    // fault; and the other passes over the bytes of a second byte-order mark at the start.
    const auto first = body.empty() ? 0 : static_cast<unsigned char>(body.front());
    if (body.find('\0') != std::string_view::npos || first == 0xEF || first == 0xBB || first == 0xBF) {
        *this = Document(input, std::move(src_.name));
        return;
    }
    if (const size_t deep = tooDeep(body, MaxDepth); deep != std::string_view::npos)
        throw Error(src_.name + ": invalid JSON at " + position(body, deep) + ": nested deeper than " +
                    std::to_string(MaxDepth) + " levels");
    buffer_ = std::make_unique_for_overwrite<char[]>(body.size() + 1);
    std::memcpy(buffer_.get(), body.data(), body.size());
    buffer_[body.size()] = '\0';
    doc_.ParseInsitu(buffer_.get());
    // The position is counted in the text as it was, before the parse wrote into the copy.
    if (doc_.HasParseError())
        throw Error(src_.name + ": invalid JSON at " + position(body, doc_.GetErrorOffset()) + ": " +
                    rapidjson::GetParseError_En(doc_.GetParseError()));
}

bool FieldReader::equalsIgnoreCase(std::string_view a, std::string_view b) { return text::equalsIgnoreCase(a, b); }

std::string_view typeNameOfTag(std::string_view tag) {
    const size_t comma = tag.find(',');
    return text::trim(comma == std::string_view::npos ? tag : tag.substr(0, comma));
}

std::optional<std::string_view> typeTag(const Node& n) {
    if (!n.isObject() || n.value().MemberCount() == 0) return std::nullopt;
    const auto& first = *n.value().MemberBegin();
    if (std::string_view(first.name.GetString(), first.name.GetStringLength()) != "$type" || !first.value.IsString())
        return std::nullopt;
    return std::string_view(first.value.GetString(), first.value.GetStringLength());
}

}  // namespace parlevo::platform::json
