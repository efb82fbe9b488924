#pragma once
// An HTTP server on the loopback interface whose requests are answered by a
// SchemeHandler: each request arrives as a SchemeTask whose URL is the full
// http://127.0.0.1:<port>/... address it was sent to.
#include <memory>
#include <string>
#include <variant>

#include "platform/Scheme.h"

namespace platform {

class LoopbackServer {
public:
    virtual ~LoopbackServer() = default;
    virtual int port() const = 0;
};

// The running server, or why it could not listen.
using LoopbackServerStart = std::variant<std::unique_ptr<LoopbackServer>, std::string>;

} // namespace platform
