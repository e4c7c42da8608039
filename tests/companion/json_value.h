// A small JSON reader for the test vectors: values, arrays and objects, strings as UTF-8.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace json {

// Parses JSON text into a tree of values and offers a tolerant comparison and a printable form of
// that tree. The kind field says which of the other fields carries the value; the rest keep their
// defaults. readFile hands a whole file to a Reader, which descends recursively with one shared
// position, and errors leave as exceptions instead of partial trees.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::map<std::string, Value> object;

    static Value null() { return {}; }
    static Value of(bool b) {
        Value v;
        v.kind = Kind::Bool;
        v.boolean = b;
        return v;
    }
    static Value of(double n) {
        Value v;
        v.kind = Kind::Number;
        v.number = n;
        return v;
    }
    static Value of(std::string s) {
        Value v;
        v.kind = Kind::String;
        v.string = std::move(s);
        return v;
    }
    // Needed for literals: without this overload a const char* would pick of(bool), because
    // pointer to bool is a built-in conversion and is preferred over building a std::string.
    static Value of(const char* s) { return of(std::string(s)); }
    static Value list(std::vector<Value> items = {}) {
        Value v;
        v.kind = Kind::Array;
        v.array = std::move(items);
        return v;
    }
    bool isNull() const { return kind == Kind::Null; }
    // Null means the name is absent. A member written as null in the text gives a pointer to a
    // Null value instead, and a value that is not an object has no members to find.
    const Value* member(const std::string& name) const {
        auto it = object.find(name);
        return it == object.end() ? nullptr : &it->second;
    }
};

// Picks the shortest form for the code point: the lead byte marks the length and each following
// byte carries six bits. U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
inline void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Recursive-descent parser over its own copy of the text. Each parsing method starts at pos_ and
// leaves it just behind what it took; the position is not reset, so one Reader serves one
// document.
class Reader {
  public:
    explicit Reader(std::string text) : text_(std::move(text)) {}

    Value document() {
        Value v = value();
        skipSpace();
        // Only white space may follow the top-level value; a second value is an error.
        if (pos_ != text_.size()) fail("trailing text");
        return v;
    }

  private:
    // Reports the byte position reached, which can lie just past the offending character.
    [[noreturn]] void fail(const char* what) {
        throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(pos_));
    }
    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    // On a mismatch the position stays put, so the caller can try the next word. Only the prefix
    // is compared; whatever follows the word is left for the caller to judge.
    bool consume(const char* word) {
        std::string w(word);
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }
    // The NUL at the end of the text matches no expected punctuation, so a truncated array or
    // object ends in fail() instead of a read past the end.
    char peek() { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // Chooses the form by the first character after white space. Containers call back into this
    // method, so nesting depth in the text becomes call depth.
    Value value() {
        skipSpace();
        char c = peek();
        if (c == '[') {
            ++pos_;
            Value v = Value::list();
            skipSpace();
            // The empty array is handled apart because the loop below requires a value before each
            // comma or bracket.
            if (peek() == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                v.array.push_back(value());
                skipSpace();
                if (peek() == ',') {
                    ++pos_;
                } else if (peek() == ']') {
                    ++pos_;
                    return v;
                } else {
                    fail("expected , or ]");
                }
            }
        }
        if (c == '{') {
            ++pos_;
            Value v;
            v.kind = Value::Kind::Object;
            skipSpace();
            if (peek() == '}') {
                ++pos_;
                return v;
            }
            for (;;) {
                skipSpace();
                // A name is required after each comma, so a trailing comma before the closing
                // brace fails here.
                std::string name = string();
                skipSpace();
                if (peek() != ':') fail("expected :");
                ++pos_;
                // With a repeated name the last value wins.
                v.object[name] = value();
                skipSpace();
                if (peek() == ',') {
                    ++pos_;
                } else if (peek() == '}') {
                    ++pos_;
                    return v;
                } else {
                    fail("expected , or }");
                }
            }
        }
        if (c == '"') return Value::of(string());
        if (consume("null")) return Value::null();
        if (consume("true")) return Value::of(true);
        if (consume("false")) return Value::of(false);
        std::size_t used = 0;
        // Copies at most 64 characters, so the cost does not grow with the remaining text. For
        // "12]" used becomes 2 and the position ends on the bracket.
        double n = std::stod(text_.substr(pos_, 64), &used);
        if (used == 0) fail("bad value");
        pos_ += used;
        return Value::of(n);
    }

    std::uint32_t hex4() {
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        std::uint32_t v = static_cast<std::uint32_t>(std::stoul(text_.substr(pos_, 4), nullptr, 16));
        pos_ += 4;
        return v;
    }

    // Expects the position on the opening quote and leaves it behind the closing one. Unescaped
    // bytes are copied as they are, so UTF-8 in the text passes through unchanged.
    std::string string() {
        if (peek() != '"') fail("expected string");
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            char e = text_[pos_++];
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    // Characters above U+FFFF are written as two escapes, each half giving ten
                    // bits: D83D and DE00 combine as 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    if (cp >= 0xD800 && cp < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
                        pos_ += 2;
                        std::uint32_t low = hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, cp);
                    break;
                }
                // A quote, backslash or slash stands for itself, and so does any letter without a
                // case above.
                default:
                    out.push_back(e);
            }
        }
    }

    std::string text_;
    std::size_t pos_ = 0;
};

inline Value readFile(const std::string& path) {
    // Binary mode keeps line endings as stored, so positions in error messages are offsets in the
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return Reader(buffer.str()).document();
}

// Numbers compare with a small relative tolerance: the vectors round decimal values.
inline bool equal(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Bool:
            return a.boolean == b.boolean;
        case Value::Kind::Number:
            // b sets the scale, with a floor of 1: for b = 1000 the margin is 1e-6, for b = 0.001
            // it stays 1e-9.
            return std::fabs(a.number - b.number) <= 1e-9 * std::max(1.0, std::fabs(b.number));
        case Value::Kind::String:
            return a.string == b.string;
        case Value::Kind::Array:
            if (a.array.size() != b.array.size()) return false;
            for (std::size_t i = 0; i < a.array.size(); ++i) {
                if (!equal(a.array[i], b.array[i])) return false;
            }
            return true;
        case Value::Kind::Object:
            // Maps iterate in name order, so members pair up whatever their order in the text. The
            // sizes must be compared first, because std::equal takes b's length on faith.
            return a.object.size() == b.object.size() &&
                   std::equal(a.object.begin(), a.object.end(), b.object.begin(),
                              [](const auto& x, const auto& y) {
                                  return x.first == y.first && equal(x.second, y.second);
                              });
    }
    return false;
}

inline std::string dump(const Value& v) {
    std::ostringstream out;
    switch (v.kind) {
        case Value::Kind::Null:
            out << "null";
            break;
        case Value::Kind::Bool:
            out << (v.boolean ? "true" : "false");
            break;
        case Value::Kind::Number:
            // Uses the stream's default of six significant digits, so values that equal() tells
            // apart can print the same.
            out << v.number;
            break;
        case Value::Kind::String:
            out << '"' << v.string << '"';
            break;
        case Value::Kind::Array:
            out << '[';
            for (std::size_t i = 0; i < v.array.size(); ++i) out << (i ? ", " : "") << dump(v.array[i]);
            out << ']';
            break;
        case Value::Kind::Object:
            out << '{';
            for (const auto& [name, member] : v.object) out << '"' << name << "\": " << dump(member) << ' ';
            out << '}';
            break;
    }
    return out.str();
}

}  // namespace json
