#pragma once
// The JSON conventions shared by the story files, the progress file and the statistics file.
//
// A class lists its members once, in a member template `fields(V& v)` that calls
//     v("MID", mID);                       // written and read
//     v.out("NewAchievements", flag);      // written only
//     v.in("reachedDate", date);           // read only
// in the order they are written. Reading matches a document member by exact name and, failing that,
// without regard to letter case; the later member of the document wins; members absent from the
// text keep their defaults and unknown members are skipped.
//
// Polymorphic values (a state in a slot declared as its interface) begin with "$type", the class's
// qualified name, ", " and the module name. A base class `B` opts in by deriving from
// `Polymorphic<B>` and registering its kinds in a `TypeRegistry<B>`.
//
// Optional values are null, maps are objects with decimal keys, enumerations numbers, 32-bit floats
// in their shortest form, two-blank indentation, UTF-8 with a byte-order mark. RapidJSON types
// appear in this header only.
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Text.h"

namespace parlevo::platform::json {

// The module name written after the comma of a type tag.
inline constexpr std::string_view ModuleName = "parlevo";

// A text that is not what the reader expects. The message names the source and the member path.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Writing

// The shortest text that reads back as the same 32-bit float. Throws Error for infinity and NaN,
// which JSON cannot hold.
std::string shortestFloat(float f);

// The calls every JSON text is made of, over a RapidJSON writer. Texts that are not valid UTF-8 are
// written with U+FFFD in place of each stray byte, so every text written is valid UTF-8 JSON.

template <class W>
class BasicWriter {
public:
    BasicWriter() : w_(buf_) {}
    BasicWriter(const BasicWriter&) = delete;
    BasicWriter& operator=(const BasicWriter&) = delete;
    void key(std::string_view k) {
        if (!text::isValidUtf8(k)) {
            const std::string valid = text::toValidUtf8(k);
            w_.Key(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
            return;
        }
        w_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
    }
    void null() { w_.Null(); }
    void boolean(bool b) { w_.Bool(b); }
    void integer(int64_t i) { w_.Int64(i); }
    void unsignedInteger(uint64_t u) { w_.Uint64(u); }
    void real(double d) {
        if (!std::isfinite(d)) throw Error("cannot write the number " + std::to_string(d) + ": JSON has no such value");
        w_.Double(d);
    }
    void real32(float f) {
        const std::string s = shortestFloat(f);
        w_.RawValue(s.data(), s.size(), rapidjson::kNumberType);
    }
    void string(std::string_view s) {
        if (!text::isValidUtf8(s)) {
            const std::string valid = text::toValidUtf8(s);
            w_.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
            return;
        }
        w_.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    }
    void startObject() { w_.StartObject(); }
    void endObject() { w_.EndObject(); }
    void startArray() { w_.StartArray(); }
    void endArray() { w_.EndArray(); }

protected:
    rapidjson::StringBuffer buf_;
    W w_;
};

// Indented text, as the files are written.
class Writer : public BasicWriter<rapidjson::PrettyWriter<rapidjson::StringBuffer>> {
public:
    explicit Writer(unsigned indent = 2) { w_.SetIndent(' ', indent); }
    std::string text(bool withBom) const;
    // The text written so far, without a byte-order mark; valid while the writer lives.
    std::string_view view() const { return {buf_.GetString(), buf_.GetSize()}; }
};

// One compact JSON text, for line-oriented output.
class LineWriter : public BasicWriter<rapidjson::Writer<rapidjson::StringBuffer>> {
public:
    std::string text() const { return std::string(buf_.GetString(), buf_.GetSize()); }
};

// ---------------------------------------------------------------------------------------------
// Reading

struct Source {
    std::string name;  // the file or resource, for messages
};

// One value of a parsed document with the path that leads to it, so errors can name the member.
class Node {
public:
    Node(const rapidjson::Value& v, const Source& src) : v_(&v), src_(&src) {}
    Node member(const rapidjson::Value& v, std::string_view name) const { return Node(v, src_, this, name, 0); }
    Node element(const rapidjson::Value& v, size_t index) const { return Node(v, src_, this, {}, index + 1); }

