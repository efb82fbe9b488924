#pragma once
// Answers the loopback server's requests from the game folder, with the same
// rules as vesk://game: "/<path>" is vesk://game/<path>. Only a request that
// carries the secret (fresh per run, in the header only the web process sets)
// is answered, so no other program or page can read a file, and only pages of
// the vesk://game origin may read the answers.
#include <string>

#include "main/game/GameSchemeHandler.h"
#include "platform/Scheme.h"

class GameFileServer : public platform::SchemeHandler {
public:
    GameFileServer(std::string root, std::string secret);

    // 128 random bits as 32 lower-case hex digits.
    static std::string newSecret();

    void start(platform::SchemeTask& task) override;
    void stop(platform::SchemeTask& task) override;

    const std::string& secret() const { return secret_; }

    // Injected into every frame when the server runs: the page reads a routed
    // load's vesk:// address (fetch's response.url, XMLHttpRequest's
    // responseURL, resource timing), never the server's.
    static std::string pageScript(int port);

private:
    GameSchemeHandler files_;
    std::string secret_;
};
