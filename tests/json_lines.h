/*
 * Parses single lines of text as flat JSON objects whose values are strings, integers, booleans or
 * null, and rejects anything else. FlatJsonReader walks the text with one index, i_, and Object
 * drives the private helpers in turn: Space skips whitespace, String and Value consume tokens and
 * advance i_, and End requires that only whitespace is left. A malformed token, a repeated key or
 * trailing text makes Object return nullopt. JsonLines runs each line of a larger text through a
 * fresh reader and records a gtest failure for each line that does not parse.
 */
#pragma once

// A strict reader of the flat JSON objects tintora-cli prints with --json
// (string, integer, true, false and null values), so tests check that every
// line is valid JSON and read it back, escapes decoded.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tintora::test {

struct JsonValue {
    enum Kind { String, Number, Bool, Null } kind = Null;
    std::string text;  // a string's, a number's digits, "true"/"false"
};

using JsonObject = std::map<std::string, JsonValue>;

class FlatJsonReader {
public:
    // The reader holds a reference to text rather than a copy, so text must outlive it; in
    // JsonLines the temporary reader lasts only for its one Object call.
    explicit FlatJsonReader(const std::string& text) : s_(text) {}

    std::optional<JsonObject> Object()
    {
        JsonObject out;
        Space();
        if (!Eat('{'))
            return std::nullopt;
        Space();
        // "{}" gives an empty object, and whitespace is still the only thing allowed after it.
        if (Eat('}'))
            return End() ? std::optional<JsonObject>(out) : std::nullopt;
        for (;;) {
            Space();
            std::string key;
            if (!String(key))
                return std::nullopt;
            Space();
            if (!Eat(':'))
                return std::nullopt;
            Space();
            JsonValue value;
            // A repeated key fails the whole object instead of overwriting the first value,
            // because the check comes before the insert below.
            if (!Value(value) || out.count(key))
                return std::nullopt;
            out[key] = value;
            Space();
            if (Eat(','))
                continue;
            if (Eat('}'))
                break;
            return std::nullopt;
        }
        // End rejects anything after the closing brace, so "{}x" or two objects on one line fail.
        return End() ? std::optional<JsonObject>(out) : std::nullopt;
    }

private:
    bool End()
    {
        Space();
        return i_ == s_.size();
    }
    void Space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool Eat(char c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Word(const char* w)
    {
        const std::string word(w);
        // With a count past the end, compare looks only at the remaining characters, so a cut-off
        // "tru" at the end of the text does not match.
        if (s_.compare(i_, word.size(), word) != 0)
            return false;
        i_ += word.size();
        return true;
    }
    bool Value(JsonValue& v)
    {
        if (i_ < s_.size() && s_[i_] == '"') {
            v.kind = JsonValue::String;
            return String(v.text);
        }
        if (Word("true") || Word("false")) {
            v.kind = JsonValue::Bool;
            // Whichever Word call matched has already moved i_ past its literal, so the last two
            // characters tell them apart: "true" ends in "ue" and "false" in "se".
            v.text = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u' ? "true" : "false";
            return true;
        }
        if (Word("null")) {
            v.kind = JsonValue::Null;
            return true;
        }
        // Numbers are integers only: an optional minus sign followed by digits, with no fraction
        // or exponent.
        const size_t start = i_;
        Eat('-');
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        // This fails when nothing was consumed or when there is only a lone "-". s_[start] is read
        // only when i_ > start, so it is in range.
        if (i_ == start || (s_[start] == '-' && i_ == start + 1))
            return false;
        v.kind = JsonValue::Number;
        v.text = s_.substr(start, i_ - start);
        return true;
    }
    static void PutUtf8(std::string& out, uint32_t cp)
    {
        // For example, U+00E9 is below 0x800, so it becomes two bytes: 0xC0|(0xE9>>6) = 0xC3 and
        // 0x80|(0xE9&0x3F) = 0xA9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Hex4(uint32_t& v)
    {
        // Four characters must remain; each digit shifts v left by four, so "00e9" gives 0xE9.
        if (i_ + 4 > s_.size())
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool String(std::string& out)
    {
        if (!Eat('"'))
            return false;
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;  // raw control characters are not JSON
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            // A backslash at the very end of the text fails.
            if (i_ >= s_.size())
                return false;
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    uint32_t low = 0;
                    if (!Eat('\\') || !Eat('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        // Running out of text before a closing quote fails.
        return false;
    }

    const std::string& s_;
    size_t i_ = 0;
};

// Every line of `text` as an object; a line that is not one fails the test.
inline std::vector<JsonObject> JsonLines(const std::string& text)
{
    std::vector<JsonObject> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::optional<JsonObject> object = FlatJsonReader(line).Object();
        // EXPECT_TRUE records the failure and carries on, so the result holds only the lines that
        // parsed and can be shorter than the input.
        EXPECT_TRUE(object.has_value()) << "not a JSON object: " << line;
        if (object)
            out.push_back(*object);
    }
    return out;
}

}  // namespace tintora::test
