#pragma once

// The system's own JSON value: a small tree with a strict parser and an
// indented writer, used for the preset document and the effect-preset object.
// Message thread and state calls only: parsing and writing allocate freely.
// Parse failures throw std::runtime_error("<message> at offset <byte>").

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zib::velka
{
class JsonValue
{
public:
    enum : std::int32_t
    {
        kNull = 0,
        kBool = 1,
        kNumber = 2,
        kString = 3,
        kArray = 4,
        kObject = 5
    };

    // Deeper documents are refused with an ordinary parse error instead of
    // exhausting the stack; the system's own documents nest five levels.
    static constexpr int kMaxDepth = 512;

    // Every field is always present; only the one named by `type` is meaningful.
    std::int32_t type = kNull;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> array;
    std::map<std::string, JsonValue> object;

    JsonValue() = default;
    JsonValue (std::nullptr_t) {}
    JsonValue (bool b) : type (kBool), boolean (b) {}
    JsonValue (double x) : type (kNumber), number (x) {}
    JsonValue (int x) : type (kNumber), number (static_cast<double> (x)) {}
    JsonValue (long long x) : type (kNumber), number (static_cast<double> (x)) {}
    JsonValue (const char* s) : type (kString), string (s != nullptr ? s : "") {}
    JsonValue (std::string s) : type (kString), string (std::move (s)) {}
    JsonValue (std::vector<JsonValue> a) : type (kArray), array (std::move (a)) {}
    JsonValue (std::map<std::string, JsonValue> o) : type (kObject), object (std::move (o)) {}

    bool asBool (bool fallback) const;
    double asNumber (double fallback) const;
    // Truncated toward zero, saturating at the ends of the 64-bit range;
    // NaN gives the fallback.
    long long asInt (long long fallback) const;

    // The string, or a shared empty string. The lvalue form may return the
    // caller's fallback itself; a temporary fallback comes back by value so no
    // reference to it can outlive the call.
    const std::string& asString() const;
    const std::string& asString (const std::string& fallback) const;
    std::string asString (std::string&& fallback) const;

    const std::vector<JsonValue>& asArray() const;
    const std::map<std::string, JsonValue>& asObject() const;
    // Mutating forms: turn the value into an empty array/object when it is not one.
    std::vector<JsonValue>& asArray();
    std::map<std::string, JsonValue>& asObject();

    // The member, or a shared null value when this is not an object holding key.
    const JsonValue& at (const std::string& key) const;
    bool has (const std::string& key) const;

    static JsonValue parse (const std::string& text);

    // Two spaces per level, LF line ends, no final line end.
    std::string dump() const;
    void dumpTo (std::string& out, int indent, int depth) const;

    // Text with JSON escapes, without the surrounding quotes.
    static std::string escape (const std::string& text);
};

// The last complete top-level bracketed value in text, or the trimmed text
// when there is none; guards against trailing noise and concatenated files.
std::string lastJsonValue (const std::string& text);
} // namespace zib::velka
