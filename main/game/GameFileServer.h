#pragma once
// Answers the loopback server's requests from the game folder, with the same
// rules as vesk://game. A request path is "/<secret>/<path in the game>"; the
// secret is fresh per run, so no other program or page can name a file, and
// only pages of the vesk://game origin may read the answers.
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

private:
    GameSchemeHandler files_;
    std::string secret_;
};
