/*
 * Checks how version texts are parsed and compared and how a file's SHA-256 digest is computed.
 * Comparison and major number rest on the same parsing into three numbers, so the parse table also
 * explains the odd rows of the comparison table. The digest tests write real files into a folder
 * created for each test, and expect either a hex string or a system error from sha256Of().
 */
#include "main/update/Versions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <string>

namespace {

using Versions::Triple;

// The largest value a part can hold; the parse table tests this number and the one above it.
constexpr std::int64_t int64Max = 9223372036854775807;

TEST(VersionsParse, ReadsEveryTextAsThreeNumbers)
{
    // The text is split at dots, and within each part the digits are joined while other characters
    // are dropped: "1.2-rc1" has the parts "1" and "2-rc1", which gives 1 and 21. Missing or
    // digitless parts are 0 and a fourth part is ignored. A part too large for 64 bits counts as 0
    // and leaves its neighbours alone, whereas leading zeros don't make a part too large.
    const struct {
        const char* text;
        Triple expected;
    } cases[] = {
        {"1.2.3", {1, 2, 3}},
        {" 1.2.3\n", {1, 2, 3}},
        {"\t\r\n\v\f 1.2.3 \r\n", {1, 2, 3}},
        {"\u00a0\u2003\u30001.2.3\u2028\u2029\u0085\u202f\u205f\u1680", {1, 2, 3}},
        {" v1.2", {1, 2, 0}},
        {"v2.4", {2, 4, 0}},
        {"vv1.2", {1, 2, 0}},
        {"V1.2", {1, 2, 0}},
        {"v", {0, 0, 0}},
        {"1.2.3.4", {1, 2, 3}},
        {"1.0b2", {1, 2, 0}},
        {"1.2-rc1", {1, 21, 0}},
        {"", {0, 0, 0}},
        {"abc", {0, 0, 0}},
        {"1..2", {1, 0, 2}},
        {"1.2.", {1, 2, 0}},
        {".5", {0, 5, 0}},
        {"...", {0, 0, 0}},
        {"1 . 2 . 3", {1, 2, 3}},
        {"1.2 3", {1, 23, 0}},
        {"-1.-2", {1, 2, 0}},
        {"1.12345678901234567890.3", {1, 0, 3}},
        {"9223372036854775807.9223372036854775808", {int64Max, 0, 0}},
        {"00000000000000000000000000007.1", {7, 1, 0}},
        {"\u0661.\u0662", {0, 0, 0}}, // Arabic-Indic digits are not digits here
        {"1.2\u20003", {1, 23, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Versions::parse(c.text), c.expected);
    }
}

TEST(VersionsParse, SurvivesTextThatIsNotUtf8)
{
    EXPECT_EQ(Versions::parse("\xe2\x80"), (Triple{0, 0, 0}));
    EXPECT_EQ(Versions::parse("1.2\xc2"), (Triple{1, 2, 0}));
    // The length is given because a plain C string would end at the zero byte. All four bytes are
    // parsed, and the zero byte is dropped like any other non-digit.
    EXPECT_EQ(Versions::parse(std::string_view("1\0.2", 4)), (Triple{1, 2, 0}));
}

TEST(VersionsIsNewer, ComparesNumericallyOnTheFirstThreeNumbers)
{
    // Numbers are compared, not text, so 0.10.0 is newer than 0.9.9. Equal triples are not newer:
    // "1.0b2" parses as 1.2.0 and so equals "1.2". "-1" parses as 1, which is above the 0 of an
    // empty text. An overflowing part becomes 0, so 1.99999999999999999999 can't pass for newer
    // than 1.0.
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"0.1.1", "0.1.0", true},
        {"0.10.0", "0.9.9", true},
        {"1.0", "0.9.9", true},
        {"2.0", "1.9.9", true},
        {"v1.3", "1.2.9", true},
        {"0.1.0", "0.1.0", false},
        {"0.0.9", "0.1.0", false},
        {"1.2.10", "1.3.0", false},
        {"1.2.3.9", "1.2.3", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.0b2", "1.2", false},
        {"", "0.0.0", false},
        {"", "", false},
        {"", "-1", false},
        {"0.0.1", "", true},
        {"abc", "", false},
        {"1.99999999999999999999", "1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
        EXPECT_EQ(Versions::isNewer(c.candidate, c.current), c.newer);
    }
}

TEST(VersionsMajor, IsTheFirstParsedNumber)
{
    EXPECT_EQ(Versions::major("2.0"), 2);
    EXPECT_EQ(Versions::major("v10.1.4"), 10);
    // Nothing stands before the dot, so the first part is empty and counts as 0; the 7 is the
    // second number.
    EXPECT_EQ(Versions::major(".7"), 0);
    EXPECT_EQ(Versions::major(""), 0);
}

class VersionsSha256 : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in the buffer it is given, so this has to be a modifiable
        // string, and afterwards it holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-sha256-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // Takes the overload that reports through an error code, so a failed cleanup doesn't throw
        // out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const auto path = (dir_ / name).string();
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before the caller gets its path. Binary mode keeps them unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A second way to the digest, in a single call over memory, to compare with the result read
    // from a file.
    static std::string digestOf(const std::string& bytes)
    {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha256(), nullptr), 1);
        std::string hex;
        for (unsigned int i = 0; i < length; ++i) {
            static constexpr char digits[] = "0123456789abcdef";
            // The high half of the byte comes first: 0xba becomes "b", then "a".
            hex.push_back(digits[md[i] >> 4]);
            hex.push_back(digits[md[i] & 0xF]);
        }
        return hex;
    }

    std::filesystem::path dir_;
};

