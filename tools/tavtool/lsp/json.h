// JSON for the language server's messages: a plain value record, a reader
// that never trusts its input (depth, numbers, escapes, UTF-8 checked) and a
// writer whose output is always valid JSON in valid UTF-8. Pure; depends on
// the C++ library only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum JsonType : uint8_t {
    JSON_NULL = 0,
    JSON_BOOL,
    JSON_NUMBER,
    JSON_STRING,
    JSON_ARRAY,
    JSON_OBJECT,
};

// How deep arrays and objects may nest in what is read: messages of the
// protocol nest a few levels, a deeper input is refused rather than read.
constexpr uint32_t JSON_MAX_DEPTH = 64;

// An object keeps its members in order: keys[i] names items[i]. An array
// keeps its elements in items.
struct Json {
    JsonType type = JSON_NULL;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<std::string> keys;
    std::vector<Json> items;
};

// The value `text` holds (whitespace around it allowed, nothing else);
// false with a message saying where it goes wrong.
bool json_parse(std::string_view text, Json* out, std::string* error);
// Compact JSON; invalid UTF-8 in strings is written as U+FFFD, numbers
// that are not finite as null.
std::string json_write(const Json& value);

Json json_null();
Json json_bool(bool value);
Json json_number(double value);
Json json_string(std::string value);
Json json_array();
Json json_object();
// Sets a member (replacing one of the same key) and returns it.
Json& json_set(Json* object, std::string_view key, Json value);
// Appends an element and returns it.
Json& json_push(Json* array, Json value);

// A member, or null when `value` is no object or has none of that key.
const Json* json_get(const Json* value, std::string_view key);
// The member's value when it has the type, else `otherwise`.
std::string json_get_string(const Json* value, std::string_view key, std::string otherwise = {});
int64_t json_get_int(const Json* value, std::string_view key, int64_t otherwise = 0);
bool json_get_bool(const Json* value, std::string_view key, bool otherwise = false);
