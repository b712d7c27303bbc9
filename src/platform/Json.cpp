#include "platform/Json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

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

// The document's own handler, refusing a level deeper than MaxDepth before the parser goes down
// into it, so the recursive parser never runs deeper than that.
class DepthGuard {
public:
    explicit DepthGuard(rapidjson::Document& d) : d_(d) {}
    using Ch = char;
    bool Null() { return d_.Null(); }
    bool Bool(bool b) { return d_.Bool(b); }
    bool Int(int i) { return d_.Int(i); }
    bool Uint(unsigned u) { return d_.Uint(u); }
    bool Int64(int64_t i) { return d_.Int64(i); }
    bool Uint64(uint64_t u) { return d_.Uint64(u); }
    bool Double(double d) { return d_.Double(d); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy) { return d_.RawNumber(s, n, copy); }
    bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return d_.String(s, n, copy); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return d_.Key(s, n, copy); }
    bool StartObject() { return ++depth_ <= MaxDepth && d_.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        --depth_;
        return d_.EndObject(n);
    }
    bool StartArray() { return ++depth_ <= MaxDepth && d_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth_;
        return d_.EndArray(n);
    }

private:
    rapidjson::Document& d_;
    size_t depth_ = 0;
};

// Parses a stream into `doc` with the depth guard; the outcome is the parser's.
template <unsigned Flags, class Stream>
rapidjson::ParseResult parseGuarded(rapidjson::Document& doc, Stream& is) {
    rapidjson::ParseResult result;
    const auto generate = [&](rapidjson::Document& d) {
        rapidjson::Reader reader;
        DepthGuard guard(d);
        result = reader.Parse<Flags>(is, guard);
        return !result.IsError();
    };
    doc.Populate(generate);
    return result;
}

}  // namespace

// A text that fails to parse is then looked at as a whole, as it always was: nesting deeper than
// MaxDepth anywhere in it is reported first, at its first bracket too deep, and only then the
// parser's fault. A text that parses was never deeper than the guard lets through, so it needs no
// such look.
void Document::fail(std::string_view body, const rapidjson::ParseResult& result) const {
    if (const size_t deep = tooDeep(body, MaxDepth); deep != std::string_view::npos)
        throw Error(src_.name + ": invalid JSON at " + position(body, deep) + ": nested deeper than " +
                    std::to_string(MaxDepth) + " levels");
    throw Error(src_.name + ": invalid JSON at " + position(body, result.Offset()) + ": " +
                rapidjson::GetParseError_En(result.Code()));
}

Document::Document(std::string_view input, std::string sourceName) : src_{std::move(sourceName)} {
    const std::string_view body = text::stripBom(input);
    // As rapidjson::Document::Parse(text, length) reads: zero bytes included, and a byte-order
    // mark's bytes at the start passed over.
    rapidjson::MemoryStream ms(body.data(), body.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    if (const auto result = parseGuarded<rapidjson::kParseDefaultFlags>(doc_, is); result.IsError()) fail(body, result);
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
    buffer_ = std::make_unique_for_overwrite<char[]>(body.size() + 1);
    std::memcpy(buffer_.get(), body.data(), body.size());
    buffer_[body.size()] = '\0';
    rapidjson::InsituStringStream is(buffer_.get());
    // The position is counted in the text as it was, before the parse wrote into the copy.
    if (const auto result = parseGuarded<rapidjson::kParseInsituFlag>(doc_, is); result.IsError()) fail(body, result);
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
