/*
 * Builds JSON replies as plain strings. JsonText does the escaping, and JsonObject sends its keys
 * and text values through it, while JsonArray and Raw insert their input unchanged. That input
 * must therefore already be valid JSON, such as the result of another function here.
 */
#include "winprobe/Json.h"

#include <cstdio>
#include <cstring>

std::string JsonText(const std::wstring& text) {
    // Everything outside printable ASCII as \u escapes keeps the reply pure ASCII.
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c) & 0xffffu);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += items[i];
    }
    return out + "]";
}

std::string JsonRect(const RECT& rect) {
    return JsonArray({std::to_string(rect.left), std::to_string(rect.top),
                      std::to_string(rect.right), std::to_string(rect.bottom)});
}

void JsonObject::Key(const char* key) {
    // An empty body means this is the first member, so no comma goes in front.
    if (!body_.empty())
        body_ += ',';
    body_ += JsonText(std::wstring(key, key + strlen(key))) + ':';
}

JsonObject& JsonObject::Text(const char* key, const std::wstring& value) {
    Key(key);
    body_ += JsonText(value);
    return *this;
}

JsonObject& JsonObject::Number(const char* key, long long value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Flag(const char* key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Raw(const char* key, const std::string& json) {
    Key(key);
    body_ += json;
    return *this;
}