TEST_F(VersionsSha256, PublishedDigests)
{
    const auto abc = Versions::sha256Of(write("abc", "abc"));
    ASSERT_TRUE(std::holds_alternative<std::string>(abc));
    EXPECT_EQ(std::get<std::string>(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // An empty file is valid input and has a digest of its own; it must not be reported as an
    // error.
    const auto empty = Versions::sha256Of(write("empty", ""));
    ASSERT_TRUE(std::holds_alternative<std::string>(empty));
    EXPECT_EQ(std::get<std::string>(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(VersionsSha256, HashesEveryChunkIncludingAPartialLastOne)
{
    // 3 MiB and 7 bytes, 3145735 in all. The odd length can't be a multiple of an even buffer
    // size, so the last read is a short one.
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    std::uint32_t state = 12345;
    for (char& b : bytes) {
        // A fixed seed gives the same bytes on every run, and unsigned overflow wraps by
        // definition. The top byte is taken because the low bits of such a generator repeat after
        // short periods. Varied content makes a lost or swapped chunk change the digest.
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 24);
    }
    const auto result = Versions::sha256Of(write("image", bytes));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const auto& text = std::get<std::string>(result);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(text, digestOf(bytes));
}

TEST_F(VersionsSha256, MissingFileFailsWithTheSystemError)
{
    const auto path = (dir_ / "missing.dmg").string();
    const auto result = Versions::sha256Of(path);
    ASSERT_TRUE(std::holds_alternative<SystemError>(result));
    EXPECT_EQ(std::get<SystemError>(result).code, ENOENT);
    // The description has to name the path, so that a message built from it says which file was
    // missing.
    EXPECT_NE(std::get<SystemError>(result).description.find(path), std::string::npos);
}

TEST_F(VersionsSha256, ReadErrorAfterOpeningFails)
{
    // A directory opens for reading but every read fails.
    const auto result = Versions::sha256Of(dir_.string());
    ASSERT_TRUE(std::holds_alternative<SystemError>(result));
    // The error must come out as such. If a failed read passed for the end of the file, the result
    // would be the digest of an empty file.
    EXPECT_EQ(std::get<SystemError>(result).code, EISDIR);
}

} // namespace
