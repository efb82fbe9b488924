/*
 * Drives GameFileServer directly with fake tasks, without a socket, and checks status, headers and
 * body. Requests pass through ask, which adds the key header, or askPlainly, which sends just what
 * it is given. A request is judged by its key, its Origin and its path, while a preflight is
 * answered without a key. The last tests cover the static helpers for the page script and the key.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "main/game/GameFileServer.h"
#include "platform/FastRouteRule.h"
#include "tests/double/FakeSchemeTask.h"
#include "tests/double/TempFolder.h"

namespace {

const std::string secret = "0123456789abcdef0123456789abcdef";
const std::string base = "http://127.0.0.1:4711/";
using Headers = std::vector<std::pair<std::string, std::string>>;

// The saves folder lies beside the game folder, so a path that climbs out of the game would reach
// a real file. Member initializers run before the constructor body, so the server is created
// before the game files exist and must look them up on request.
class GameFileServerTest : public testing::Test {
protected:
    GameFileServerTest()
    {
        temp.write("game/index.html", "<!doctype html>");
        temp.write("game/data.bin", "0123456789");
        temp.write("saves/save.json", "{\"secret\":1}");
    }

    // A request as the web process sends it: with the key.
    FakeSchemeTask ask(const std::string& url, Headers headers = {}, std::string method = "GET")
    {
        headers.emplace_back(platform::FastRouteRule::keyHeader, secret);
        return askPlainly(url, std::move(headers), std::move(method));
    }
    // The answer count is read as soon as start returns, so the server must answer within the
    // call, and exactly once.
    FakeSchemeTask askPlainly(const std::string& url, Headers headers = {}, std::string method = "GET")
    {
        FakeSchemeTask task(url, std::move(headers), std::move(method));
        server.start(task);
        EXPECT_EQ(task.answers, 1);
        return task;
    }

    // Must stay declared before server, whose initializer uses it; it is also destroyed after it.
    TempFolder temp;
    GameFileServer server{temp / "game", secret};
};

TEST_F(GameFileServerTest, ServesGameFilesLikeTheSchemeForTheGameOriginOnly)
{
    // The range includes both ends: bytes 2 to 4 of "0123456789" are "234", three of ten. The
    // query plays no part in finding the file but stays in the response's address.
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
    // An empty path serves index.html. No Origin is sent here, and that is accepted; only a
    // foreign one is refused.
    EXPECT_EQ(ask(base).body, "<!doctype html>");
    const auto head = ask(base + "data.bin", {}, "HEAD");
    EXPECT_EQ(head.response->status, 200);
    // HEAD reports the full length of 10 although no body follows.
    EXPECT_EQ(head.response->header("Content-Length"), "10");
    EXPECT_EQ(head.body, "");
}

TEST_F(GameFileServerTest, RefusesWithoutTheKeyForForeignOriginsAndPathsOutsideTheGame)
{
    // A key of nullopt sends no key header, while "" sends an empty one. An empty origin sends no
    // Origin header.
    struct Case {
        std::string url;
        std::optional<std::string> key;
        std::string origin;
        int status;
    };
    // Differs from the right key in the last digit only, so a comparison that stopped early would
    // let it through.
    const std::string wrong = "0123456789abcdef0123456789abcdee";
    // A bad key and a bad path both give 404, so the status does not tell them apart. The 403 rows
    // carry the right key and an existing file, which leaves the origin as the sole reason.
    // "%2E%2E" is ".." in encoded form.
    const Case cases[] = {
        {base + "data.bin", std::nullopt, "", 404},
        {base + "data.bin", wrong, "", 404},
        {base + "data.bin", secret.substr(0, 31), "", 404},
        {base + "data.bin", secret + "0", "", 404},
        {base + "data.bin", "", "", 404},
        // The key in the address, as the server once took it, opens nothing.
        {base + secret + "/data.bin", std::nullopt, "", 404},
        {base + "../saves/save.json", secret, "", 404},
        {base + "%2E%2E/saves/save.json", secret, "", 404},
        {base + "nothing.txt", secret, "", 404},
        {base + "data.bin", secret, "https://evil.example", 403},
        {base + "data.bin", secret, "null", 403},
        {base + "data.bin", secret, "vesk://other", 403},
    };
    for (const auto& c : cases) {
        Headers headers;
        if (!c.origin.empty()) headers.emplace_back("Origin", c.origin);
        if (c.key) headers.emplace_back(platform::FastRouteRule::keyHeader, *c.key);
        const auto task = askPlainly(c.url, headers);
        ASSERT_TRUE(task.response) << c.url;
        EXPECT_EQ(task.response->status, c.status) << c.url << " " << c.origin;
        EXPECT_TRUE(task.body == "Not found" || task.body == "Forbidden") << c.url;
        // Refusals name the game origin too; without this header a browser would hide the status
        // from the game's page.
        EXPECT_EQ(task.response->header("Access-Control-Allow-Origin"), "vesk://game") << c.url;
    }
}

// A preflight never carries the key; it only learns which headers and methods may come.
TEST_F(GameFileServerTest, PreflightAllowsRangeAndTheKeyForTheGameOnly)
{
    const auto ok = askPlainly(base + "data.bin", {{"Origin", "vesk://game"}}, "OPTIONS");
    EXPECT_EQ(ok.response->status, 204);
    // With no requested headers the answer falls back to this fixed list; when the request names
    // some, as below, they are returned as asked.
    EXPECT_EQ(ok.response->header("Access-Control-Allow-Headers"), "Range, Vesk-File-Key");
    EXPECT_EQ(ok.body, "");
    EXPECT_EQ(askPlainly(base + "data.bin", {{"Origin", "https://evil.example"}}, "OPTIONS").response->status, 403);
    // What the game's own fetch() asks for is allowed, as vesk:// answers it.
    const auto asked = askPlainly(base + "data.bin",
                                  {{"Origin", "vesk://game"},
                                   {"Access-Control-Request-Method", "POST"},
                                   {"Access-Control-Request-Headers", "content-type,vesk-file-key,x-game"}},
                                  "OPTIONS");
    EXPECT_EQ(asked.response->status, 204);
    EXPECT_EQ(asked.response->header("Access-Control-Allow-Methods"), "POST");
    EXPECT_EQ(asked.response->header("Access-Control-Allow-Headers"), "content-type,vesk-file-key,x-game");
}

TEST(GameFileServerPageScript, TellsThePageTheGameAddressOfARoutedLoad)
{
    const std::string script = GameFileServer::pageScript(4711);
    EXPECT_NE(script.find("'http://127.0.0.1:4711/'"), std::string::npos);
    EXPECT_NE(script.find("'vesk://game/'"), std::string::npos);
}

TEST(GameFileServerSecret, IsFreshHexOf128Bits)
{
    // A set drops duplicates, so eight entries at the end mean eight different keys. Each has 32
    // hex digits of 4 bits, which makes 128 bits.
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
