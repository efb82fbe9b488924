#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "main/game/GameFileServer.h"
#include "tests/double/FakeSchemeTask.h"
#include "tests/double/TempFolder.h"

namespace {

const std::string secret = "0123456789abcdef0123456789abcdef";
const std::string base = "http://127.0.0.1:4711/" + secret + "/";

class GameFileServerTest : public testing::Test {
protected:
    GameFileServerTest()
    {
        temp.write("game/index.html", "<!doctype html>");
        temp.write("game/data.bin", "0123456789");
        temp.write("saves/save.json", "{\"secret\":1}");
    }

    FakeSchemeTask ask(const std::string& url, std::vector<std::pair<std::string, std::string>> headers = {},
                       std::string method = "GET")
    {
        FakeSchemeTask task(url, std::move(headers), std::move(method));
        server.start(task);
        EXPECT_EQ(task.answers, 1);
        return task;
    }

    TempFolder temp;
    GameFileServer server{temp / "game", secret};
};

TEST_F(GameFileServerTest, ServesGameFilesLikeTheSchemeForTheGameOriginOnly)
{
    const auto task = ask(base + "data.bin?v=2", {{"Range", "bytes=2-4"}, {"Origin", "vesk://game"}});
    ASSERT_TRUE(task.response);
    EXPECT_EQ(task.response->status, 206);
    EXPECT_EQ(task.body, "234");
    EXPECT_EQ(task.response->url, base + "data.bin?v=2");
    EXPECT_EQ(task.response->header("Content-Range"), "bytes 2-4/10");
    EXPECT_EQ(task.response->header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(task.response->header("Access-Control-Allow-Origin"), "vesk://game");
    EXPECT_EQ(task.response->header("Cache-Control"), "no-store");
}

TEST_F(GameFileServerTest, MediaRequestsWithoutOriginAndHeadGetTheFile)
{
    EXPECT_EQ(ask(base).body, "<!doctype html>");
    const auto head = ask(base + "data.bin", {}, "HEAD");
    EXPECT_EQ(head.response->status, 200);
    EXPECT_EQ(head.response->header("Content-Length"), "10");
    EXPECT_EQ(head.body, "");
}

TEST_F(GameFileServerTest, RefusesWrongSecretsForeignOriginsAndPathsOutsideTheGame)
{
    struct Case {
        std::string url;
        std::string origin;
        int status;
    };
    const std::string wrong = "0123456789abcdef0123456789abcdee";
    const Case cases[] = {
        {"http://127.0.0.1:4711/data.bin", "", 404},
        {"http://127.0.0.1:4711/" + wrong + "/data.bin", "", 404},
        {"http://127.0.0.1:4711/" + secret + "data.bin", "", 404},
        {"http://127.0.0.1:4711/" + secret.substr(0, 31) + "/data.bin", "", 404},
        {"http://127.0.0.1:4711/" + secret, "", 404},
        {"http://127.0.0.1:4711/" + secret.substr(0, 16) + "/" + secret.substr(16) + "/data.bin", "", 404},
        {base + "../saves/save.json", "", 404},
        {base + "%2E%2E/saves/save.json", "", 404},
        {base + "nothing.txt", "", 404},
        {base + "data.bin", "https://evil.example", 403},
        {base + "data.bin", "null", 403},
        {base + "data.bin", "vesk://other", 403},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!c.origin.empty()) headers.emplace_back("Origin", c.origin);
        const auto task = ask(c.url, headers);
        ASSERT_TRUE(task.response) << c.url;
        EXPECT_EQ(task.response->status, c.status) << c.url << " " << c.origin;
        EXPECT_TRUE(task.body == "Not found" || task.body == "Forbidden") << c.url;
        EXPECT_EQ(task.response->header("Access-Control-Allow-Origin"), "vesk://game") << c.url;
    }
}

TEST_F(GameFileServerTest, PreflightAllowsRangeForTheGameOnly)
{
    const auto ok = ask(base + "data.bin", {{"Origin", "vesk://game"}}, "OPTIONS");
    EXPECT_EQ(ok.response->status, 204);
    EXPECT_EQ(ok.response->header("Access-Control-Allow-Headers"), "Range");
    EXPECT_EQ(ask(base + "data.bin", {{"Origin", "https://evil.example"}}, "OPTIONS").response->status, 403);
    EXPECT_EQ(ask("http://127.0.0.1:4711/x/data.bin", {{"Origin", "vesk://game"}}, "OPTIONS").response->status, 404);
}

TEST(GameFileServerSecret, IsFreshHexOf128Bits)
{
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        const auto s = GameFileServer::newSecret();
        EXPECT_EQ(s.size(), 32u);
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 8u);
}

} // namespace
