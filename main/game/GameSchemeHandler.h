#pragma once
// Answers the engine's vesk:// requests from the game folder.
#include <string>

#include "platform/Scheme.h"

class GameSchemeHandler : public platform::SchemeHandler {
public:
    explicit GameSchemeHandler(std::string root);

    void start(platform::SchemeTask& task) override;
    void stop(platform::SchemeTask& task) override;

    const std::string& root() const { return root_; }

private:
    std::string root_;
};
