#pragma once
// The web engine held back until what it reads as it starts is settled: the
// first call runs `before` once, then every call goes straight to the engine.
#include <functional>
#include <memory>

#include "platform/WebEngine.h"

class EngineGate : public platform::WebEngine {
public:
    EngineGate(platform::WebEngine& engine, std::function<void()> before)
        : engine_(engine), before_(std::move(before))
    {
    }

    std::shared_ptr<platform::UserContent> createUserContent() override
    {
        open();
        return engine_.createUserContent();
    }
    std::unique_ptr<platform::WebView> createWebView(const platform::WebViewConfiguration& configuration) override
    {
        open();
        return engine_.createWebView(configuration);
    }
    platform::LoopbackServerStart startLoopbackServer(std::shared_ptr<platform::SchemeHandler> handler) override
    {
        open();
        return engine_.startLoopbackServer(std::move(handler));
    }

private:
    void open()
    {
        if (!before_) return;
        auto before = std::move(before_);
        before_ = nullptr;
        before();
    }

    platform::WebEngine& engine_;
    std::function<void()> before_;
};
