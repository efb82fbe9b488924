// Reading what the page posts costs work in proportion to what is read, never
// more: deep chains stop at the depth limit, shared members at the value limit.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "main/bridge/PageValues.h"
#include "tests/double/FakePageValue.h"

namespace {

using Node = fake::PageData::Node;

TEST(PageValues, DeepChainStopsAtTheDepthLimit)
{
    fake::PageData d;
    fake::FakePageValue value(d.nested(200000, d.from(0)));
    const auto written = PageValues::json(value, 1 << 30);
    EXPECT_FALSE(written.text);
    EXPECT_EQ(written.reason, "the value is nested deeper than 10000 levels");
    EXPECT_LE(*value.reads, PageValues::maxDepth + 1);
}

TEST(PageValues, SharedMembersCountEachTimeTheyAreWrittenButAreReadOnce)
{
    // Forty levels of [x, x]: 2^40 numbers as text, from 41 arrays.
    fake::PageData d;
    Node* x = d.from(0);
    for (int i = 0; i < 40; ++i) x = d.put(d.put(d.array(), x), x);
    fake::FakePageValue value(x);
    const auto written = PageValues::json(value, 1 << 20);
    EXPECT_FALSE(written.text);
    EXPECT_EQ(written.reason, "the value is larger than 1048576 bytes as JSON");
    EXPECT_LE(*value.reads, 80u);
    EXPECT_EQ(PageValues::describe(value), "[object Array]");
}

TEST(PageValues, TextBoundIsMetExactlyAtTheLimit)
{
    // ["abc",[1,true],{"k":null}] is 27 bytes; the bound counts what JSON.stringify writes.
    fake::PageData d;
    Node* value = d.from(JsonValue::Array{"abc", JsonValue::Array{1, true}, JsonValue::Object{{"k", JsonValue()}}});
    EXPECT_EQ(PageValues::json(fake::FakePageValue(value), 27).text, R"(["abc",[1,true],{"k":null}])");
    EXPECT_FALSE(PageValues::json(fake::FakePageValue(value), 26).text);
    // A shared object is written, and counted, each time.
    Node* shared = d.from(JsonValue::Object{{"k", "vvvv"}});
    Node* twice = d.put(d.put(d.array(), shared), shared);
    EXPECT_EQ(PageValues::json(fake::FakePageValue(twice), 27).text, R"([{"k":"vvvv"},{"k":"vvvv"}])");
    EXPECT_FALSE(PageValues::json(fake::FakePageValue(twice), 26).text);
}

// JSON.stringify's rules for what has no JSON text: undefined, functions and
// symbols are left out of objects and null in arrays; a BigInt anywhere refuses
// the whole text, and so does a kind the walk does not know.
TEST(PageValues, KindsWithoutJsonTextAreLeftOutOrRefuseTheWhole)
{
    using Kind = fake::PageData::Kind;
    fake::PageData d;
    auto object = [&](std::initializer_list<std::pair<const char*, Node*>> members) {
        Node* o = d.object();
        for (const auto& [key, value] : members) d.put(o, value, key);
        return o;
    };
    auto array = [&](std::initializer_list<Node*> elements) {
        Node* a = d.array();
        for (Node* e : elements) d.put(a, e);
        return a;
    };
    const std::string bigint = "JSON.stringify cannot serialize BigInt.";
    const struct {
        Node* value;
        std::optional<std::string> text;
        std::string reason;
    } cases[] = {
        {object({{"f", d.leaf(Kind::function, "function () {}")}, {"s", d.leaf(Kind::symbol, "Symbol(s)")},
                 {"u", d.undefined()}, {"n", d.from(1)}}),
         R"({"n":1})", ""},
        {array({d.leaf(Kind::function, "function () {}"), d.leaf(Kind::symbol, "Symbol(s)"), d.undefined()}),
         "[null,null,null]", ""},
        {object({{"a", d.leaf(Kind::bigint, "1")}}), std::nullopt, bigint},
        {array({d.from(1), d.leaf(Kind::bigint, "2")}), std::nullopt, bigint},
        {object({{"list", array({d.from(1), object({{"b", array({d.leaf(Kind::bigint, "2")})}})})}}), std::nullopt, bigint},
        {object({{"a", d.from(1)}, {"b", d.leaf(Kind::other, "?")}}), std::nullopt,
         "the value holds a kind of value that has no JSON form"},
        {array({d.leaf(Kind::other, "?")}), std::nullopt, "the value holds a kind of value that has no JSON form"},
    };
    for (const auto& c : cases) {
        const auto written = PageValues::json(fake::FakePageValue(c.value), 1 << 20);
        EXPECT_EQ(written.text, c.text) << c.reason;
        if (!c.text) {
            EXPECT_EQ(written.reason, c.reason);
        }
    }
}

TEST(PageValues, DescribesEachKind)
{
    fake::PageData d;
    const struct {
        Node* value;
        std::string text;
    } cases[] = {
        {d.from("a\nb"), "a\nb"},
        {d.undefined(), ""},
        {d.from(JsonValue()), "null"},
        {d.from(true), "true"},
        {d.from(7), "7"},
        {d.from(0.5), "0.5"},
        {d.from(JsonValue::Array{1, "x", JsonValue()}), R"([1,"x",null])"},
        {d.put(d.put(d.object(), d.undefined(), "u"), d.from(2), "n"), R"({"n":2})"},
        // As the page's String() writes them.
        {d.leaf(fake::PageData::Kind::bigint, "10"), "10"},
        {d.leaf(fake::PageData::Kind::symbol, "Symbol(q)"), "Symbol(q)"},
        {d.leaf(fake::PageData::Kind::function, "function f() {}"), "function f() {}"},
        {d.put(d.object(), d.leaf(fake::PageData::Kind::bigint, "1"), "a"), "[object Object]"},
    };
    for (const auto& c : cases) EXPECT_EQ(PageValues::describe(fake::FakePageValue(c.value)), c.text);
}

} // namespace
