// What the page's JSON.parse reads is read: lone surrogate escapes, numbers
// beyond the double range, deep nesting; what it refuses stays refused.
#include <gtest/gtest.h>
#include <limits>

#include "main/common/Json.h"
#include "platform/JsonText.h"

namespace {

// Builds arrays inside arrays: nested(2, "1") is "[[1]]". With no inner text the innermost array
// is empty, which is still valid JSON.
std::string nested(std::size_t depth, std::string_view inner = "")
{
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonText, ReadsWhatThePageParserReads)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        JsonValue value;
    } cases[] = {
        {R"(["\ud83d"])", JsonValue::Array{"\xED\xA0\xBD"}},
        {R"(["x\udc00y"])", JsonValue::Array{"x\xED\xB0\x80y"}},
        {R"(["\ud83d\ud83d"])", JsonValue::Array{"\xED\xA0\xBD\xED\xA0\xBD"}},
        {R"(["\ud83d\ude00"])", JsonValue::Array{"\xF0\x9F\x98\x80"}},
        {R"({"a":1e400,"b":-1e400,"c":1e-400})", JsonValue::Object{{"a", inf}, {"b", -inf}, {"c", 0.0}}},
        {R"([0.001e312, 123456789012345678901234567890])", JsonValue::Array{inf, 1.2345678901234568e29}},
        {R"([-3, 1.5, true, null, "\n\/"])", JsonValue::Array{-3, 1.5, true, JsonValue(), "\n/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(Json::isContainerDocument(c.text));
        const auto value = Json::parse(c.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, c.value);
    }
}

TEST(JsonText, LoneSurrogateIsWrittenAsItsEscapeAgain)
{
    // The three-byte form held in memory is not valid UTF-8, so writing has to turn it back into
    // an escape.
    EXPECT_EQ(Json::write(*Json::parse(R"({"s":"a\ud83db","t":"\udfff"})")), R"({"s":"a\ud83db","t":"\udfff"})");
    // Only the lone half is replaced; the four bytes of the complete character after it pass
    // through untouched.
    EXPECT_EQ(Json::escapeLoneSurrogates("{\"s\":\"a\xED\xA0\xBD\xF0\x9F\x98\x80\"}"), "{\"s\":\"a\\ud83d\xF0\x9F\x98\x80\"}");
}

TEST(JsonText, RefusesWhatThePageParserRefuses)
{
    // Raw ED A0 BD is refused here although the escape for the same code is accepted above. C0 80
    // is an overlong form of the zero byte, which UTF-8 forbids.
    for (const char* text : {"[1,]", "{\"a\"}", "[01]", "[1.]", "[.5]", "[1e]", "[-]", "{\"a\":1}x", "[\"\x01\"]",
                             "[\"\xff\"]", "[\"\xED\xA0\xBD\"]", "[\"\xC0\x80\"]", "[\"\\u12\"]", "[\"\\x\"]", "[tru]",
                             "[1 2]", "{\"a\" 1}", "{1:2}", "[\"open]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Json::isContainerDocument(text));
        EXPECT_FALSE(Json::parse(text));
    }
}

TEST(JsonText, DeepNestingCostsNoStack)
{
    // Ten thousand levels are read whole; ten times that is validated without a crash.
    EXPECT_TRUE(Json::isContainerDocument(nested(10000, "1")));
    const auto deep = Json::parse(nested(10000, "\"\\ud800\""));
    ASSERT_TRUE(deep);
    EXPECT_TRUE(Json::isContainerDocument(nested(100000)));
    // Opening brackets alone must end in a plain refusal, at a depth where a recursive check could
    // run out of stack.
    EXPECT_FALSE(Json::isContainerDocument(std::string(100000, '[')));
    std::string error;
    // Validation accepts this same text, but building its values stops with an error just past ten
    // thousand levels.
    EXPECT_FALSE(platform::JsonText::parse(nested(100000), &error));
    EXPECT_EQ(error, "nesting too deep at byte 10001");
}

} // namespace