    const rapidjson::Value& value() const { return *v_; }
    const Source& source() const { return *src_; }
    // "MIDToIState.12.MPhrases[0]"
    std::string path() const;
    [[noreturn]] void fail(std::string_view what) const;

    bool isNull() const { return v_->IsNull(); }
    bool isObject() const { return v_->IsObject(); }
    bool isArray() const { return v_->IsArray(); }
    // The value of a member, by exact name then without regard to case; none when absent.
    std::optional<Node> find(std::string_view name) const;

private:
    Node(const rapidjson::Value& v, const Source* src, const Node* parent, std::string_view name, size_t index)
        : v_(&v), src_(src), parent_(parent), name_(name), index_(index) {}
    const rapidjson::Value* v_;
    const Source* src_;
    const Node* parent_ = nullptr;
    std::string_view name_;
    size_t index_ = 0;  // 1-based element index; 0 when a member or the root
};

// Deeper nesting than this is refused: the game writes a few levels, and the parser recurses once
// per level. The parse stops at the first level too deep, so it never recurses further.
inline constexpr size_t MaxDepth = 256;

// A parsed document; throws Error naming the source, line and column when the text is not JSON or
// nests deeper than MaxDepth.
class Document {
public:
    Document(std::string_view text, std::string sourceName);
    // The same document and the same errors, parsed in a copy of the text that the document keeps:
    // its texts are read where they stand instead of copied out one by one.
    struct InPlace {};
    Document(std::string_view text, std::string sourceName, InPlace);
    Node root() const { return Node(doc_, src_); }
    const Source& source() const { return src_; }

private:
    [[noreturn]] void fail(std::string_view body, const rapidjson::ParseResult& result) const;
    Source src_;
    std::unique_ptr<char[]> buffer_;  // the copy a document parsed in place reads from
    rapidjson::Document doc_;
};

// ---------------------------------------------------------------------------------------------
// Codecs: how one C++ type is written and read.

template <class T, class Enable = void>
struct Codec;

template <class T>
void write(Writer& w, const T& value) {
    Codec<std::remove_cvref_t<T>>::write(w, value);
}

template <class T>
void read(const Node& n, T& value) {
    Codec<std::remove_cvref_t<T>>::read(n, value);
}

template <>
struct Codec<bool> {
    static void write(Writer& w, bool b) { w.boolean(b); }
    static void read(const Node& n, bool& b) {
        if (!n.value().IsBool()) n.fail("expected true or false");
        b = n.value().GetBool();
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void write(Writer& w, T v) {
        if constexpr (std::is_signed_v<T>)
            w.integer(static_cast<int64_t>(v));
        else
            w.unsignedInteger(static_cast<uint64_t>(v));
    }
    static void read(const Node& n, T& v) {
        const auto& j = n.value();
        if constexpr (std::is_signed_v<T>) {
            if (!j.IsInt64() || j.GetInt64() < std::numeric_limits<T>::min() || j.GetInt64() > std::numeric_limits<T>::max())
                n.fail("expected a whole number in range");
            v = static_cast<T>(j.GetInt64());
        } else {
            if (!j.IsUint64() || j.GetUint64() > std::numeric_limits<T>::max())
                n.fail("expected a non-negative whole number in range");
            v = static_cast<T>(j.GetUint64());
        }
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void write(Writer& w, T v) { Codec<U>::write(w, static_cast<U>(v)); }
    static void read(const Node& n, T& v) {
        U u{};
        Codec<U>::read(n, u);
        v = static_cast<T>(u);
    }
};

template <>
struct Codec<float> {
    static void write(Writer& w, float f) { w.real32(f); }
    static void read(const Node& n, float& f) {
        if (!n.value().IsNumber()) n.fail("expected a number");
        const double d = n.value().GetDouble();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            n.fail("expected a number in the range of a 32-bit float");
        f = static_cast<float>(d);
    }
};

template <>
struct Codec<double> {
    static void write(Writer& w, double d) { w.real(d); }
    static void read(const Node& n, double& d) {
        if (!n.value().IsNumber()) n.fail("expected a number");
        d = n.value().GetDouble();
        if (!std::isfinite(d)) n.fail("expected a finite number");
    }
};

// Texts with any allocator: a text read keeps the memory it was made with.
template <class A>
struct Codec<std::basic_string<char, std::char_traits<char>, A>> {
    using S = std::basic_string<char, std::char_traits<char>, A>;
    static void write(Writer& w, const S& s) { w.string(s); }
    static void read(const Node& n, S& s) {
        if (!n.value().IsString()) n.fail("expected a text");
        const std::string_view v(n.value().GetString(), n.value().GetStringLength());
        if (!text::isValidUtf8(v)) n.fail("is not valid UTF-8");
        s.assign(v);
    }
};

template <>
struct Codec<DateTime> {
    static void write(Writer& w, const DateTime& d) { w.string(d.toIso()); }
    static void read(const Node& n, DateTime& d) {
        if (!n.value().IsString()) n.fail("expected a date and time text");
        const auto parsed = DateTime::parse(std::string_view(n.value().GetString(), n.value().GetStringLength()));
        if (!parsed) n.fail("expected an ISO 8601 date and time");
        d = *parsed;
    }
};

template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        if (v)
            json::write(w, *v);
        else
            w.null();
    }
    static void read(const Node& n, std::optional<T>& v) {
        if (n.isNull()) {
            v.reset();
            return;
        }
        T t{};
        json::read(n, t);
        v = std::move(t);
    }
};

// Lists with any allocator: the elements are made with the list's memory.
template <class T, class A>
struct Codec<std::vector<T, A>> {
    static void write(Writer& w, const std::vector<T, A>& list) {
        w.startArray();
        for (const auto& e : list) json::write(w, e);
        w.endArray();
    }
    static void read(const Node& n, std::vector<T, A>& list) {
        if (!n.isArray()) n.fail("expected an array");
        std::vector<T, A> out(list.get_allocator());
        out.reserve(n.value().Size());
        size_t i = 0;
        // Each element is read where it stays.
        for (const auto& e : n.value().GetArray()) json::read(n.element(e, i++), out.emplace_back());
        list = std::move(out);
    }
};

// Map keys: decimal integers (optional ones too) or texts.
template <class K>
struct KeyCodec {
    static std::string toText(const K& k) {
        if constexpr (std::is_same_v<K, std::string>) {
            return k;
        } else if constexpr (requires { k.has_value(); }) {
            return k ? std::to_string(*k) : std::string();
        } else {
            return std::to_string(k);
        }
    }
    static K fromText(const Node& n, std::string_view s) {
        if constexpr (std::is_same_v<K, std::string>) {
            if (!text::isValidUtf8(s)) n.fail("has a key that is not valid UTF-8");
            return std::string(s);
        } else if constexpr (requires(K k) { k.has_value(); }) {
            if (s.empty()) return K{};
            return K{parseInt<typename K::value_type>(n, s)};
        } else {
            return parseInt<K>(n, s);
        }
    }
    template <class I>
    static I parseInt(const Node& n, std::string_view s) {
        I v{};
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size()) n.fail("key \"" + std::string(s) + "\" is not a whole number in range");
        return v;
    }
};

// Reads a value that is made in the memory `alloc` gives out, where its codec can do so.
template <class T, class A>
void readMade(const Node& n, T& value, const A& alloc) {
    if constexpr (requires { Codec<T>::read(n, value, alloc); })
        Codec<T>::read(n, value, alloc);
    else
        json::read(n, value);
}

template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> {
    static void write(Writer& w, const std::map<K, V, C, A>& m) {
        w.startObject();
        for (const auto& [k, v] : m) {
            w.key(KeyCodec<K>::toText(k));
            json::write(w, v);
        }
        w.endObject();
    }
    static void read(const Node& n, std::map<K, V, C, A>& m) {
        if (!n.isObject()) n.fail("expected an object");
        std::map<K, V, C, A> out(m.get_allocator());
        for (const auto& member : n.value().GetObject()) {
            const std::string_view name(member.name.GetString(), member.name.GetStringLength());
            const Node child = n.member(member.value, name);
            V v{};
            readMade(child, v, m.get_allocator());
            // Written maps come in key order, so the end is where each member goes.
            out.insert_or_assign(out.end(), KeyCodec<K>::fromText(child, name), std::move(v));
        }
        m = std::move(out);
    }
};

// ---------------------------------------------------------------------------------------------
// Classes that list their fields.

class FieldWriter {
public:
    explicit FieldWriter(Writer& w) : w_(w) {}
    template <class T>
    void operator()(std::string_view name, T&& v) {
        w_.key(name);
        json::write(w_, v);
    }
    template <class T>
    void out(std::string_view name, T&& v) {
        (*this)(name, std::forward<T>(v));
    }
    template <class T>
    void in(std::string_view, T&&) {}

private:
    Writer& w_;
};

class FieldReader {
public:
    FieldReader(const Node& member, std::string_view name, bool exact) : member_(member), name_(name), exact_(exact) {}
    template <class T>
    void operator()(std::string_view name, T&& v) {
        in(name, std::forward<T>(v));
    }
    template <class T>
    void out(std::string_view, T&&) {}
    template <class T>
    void in(std::string_view name, T&& v) {
        if (matched_ || !(exact_ ? name == name_ : equalsIgnoreCase(name, name_))) return;
        matched_ = true;
        json::read(member_, v);
    }
    bool matched() const { return matched_; }
    static bool equalsIgnoreCase(std::string_view a, std::string_view b);

private:
    const Node& member_;
    std::string_view name_;
    bool exact_;
    bool matched_ = false;
};

template <class T>
void writeFields(Writer& w, const T& obj) {
    FieldWriter fw(w);
    const_cast<T&>(obj).fields(fw);
}

template <class T>
void readFields(const Node& n, T& obj) {
    if (!n.isObject()) n.fail("expected an object");
    for (const auto& member : n.value().GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        if (name == "$type") continue;
        const Node child = n.member(member.value, name);
        FieldReader exact(child, name, true);
        obj.fields(exact);
        if (exact.matched()) continue;
        FieldReader loose(child, name, false);
        obj.fields(loose);
    }
}

template <class T>
concept Listed = requires(T& t, FieldWriter& w, FieldReader& r) {
    t.fields(w);
    t.fields(r);
};

template <Listed T>
struct Codec<T> {
    static void write(Writer& w, const T& obj) {
        w.startObject();
        writeFields(w, obj);
        w.endObject();
    }
    static void read(const Node& n, T& obj) { readFields(n, obj); }
};

// ---------------------------------------------------------------------------------------------
// Polymorphic values.

// The qualified name of a type tag: the part before the comma.
std::string_view typeNameOfTag(std::string_view tag);

// The type tag of a value's object, or none when its first member is not "$type".
std::optional<std::string_view> typeTag(const Node& n);

// Makes the kinds of a polymorphic hierarchy by name, each in the memory it is given.
template <class Base>
class TypeRegistry {
public:
    using Factory = std::function<std::unique_ptr<Base>(std::pmr::memory_resource*)>;
    void add(std::string qualifiedName, Factory f) { factories_.insert_or_assign(std::move(qualifiedName), std::move(f)); }
    std::unique_ptr<Base> create(std::string_view qualifiedName,
                                 std::pmr::memory_resource* memory = std::pmr::get_default_resource()) const {
        const auto it = factories_.find(qualifiedName);
        return it == factories_.end() ? nullptr : it->second(memory);
    }

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

// Base of a polymorphic hierarchy whose values carry "$type". Each concrete kind overrides the three
// operations, usually through PARLEVO_JSON_KIND; the base provides `static const TypeRegistry<B>& registry()`.
template <class Base>
class Polymorphic {
public:
    virtual ~Polymorphic() = default;
    virtual std::string_view jsonTypeName() const = 0;
    virtual void writeJsonFields(Writer& w) const = 0;
    virtual void readJsonFields(const Node& n) = 0;
};

#define PARLEVO_JSON_KIND(qualifiedName)                                                                     \
    std::string_view jsonTypeName() const override { return qualifiedName; }                                 \
    void writeJsonFields(::parlevo::platform::json::Writer& w) const override {                            \
        ::parlevo::platform::json::writeFields(w, *this);                                                   \
    }                                                                                                        \
    void readJsonFields(const ::parlevo::platform::json::Node& n) override {                               \
        ::parlevo::platform::json::readFields(n, *this);                                                    \
    }

template <class T>
void writeTagged(Writer& w, const T& obj) {
    w.startObject();
    w.key("$type");
    w.string(std::string(obj.jsonTypeName()) + ", " + std::string(ModuleName));
    obj.writeJsonFields(w);
    w.endObject();
}

template <class Base>
    requires std::derived_from<Base, Polymorphic<Base>>
struct Codec<std::unique_ptr<Base>> {
    static void write(Writer& w, const std::unique_ptr<Base>& p) {
        if (!p)
            w.null();
        else
            writeTagged(w, *p);
    }
    static void read(const Node& n, std::unique_ptr<Base>& p) { read(n, p, std::pmr::get_default_resource()); }
    // The value is made in `memory`, as the kinds of the hierarchy allow.
    template <class T>
    static void read(const Node& n, std::unique_ptr<Base>& p, const std::pmr::polymorphic_allocator<T>& memory) {
        read(n, p, memory.resource());
    }
    static void read(const Node& n, std::unique_ptr<Base>& p, std::pmr::memory_resource* memory) {
        if (n.isNull()) {
            p.reset();
            return;
        }
        if (!n.isObject()) n.fail("expected an object");
        const auto tag = typeTag(n);
        if (!tag) n.fail("has no \"$type\" as its first member");
        auto made = Base::registry().create(typeNameOfTag(*tag), memory);
        if (!made) n.fail("has an unknown \"$type\" \"" + std::string(*tag) + "\"");
        made->readJsonFields(n);
        p = std::move(made);
    }
};

// A list whose slot is declared over an interface while every element has one concrete class:
// each element is written with that class's type tag, and read back checking it.
template <class T>
struct TaggedList {
    std::vector<T>& items;
};

template <class T>
TaggedList<T> tagged(std::vector<T>& items) {
    return {items};
}

template <class T>
struct Codec<TaggedList<T>> {
    static void write(Writer& w, const TaggedList<T>& list) {
        w.startArray();
        for (const auto& e : list.items) {
            w.startObject();
            w.key("$type");
            w.string(std::string(T::JsonTypeName) + ", " + std::string(ModuleName));
            writeFields(w, e);
            w.endObject();
        }
        w.endArray();
    }
    static void read(const Node& n, TaggedList<T>& list) {
        if (!n.isArray()) n.fail("expected an array");
        std::vector<T> out;
        size_t i = 0;
        for (const auto& e : n.value().GetArray()) {
            const Node child = n.element(e, i++);
            if (!child.isObject()) child.fail("expected an object");
            const auto tag = typeTag(child);
            if (tag && typeNameOfTag(*tag) != T::JsonTypeName)
                child.fail("has \"$type\" \"" + std::string(*tag) + "\" where " + std::string(T::JsonTypeName) + " belongs");
            T t{};
            readFields(child, t);
            out.push_back(std::move(t));
        }
        list.items = std::move(out);
    }
};

// ---------------------------------------------------------------------------------------------
// Whole texts.

// Indented JSON text of a value, with the UTF-8 byte-order mark unless told otherwise.
template <class T>
std::string toText(const T& value, bool withBom = true) {
    Writer w;
    json::write(w, value);
    return w.text(withBom);
}

// The same text on one line, for line-oriented output.
template <class T>
std::string toLine(const T& value) {
    Writer w(0);
    json::write(w, value);
    std::string text = w.text(false);
    // Line breaks inside texts are escaped, so every raw one is layout.
    std::erase(text, '\n');
    return text;
}

// Reads a value from a text; throws Error naming `sourceName` and the member at fault.
template <class T>
void fromText(std::string_view text, T& value, std::string sourceName) {
    Document doc(text, std::move(sourceName), Document::InPlace{});
    json::read(doc.root(), value);
}

}  // namespace parlevo::platform::json
