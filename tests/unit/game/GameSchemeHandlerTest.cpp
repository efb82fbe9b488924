/*
 * Drives GameSchemeHandler with fake scheme tasks and checks what each task receives: status,
 * headers, body or failure. The fixture writes a small game folder and points one handler at it;
 * ask builds a task, starts it and hands it back with its answer, which start has already given by
 * the time it returns. Further tests cover the lifetime of the body, HEAD requests, files that
 * cannot be opened and the debug log. Headers are compared as whole maps, so an unexpected extra
 * one fails as surely as a missing one.
 */
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "main/game/GameSchemeHandler.h"
#include "tests/double/FakeSchemeTask.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

namespace {

using Headers = std::map<std::string, std::string>;

// Byte i has the value i, so a slice shows by its content where it was cut. The first byte is NUL,
// which also catches a body handled as a C string.
std::string hundredBytes()
{
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

class GameSchemeHandlerTest : public testing::Test {
protected:
    GameSchemeHandlerTest()
    {
        temp.write("game/index.html", "<!doctype html>");
        temp.write("game/src/main.js", "export const x = 1;");
        temp.write("game/data.bin", hundredBytes());
        temp.write("game/empty.txt", "");
        temp.write("game/NOEXT", "no extension");
        temp.write("saves/save.json", "{\"secret\":1}");
    }

    // Without a range the task carries no Range header at all, which is a different request from
    // one with an empty value.
    FakeSchemeTask ask(const std::string& url, std::optional<std::string> range = std::nullopt)
    {
        FakeSchemeTask task(url);
        if (range) task = FakeSchemeTask(url, {{"Range", *range}});
        handler.start(task);
        return task;
    }

    // Reads the response without a check, so callers must first assert that there is one. A map
    // keeps only the first of two equal names; comparing the sizes is what reveals a repeated
    // header.
    static Headers headersOf(const FakeSchemeTask& task)
    {
        Headers out;
        for (const auto& [name, value] : task.response->headers) out.emplace(name, value);
        EXPECT_EQ(out.size(), task.response->headers.size()) << "a header is repeated";
        return out;
    }

    TempFolder temp;
    GameSchemeHandler handler{temp.path() + "/game"};
};

// The length 9 is that of the body "Not found". There is no Accept-Ranges here, unlike on a file's
// answer.
const Headers notFoundHeaders{
    {"Content-Type", "text/plain; charset=utf-8"},
    {"Content-Length", "9"},
    {"Cache-Control", "no-cache"},
    {"Access-Control-Allow-Origin", "*"},
};

// The length is that of the body sent, not of the file: for "bytes=0-9" of a 100-byte file it is
// 10.
Headers fileHeaders(const std::string& type, std::size_t length)
{
    return {
        {"Accept-Ranges", "bytes"},
        {"Content-Type", type},
        {"Content-Length", std::to_string(length)},
        {"Cache-Control", "no-cache"},
        {"Access-Control-Allow-Origin", "*"},
    };
}

TEST_F(GameSchemeHandlerTest, AnswersWithExactStatusHeadersAndBody)
{
    const std::string all = hundredBytes();
    // Takes the headers by value, so the added entry stays in the copy. Content-Range names the
    // last byte inclusively: the ten bytes of "bytes=0-9" read "bytes 0-9/100".
    auto withRange = [](Headers headers, const std::string& contentRange) {
        headers.emplace("Content-Range", contentRange);
        return headers;
    };
    // A range that cannot be used does not make the request fail: "bytes=200-" of 100 bytes and
    // "pages=1-2" both get status 200 and the whole file, and so does a range on an empty file. A
    // missing or refused path gives the same 404 with or without a range. Lengths follow the
    // fixture's contents, such as 15 for "<!doctype html>".
    const struct {
        std::string url;
        std::optional<std::string> range;
        int status;
        Headers headers;
        std::string body;
    } cases[] = {
        {"vesk://game/", std::nullopt, 200, fileHeaders("text/html; charset=utf-8", 15), "<!doctype html>"},
        {"vesk://game/src/main.js?v=2", std::nullopt, 200, fileHeaders("text/javascript; charset=utf-8", 19),
         "export const x = 1;"},
        {"vesk://game/data.bin", std::nullopt, 200, fileHeaders("application/octet-stream", 100), all},
        {"vesk://game/data.bin", "bytes=0-9", 206,
         withRange(fileHeaders("application/octet-stream", 10), "bytes 0-9/100"), all.substr(0, 10)},
        {"vesk://game/data.bin", "bytes=-5", 206,
         withRange(fileHeaders("application/octet-stream", 5), "bytes 95-99/100"), all.substr(95)},
        {"vesk://game/data.bin", "bytes=99-", 206,
         withRange(fileHeaders("application/octet-stream", 1), "bytes 99-99/100"), all.substr(99)},
        {"vesk://game/data.bin", "bytes=200-", 200, fileHeaders("application/octet-stream", 100), all},
        {"vesk://game/data.bin", "pages=1-2", 200, fileHeaders("application/octet-stream", 100), all},
        {"vesk://game/empty.txt", std::nullopt, 200, fileHeaders("text/plain; charset=utf-8", 0), ""},
        {"vesk://game/empty.txt", "bytes=0-9", 200, fileHeaders("text/plain; charset=utf-8", 0), ""},
        {"vesk://game/NOEXT", std::nullopt, 200, fileHeaders("application/octet-stream", 12), "no extension"},
        {"vesk://game/../saves/save.json", std::nullopt, 404, notFoundHeaders, "Not found"},
        {"vesk://game/%2E%2E/saves/save.json", "bytes=0-1", 404, notFoundHeaders, "Not found"},
        {"vesk://other/index.html", std::nullopt, 404, notFoundHeaders, "Not found"},
        {"vesk://game/missing.png", std::nullopt, 404, notFoundHeaders, "Not found"},
        {"vesk://game/src/", std::nullopt, 404, notFoundHeaders, "Not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.range.value_or("(no range)"));
        const auto task = ask(c.url, c.range);
        // These two assertions end the test when they fail, because the lines below read the
        // response.
        ASSERT_EQ(task.answers, 1);
        ASSERT_TRUE(task.response.has_value());
        EXPECT_EQ(task.response->url, c.url);
        EXPECT_EQ(task.response->status, c.status);
        EXPECT_EQ(task.response->httpVersion, "HTTP/1.1");
        EXPECT_EQ(headersOf(task), c.headers);
        EXPECT_EQ(task.body, c.body);
    }
}

TEST_F(GameSchemeHandlerTest, RequestWithoutUrlFailsAsBadUrl)
{
    // With no URL there is nothing to look up, so the task ends in a failure and not in a 404
    // response.
    FakeSchemeTask task(std::nullopt);
    handler.start(task);
    EXPECT_EQ(task.answers, 1);
    EXPECT_EQ(task.failure, -1000);
    EXPECT_FALSE(task.response.has_value());
}

TEST_F(GameSchemeHandlerTest, BodyOutlivesTheHandlerAndTheFileName)
{
    // The engine may read the body after start returns; the body must keep
    // its bytes alive by itself.
    std::optional<platform::SchemeResponse> whole, part;
    {
        GameSchemeHandler shortLived(temp.path() + "/game");
        FakeSchemeTask a("vesk://game/data.bin");
        // The lower-case name shows that the Range header is found whatever its letter case.
        FakeSchemeTask b("vesk://game/data.bin", {{"range", "bytes=10-19"}});
        shortLived.start(a);
        shortLived.start(b);
        // The responses are moved out so that they outlive both tasks and the handler, which end
        // with this block.
        whole = std::move(a.response);
        part = std::move(b.response);
    }
    // On a POSIX system, removing the name does not destroy a file that is still open, so a body
    // holding it open can still be read; one that reopened the path would fail here.
    std::filesystem::remove(temp.path() + "/game/data.bin");
    ASSERT_TRUE(whole && part);
    ASSERT_TRUE(whole->file && part->file);
    EXPECT_EQ(FakeSchemeTask::readSpan(*whole->file), hundredBytes());
    // "bytes=10-19" covers ten bytes from offset 10, hence substr(10, 10).
    EXPECT_EQ(FakeSchemeTask::readSpan(*part->file), hundredBytes().substr(10, 10));
}

// Each request is sent twice, as GET and as HEAD, and the two answers are compared with each
// other. Content-Length therefore still tells the size GET would send, 100 for the whole of
// data.bin, while the HEAD body has length 0.
TEST_F(GameSchemeHandlerTest, HeadGetsTheHeadersOfGetAndNoBody)
{
    const struct {
        std::string url;
        std::optional<std::string> range;
    } cases[] = {
        {"vesk://game/data.bin", std::nullopt},
        {"vesk://game/data.bin", "bytes=10-19"},
        {"vesk://game/empty.txt", std::nullopt},
        {"vesk://game/missing.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.range.value_or("(no range)"));
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.range) headers.emplace_back("Range", *c.range);
        FakeSchemeTask get(c.url, headers);
        FakeSchemeTask head(c.url, headers, "HEAD");
        handler.start(get);
        handler.start(head);
        ASSERT_TRUE(get.response && head.response);
        EXPECT_EQ(head.response->status, get.response->status);
        EXPECT_EQ(headersOf(head), headersOf(get));
        EXPECT_EQ(head.response->bodyLength(), 0);
        EXPECT_FALSE(head.response->file);
    }
}

// The name ends in .js like any script, so only the kind of file can lead to the 404. A handler
// that opened it in the ordinary blocking way would hang the test instead of failing it.
TEST_F(GameSchemeHandlerTest, SpecialFileIsNotFoundWithoutBlocking)
{
    // Opening a FIFO for reading would wait for a writer forever.
    ASSERT_EQ(::mkfifo((temp.path() + "/game/pipe.js").c_str(), 0600), 0);
    const auto task = ask("vesk://game/pipe.js");
    ASSERT_TRUE(task.response.has_value());
    EXPECT_EQ(task.response->status, 404);
}

TEST_F(GameSchemeHandlerTest, UnreadableFileIsNotFound)
{
    // Permission bits do not stop root from reading, so mode 0 would leave the file readable and
    // the 404 would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    temp.write("game/locked.js", "x");
    ASSERT_EQ(::chmod((temp.path() + "/game/locked.js").c_str(), 0), 0);
    // The file exists but cannot be opened; the page sees the same answer as for a missing one.
    const auto task = ask("vesk://game/locked.js");
    ASSERT_TRUE(task.response.has_value());
    EXPECT_EQ(task.response->status, 404);
    EXPECT_EQ(task.body, "Not found");
}

TEST_F(GameSchemeHandlerTest, NotFoundIsLoggedOnlyWhenDebugIsExactlyOne)
{
    // The value is compared as it stands, without trimming: " 1" keeps the log silent, as do
    // "true", an empty value and an unset variable.
    const struct {
        const char* debug;
        const char* expected;
    } cases[] = {
        {"1", "[native] 404 vesk://other/index.html\n"},
        {"true", ""},
        {"", ""},
        {" 1", ""},
        {nullptr, ""},
    };
    // One handler throughout: the variable is read on every 404.
    for (const auto& c : cases) {
        ScopedEnvironment debug("VESK_DEBUG", c.debug);
        testing::internal::CaptureStdout();
        ask("vesk://other/index.html");
        // A request that succeeds must add nothing, so even with debugging on the output is the
        // single 404 line.
        ask("vesk://game/index.html");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << (c.debug ? c.debug : "(unset)");
    }
}

TEST_F(GameSchemeHandlerTest, StopChangesNothing)
{
    FakeSchemeTask task("vesk://game/index.html");
    // The task was never started, so any answer counted here would have come from stop itself.
    handler.stop(task);
    EXPECT_EQ(task.answers, 0);
}

TEST_F(GameSchemeHandlerTest, RequestMethodAndOtherHeadersPlayNoPart)
{
    // An honoured override would empty the body, and an honoured If-None-Match of "*" could turn
    // the answer into a 304. The full 200 shows that neither header is acted on.
    FakeSchemeTask task("vesk://game/src/main.js", {{"X-HTTP-Method-Override", "HEAD"}, {"If-None-Match", "*"}});
    handler.start(task);
    ASSERT_TRUE(task.response.has_value());
    EXPECT_EQ(task.response->status, 200);
    EXPECT_EQ(task.body, "export const x = 1;");
}

} // namespace
