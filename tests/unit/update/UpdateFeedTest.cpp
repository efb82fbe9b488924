/*
 * Checks what UpdateFeed::fromJson makes of a parsed JSON document, member by member. A table
 * pairs each JSON text with the exact feed expected, or with nullopt where the document is
 * refused, and small builders supply feeds that differ from the defaults in one field. Two further
 * tests cover versions that aren't text or numbers, and numbers that JSON text can't express,
 * which are built as JsonValue directly.
 */
#include "main/update/UpdateFeed.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "main/common/Json.h"
#include "main/update/Versions.h"

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// UpdateFeed. Inside the unnamed namespace below it wouldn't be found, and a failed comparison
// would print raw bytes.
void PrintTo(const UpdateFeed& f, std::ostream* os)
{
    *os << "{version=" << Json::quote(f.version) << " url=" << Json::quote(f.url)
        << " sha256=" << Json::quote(f.sha256) << " size=" << f.size << " notes=[";
    for (const auto& note : f.notes) *os << Json::quote(note) << ",";
    *os << "] major=" << (f.major ? std::to_string(*f.major) : "absent") << "}";
}

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Leaves every other field at its default, so comparing with it also proves that a member of the
// wrong type left its field alone.
UpdateFeed versioned(std::string version)
{
    UpdateFeed feed;
    feed.version = std::move(version);
    return feed;
}
// The version is set because a document without one is refused; the table's size rows all carry
// "1".
UpdateFeed sized(std::int64_t size)
{
    auto feed = versioned("1");
    feed.size = size;
    return feed;
}
UpdateFeed noted(std::vector<std::string> notes)
{
    auto feed = versioned("1");
    feed.notes = std::move(notes);
    return feed;
}
UpdateFeed majored(std::int64_t major)
{
    auto feed = versioned("1");
    feed.major = major;
    return feed;
}

// The expectation separates text that isn't JSON from a document the feed refuses: both come back
// as nullopt, but only the first is recorded as a failure here.
std::optional<UpdateFeed> read(const char* document)
{
    const auto json = Json::parse(document);
    EXPECT_TRUE(json.has_value()) << document;
    return json ? UpdateFeed::fromJson(*json) : std::nullopt;
}

