// One-line JSON replies: the probe's whole output format.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

std::string JsonText(const std::wstring& text);
std::string JsonArray(const std::vector<std::string>& items);
std::string JsonRect(const RECT& rect);

// Collects members in the order of the calls, each of which returns the object for chaining. A
// repeated key is written twice.
class JsonObject {
public:
    JsonObject& Text(const char* key, const std::wstring& value);
    JsonObject& Number(const char* key, long long value);
    JsonObject& Flag(const char* key, bool value);
    // The value is inserted as it stands, without quotes or escapes, to nest arrays and objects.
    JsonObject& Raw(const char* key, const std::string& json);
    std::string Str() const { return "{" + body_ + "}"; }

private:
    void Key(const char* key);
    std::string body_;
};
