/*
 * Reads JSON text in one forward pass, either building a JsonValue or only checking the grammar.
 * Both public functions make a Reader, whose methods share one position: each starts at the byte
 * it has to judge and leaves the position after what it accepted. Open arrays and objects are kept
 * as frames in a vector, and a finished value is handed to the frame on top until the stack is
 * empty. The first failure stores its reason and byte offset, and the callers then return without
 * reading on.
 */
#include "platform/JsonText.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform::JsonText {
namespace {

void appendCodePoint(std::string& out, std::uint32_t cp)
{
    // Surrogates take the same three-byte form as other BMP code points.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // The lead byte takes the top bits and each following byte six more: U+00E9 becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at `p` (no surrogates, no
// overlong forms, at most U+10FFFF), or 0.
std::size_t utf8Length(const unsigned char* p, std::size_t left)
{
    // The caller must have at least one byte left and handle ASCII itself, since a byte below 0x80
    // falls through to 0 here. So do stray continuation bytes, C0 and C1, which could only begin
    // overlong forms, and F5 upwards, which would pass U+10FFFF.
    const unsigned c = p[0];
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;
        if (c == 0xED && p[1] >= 0xA0) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // The same bounds for four bytes: F0 below 90 is overlong, F4 from 90 up lies past
        // U+10FFFF.
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Good for one document, because the position is never reset; the text is only viewed and must
// outlive the reader. Without `build`, containers and strings yield empty placeholders, and only
// success and `error` count.
class Reader {
public:
    Reader(std::string_view text, bool build) : text_(text), build_(build) {}

    std::string error;

    // One whole document; the value when building.
    std::optional<JsonValue> document(std::size_t maxDepth, bool containerOnly)
    {
        skipSpace();
        if (containerOnly && (atEnd() || (peek() != '{' && peek() != '['))) return fail("not an object or array");
        auto value = anyValue(maxDepth);
        if (!value) return std::nullopt;
        skipSpace();
        if (!atEnd()) return fail("trailing data");
        return value;
    }

private:
    // An open container. `object` tells which of the two lists is filled; `key` holds a member
    // name whose value is still to come.
    struct Frame {
        bool object;
        JsonValue::Array array;
        JsonValue::Object members;
        std::string key;
    };

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    // Keeps the first reason only. The nullopt result suits methods that return an optional; those
    // returning bool write `fail(...), false`.
    std::nullopt_t fail(const char* why)
    {
        if (error.empty()) error = std::string(why) + " at byte " + std::to_string(pos_);
        return std::nullopt;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }
    // Skips white space even when `c` does not follow, so the position may move on a false result.
    bool take(char c)
    {
        skipSpace();
        if (atEnd() || peek() != c) return false;
        ++pos_;
        return true;
    }

    // Values are built bottom-up on an explicit stack, so depth costs heap only.
    std::optional<JsonValue> anyValue(std::size_t maxDepth)
    {
        // For `[1,[]]` the outer frame is pushed and 1 stored in it; the comma leads back here,
        // the inner array opens and closes at once and is stored too, and the last bracket closes
        // the outer frame, which leaves the stack empty and ends the loop.
        std::vector<Frame> stack;
        for (;;) {
            skipSpace();
            if (atEnd()) return fail("unexpected end");
            JsonValue value;
            const char c = peek();
            if (c == '[' || c == '{') {
                ++pos_;
                // Tested before the push, so a `maxDepth` of 1 accepts `[1]` and refuses `[[1]]`,
                // and 0 leaves only scalars.
                if (stack.size() >= maxDepth) return fail("nesting too deep");
                stack.push_back(Frame{c == '{', {}, {}, {}});
                if (c == '{') {
                    if (take('}')) {
                        value = close(stack);
                    } else if (!memberKey(stack.back())) {
                        return std::nullopt;
                    } else {
                        // The container is not empty and so not yet a value: go round again for
                        // its first element.
                        continue;
                    }
                } else if (take(']')) {
                    value = close(stack);
                } else {
                    continue;
                }
            } else if (!scalar(value)) {
                return std::nullopt;
            }
            // Hand the finished value to its container, closing every container it completes.
            for (;;) {
                // The top-level value is complete. Whatever follows it is left for `document` to
                // judge.
                if (stack.empty()) return value;
                Frame& top = stack.back();
                if (build_) {
                    if (top.object) top.members.emplace_back(std::move(top.key), std::move(value));
                    else top.array.push_back(std::move(value));
                }
                if (take(',')) {
                    // A comma must be followed by another entry: `{"a":1,}` fails here for want of
                    // a name, and `[1,]` fails on the next round, when the bracket is read as a
                    // number.
                    if (top.object && !memberKey(top)) return std::nullopt;
                    break;
                }
                // The bracket must match the innermost frame, so `[1}` is refused. `close` then
                // pops that frame, after which `top` must not be used.
                if (!take(top.object ? '}' : ']')) return fail("expected , or a closing bracket");
                value = close(stack);
            }
        }
    }

    JsonValue close(std::vector<Frame>& stack)
    {
        // Moved out before the pop, which destroys the element.
        Frame top = std::move(stack.back());
        stack.pop_back();
        if (!build_) return JsonValue();
        if (top.object) return JsonValue(std::move(top.members));
        return JsonValue(std::move(top.array));
    }

    bool memberKey(Frame& frame)
    {
        skipSpace();
        if (atEnd() || peek() != '"') return fail("expected a member name"), false;
        // After the first member the old name has been moved from, so its content is unspecified
        // until cleared.
        frame.key.clear();
        if (!string(build_ ? &frame.key : nullptr)) return false;
        if (!take(':')) return fail("expected :"), false;
        return true;
    }

    bool literal(std::string_view word)
    {
        // substr stops at the end of the text, so a cut-off "tru" simply compares unequal.
        if (text_.substr(pos_, word.size()) != word) return fail("unexpected character"), false;
        pos_ += word.size();
        return true;
    }

    bool scalar(JsonValue& value)
    {
        const char c = peek();
        if (c == '"') {
            std::string s;
            if (!string(build_ ? &s : nullptr)) return false;
            value = JsonValue(std::move(s));
            return true;
        }
        if (c == 't') return literal("true") && (value = JsonValue(true), true);
        if (c == 'f') return literal("false") && (value = JsonValue(false), true);
        if (c == 'n') return literal("null") && (value = JsonValue(), true);
        // Anything else is tried as a number, which also reports bytes that can start no value.
        return number(value);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number(JsonValue& value)
    {
        const std::size_t start = pos_;
        if (!atEnd() && peek() == '-') ++pos_;
        if (atEnd() || !isDigit(peek())) return fail("unexpected character"), false;
        // A leading zero stands alone: from "012" only the 0 is taken, and the caller then fails
        // on the "12".
        if (peek() == '0') ++pos_;
        else while (!atEnd() && isDigit(peek())) ++pos_;
        const std::size_t intEnd = pos_;
        bool integral = true;
        if (!atEnd() && peek() == '.') {
            integral = false;
            ++pos_;
            if (atEnd() || !isDigit(peek())) return fail("bad number"), false;
            while (!atEnd() && isDigit(peek())) ++pos_;
        }
        std::int64_t exponent = 0;
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++pos_;
            bool negative = false;
            if (!atEnd() && (peek() == '+' || peek() == '-')) negative = peek() == '-', ++pos_;
            if (atEnd() || !isDigit(peek())) return fail("bad number"), false;
            while (!atEnd() && isDigit(peek())) {
                // Stops growing at six digits, so a long exponent cannot overflow; the remaining
                // digits are still consumed.
                if (exponent < 100000) exponent = exponent * 10 + (peek() - '0');
                ++pos_;
            }
            if (negative) exponent = -exponent;
        }
        if (!build_) return true;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // Whole numbers that fit 64 bits stay integers. 9223372036854775808 is one too large and
        // falls through to double, while "1.0" and "1e3" go there directly.
        if (integral) {
            std::int64_t i = 0;
            if (std::from_chars(first, last, i).ec == std::errc()) return value = JsonValue(i), true;
        }
        double d = 0;
        const auto [end, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            // Beyond the double range: infinite when large, zero when small, as JSON.parse reads it.
            const bool negative = *first == '-';
            std::size_t digitsStart = start + (negative ? 1 : 0);
            // from_chars reports overflow and underflow alike, so the decimal point's place
            // decides. 1e400 has one whole digit and gives 401, hence infinity; 0.01e-400 has one
            // zero after the point and gives -401, hence zero.
            std::int64_t magnitude = exponent;
            if (text_[digitsStart] != '0') {
                magnitude += static_cast<std::int64_t>(intEnd - digitsStart);
            } else {
                std::size_t i = intEnd + 1; // after the point
                while (i < pos_ && text_[i] == '0') ++i, --magnitude;
            }
            d = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            // The sign survives even at zero: -1e-400 becomes -0.0.
            if (negative) d = -d;
        } else if (ec != std::errc() || end != last) {
            return fail("bad number"), false;
        }
        value = JsonValue(d);
        return true;
    }

    bool hex4(std::uint32_t& out)
    {
        // The position never passes the end of the text, so this subtraction cannot wrap.
        if (text_.size() - pos_ < 4) return fail("bad escape"), false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail("bad escape"), false;
        }
        return true;
    }

    // Must be called at the opening quote. With a null `out` the text is checked but not stored.
    bool string(std::string* out)
    {
        ++pos_; // the opening quote
        for (;;) {
            if (atEnd()) return fail("unterminated string"), false;
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return fail("control character in string"), false;
            if (c == '\\') {
                ++pos_;
                if (atEnd()) return fail("bad escape"), false;
                const char e = text_[pos_++];
                char plain = 0;
                switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    // A high surrogate joins the low one escaped right after it: D83D and DE00
                    // give 0x10000 + 0xF400 + 0x200 = U+1F600.
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        const std::size_t mark = pos_;
                        pos_ += 2;
                        std::uint32_t low = 0;
                        if (!hex4(low)) return false;
                        if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else pos_ = mark; // a lone high surrogate; the next escape stands alone
                    }
                    if (out) appendCodePoint(*out, cp);
                    // Continues the outer loop, past the push of `plain`, which is only set for
                    // the one-letter escapes.
                    continue;
                }
                default: return fail("bad escape"), false;
                }
                if (out) out->push_back(plain);
                continue;
            }
            if (c < 0x80) {
                // The plain run up to the next quote, escape, control or non-ASCII byte, at once.
                std::size_t end = pos_ + 1;
                while (end < text_.size()) {
                    const auto d = static_cast<unsigned char>(text_[end]);
                    if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
                    ++end;
                }
                if (out) out->append(text_.data() + pos_, end - pos_);
                pos_ = end;
                continue;
            }
            const std::size_t n =
                utf8Length(reinterpret_cast<const unsigned char*>(text_.data()) + pos_, text_.size() - pos_);
            if (n == 0) return fail("invalid UTF-8"), false;
            if (out) out->append(text_.substr(pos_, n));
            pos_ += n;
        }
    }

    std::string_view text_;
    bool build_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<JsonValue> parse(std::string_view text, std::string* error, std::size_t maxDepth)
{
    Reader reader(text, true);
    auto value = reader.document(maxDepth, false);
    // `error` is written only on failure; on success it keeps what the caller had in it.
    if (!value && error) *error = reader.error;
    return value;
}

bool isValid(std::string_view text, bool containerOnly)
{
    Reader reader(text, false);
    // No depth bound is needed, since without building no nested value comes into being.
    return reader.document(std::numeric_limits<std::size_t>::max(), containerOnly).has_value();
}

} // namespace platform::JsonText