TEST(UpdateFeed, ReadsEachMemberByItsRule)
{
    // Numbers lose their fraction toward zero, so 1024.9 gives 1024 and -1024.9 gives -1024, and
    // numbers out of range stop at the nearest limit, as 1e30 does at int64Max. A size given as
    // text has to be a whole integer that fits: "+42" gives 42, while "9223372036854775808", one
    // past the maximum, leaves the default instead of the limit. For major, text isn't read at
    // all, so "2" leaves it absent.
    const struct {
        const char* document;
        // Holds nullopt where the document is refused: the top level isn't an object, or it has no
        // member spelled exactly "version". An empty version is still accepted.
        std::optional<UpdateFeed> expected;
    } cases[] = {
        {R"({"version":"2.0.0"})", versioned("2.0.0")},
        {R"({"version":"1.3.0","url":"https://x.example/K.dmg","sha256":"ABCdef09","size":1048576,
             "notes":["Faster loading","New level"],"major":1})",
         UpdateFeed{"1.3.0", "https://x.example/K.dmg", "abcdef09", 1048576, {"Faster loading", "New level"}, 1, "", "", ""}},
        {R"({"version":"1.3.0","manifestUrl":"https://x.example/m","manifestSigUrl":"https://x.example/m.minisig",
             "filesUrl":"https://x.example/files","sha256":"ab"})",
         UpdateFeed{"1.3.0", "", "ab", 0, {}, std::nullopt, "https://x.example/m", "https://x.example/m.minisig",
                    "https://x.example/files"}},
        {R"({"version":"1","manifestUrl":7,"manifestSigUrl":null,"filesUrl":["u"]})", versioned("1")},
        {R"({"version":""})", versioned("")},
        {R"({"version":2})", versioned("2")},
        {R"({"version":1.5})", versioned("1.5")},
        {R"({"version":"1","version":"2"})", versioned("2")},
        {R"({"version":"1","Url":"u","url":7,"sha256":3})", versioned("1")},
        {R"({"version":"1","extra":{"size":5},"notes2":["x"],"MAJOR":3})", versioned("1")},

        {R"({"version":"1","size":1024})", sized(1024)},
        {R"({"version":"1","size":1024.9})", sized(1024)},
        {R"({"version":"1","size":-1024.9})", sized(-1024)},
        {R"({"version":"1","size":1.5e3})", sized(1500)},
        {R"({"version":"1","size":true})", sized(1)},
        {R"({"version":"1","size":false})", sized(0)},
        {R"({"version":"1","size":1e30})", sized(int64Max)},
        {R"({"version":"1","size":-1e30})", sized(int64Min)},
        {R"({"version":"1","size":18446744073709551615})", sized(int64Max)},
        {R"({"version":"1","size":"1024"})", sized(1024)},
        {R"({"version":"1","size":"+42"})", sized(42)},
        {R"({"version":"1","size":"-9223372036854775808"})", sized(int64Min)},
        {R"({"version":"1","size":"9223372036854775808"})", versioned("1")},
        {R"({"version":"1","size":"1 KB"})", versioned("1")},
        {R"({"version":"1","size":" 42"})", versioned("1")},
        {R"({"version":"1","size":"1024.0"})", versioned("1")},
        {R"({"version":"1","size":"+-1"})", versioned("1")},
        {R"({"version":"1","size":"-"})", versioned("1")},
        {R"({"version":"1","size":""})", versioned("1")},
        {R"({"version":"1","size":null})", versioned("1")},
        {R"({"version":"1","size":[1024]})", versioned("1")},

        {R"({"version":"1","notes":["Faster loading","","New level"]})",
         noted({"Faster loading", "New level"})},
        {R"({"version":"1","notes":"Faster loading"})", versioned("1")},
        {R"({"version":"1","notes":[3,1.5,""]})", noted({"3", "1.5"})},
        {R"({"version":"1","notes":[]})", versioned("1")},

        {R"({"version":"1","major":2})", majored(2)},
        {R"({"version":"1","major":2.9})", majored(2)},
        {R"({"version":"1","major":true})", majored(1)},
        {R"({"version":"1","major":"2"})", versioned("1")},
        {R"({"version":"1","major":null})", versioned("1")},

        {R"([{"version":"1.0"}])", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"Version":"1.0","url":"u"})", std::nullopt},
        {R"("1.0")", std::nullopt},
        {R"(2)", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(read(c.document), c.expected);
    }
}

TEST(UpdateFeed, NullAndBooleanVersionsAreTextWithoutDigits)
{
    // Such a version doesn't refuse the feed; it becomes some text without digits, which must not
    // count as newer even than 0.0.1.
    for (const char* document : {R"({"version":null})", R"({"version":true})", R"({"version":false})"}) {
        SCOPED_TRACE(document);
        const auto feed = read(document);
        ASSERT_TRUE(feed.has_value());
        EXPECT_FALSE(feed->version.empty());
        EXPECT_EQ(feed->version.find_first_of("0123456789"), std::string::npos);
        EXPECT_FALSE(Versions::isNewer(feed->version, "0.0.1"));
    }
}

TEST(UpdateFeed, ValuesNoJsonTextCanHoldAreSafe)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const auto feed = UpdateFeed::fromJson(JsonValue::Object{
        {"version", JsonValue(nan)}, {"size", JsonValue(nan)}, {"major", JsonValue(-inf)}});
    ASSERT_TRUE(feed.has_value());
    // Not-a-number ends as zero in both places, version 0.0.0 and size 0, whereas minus infinity
    // is held at the lowest integer like any number out of range.
    EXPECT_EQ(Versions::parse(feed->version), (Versions::Triple{0, 0, 0}));
    EXPECT_EQ(feed->size, 0);
    EXPECT_EQ(feed->major, int64Min);
}

} // namespace
