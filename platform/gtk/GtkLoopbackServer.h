#pragma once
// The loopback server on libsoup's SoupServer: 127.0.0.1 only, a port the
// system picks, every request answered by one SchemeHandler on the main loop.
// The port listens from the start; the SoupServer is made on the first connection.
#include <memory>

#include "platform/LoopbackServer.h"

namespace platform::gtk {

LoopbackServerStart startLoopbackServer(std::shared_ptr<SchemeHandler> handler);

} // namespace platform::gtk
