/*
 * Checks Json on literal texts: what parse accepts, what isContainerDocument takes as an object or
 * array, and what write and describe produce. Failure shows as an empty result, so tests assert a
 * result before dereferencing it. Written text is also fed back through parse to show that the two
 * agree.
 */
#include <gtest/gtest.h>
#include <limits>

#include "main/common/Json.h"

TEST(Json, ParsesNumbersBeyondSixtyFourBits)
{
    // JSON.stringify writes such numbers in full; they are valid JSON.
    const auto value = Json::parse("{\"big\":99999999999999990000,\"n\":-3,\"f\":1.5}");
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->find("big"));
    // This value is near 1e20, above the 64-bit limit of about 1.8e19, so it is read as a double;
    // the comparison allows for rounding.
    EXPECT_DOUBLE_EQ(value->find("big")->asDouble(), 99999999999999990000.0);
    EXPECT_EQ(value->find("n")->asInteger(), -3);
    EXPECT_TRUE(Json::isContainerDocument("[99999999999999990000]"));
}

TEST(Json, RefusesInvalidDocuments)
{
    // One broken rule each: empty text, an unclosed object, an unquoted key, a trailing comma,
    // text after the end, and a byte that UTF-8 never contains.
    for (const char* text : {"", "{", "{level:3", "[1,]", "{\"a\":1} x", "\"\xff\""})
        EXPECT_FALSE(Json::parse(text)) << text;
    // The first four are valid JSON but scalars, so only the container rule refuses them.
    for (const char* text : {"42", "\"s\"", "null", "true", " {} x", "{level:3"})
        EXPECT_FALSE(Json::isContainerDocument(text)) << text;
    for (const char* text : {"{}", " [ ] ", "{\"a\":[1,{\"b\":null}]}"}) EXPECT_TRUE(Json::isContainerDocument(text));
}

TEST(Json, DeepNestingIsRefusedNotACrash)
{
    // A large integer sends the document to the second parser; nesting must not overflow the stack there.
    const std::string deep = "[123456789012345678901234567890," + std::string(200000, '[') +
                             std::string(200000, ']') + "]";
    EXPECT_FALSE(Json::parse(deep));
    const std::string shallow = "[123456789012345678901234567890," + std::string(100, '[') +
                                std::string(100, ']') + "]";
    // Same leading integer with 101 levels instead of 200001, so the refusal above comes from the
    // depth and not from the number.
    EXPECT_TRUE(Json::parse(shallow));
}

TEST(Json, WritesCompactlyWithEscapes)
{
    const JsonValue value(JsonValue::Object{
        {"s", "a/b\"\\\n\x01é"}, {"list", JsonValue::Array{1, 2.5, true, JsonValue()}}, {"o", JsonValue::Object{}}});
    // The slash is escaped too, é passes through unescaped, and members keep the order they were
    // given in.
    EXPECT_EQ(Json::write(value), "{\"s\":\"a\\/b\\\"\\\\\\n\\u0001é\",\"list\":[1,2.5,true,null],\"o\":{}}");
    // Infinity has no JSON form; write gives no text at all, where JSON.stringify would put null.
    EXPECT_FALSE(Json::write(JsonValue(JsonValue::Array{std::numeric_limits<double>::infinity()})));
    EXPECT_EQ(Json::parse(*Json::write(value)), value);
    // As JSON.stringify: negative zero is 0, so text written reads back and writes the same.
    EXPECT_EQ(Json::write(JsonValue(JsonValue::Array{-0.0, 0.0})), "[0,0]");
    EXPECT_EQ(Json::write(*Json::parse(*Json::write(*Json::parse("[-0e3]")))), "[0]");
}

TEST(Json, DescribesValuesAsText)
{
    EXPECT_EQ(Json::describe("text"), "text");
    EXPECT_EQ(Json::describe(7), "7");
    EXPECT_EQ(Json::describe(1.5), "1.5");
    // A double with a whole value is described without a fraction, like an integer.
    EXPECT_EQ(Json::describe(2.0), "2");
    EXPECT_EQ(Json::describe(JsonValue()), "null");
    EXPECT_EQ(Json::describe(false), "false");
}

TEST(Json, RepeatedMemberReadsAsItsLastValue)
{
    const auto value = Json::parse("{\"cmd\":\"save\",\"cmd\":\"quit\"}");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->find("cmd")->asString(), "quit");
    EXPECT_EQ(value->find("none"), nullptr);
}
