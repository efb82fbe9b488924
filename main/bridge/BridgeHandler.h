#pragma once
// Receives the page's messages to the "vesk" handler and passes them on.
#include <memory>

#include "platform/WebEngine.h"

class AppDelegate;

class BridgeHandler : public platform::MessageHandler {
public:
    void didReceive(const platform::PageValue& body) override;

    // Set by the window builder just before the handler is registered.
    std::weak_ptr<AppDelegate> app;
};
