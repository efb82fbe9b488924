#pragma once
// Loads the bundle's web-process extension, which sends the game files that
// the route's rule picks to the loopback file server.
#include <webkit/webkit.h>

#include "platform/WebEngine.h"

namespace platform::gtk {

// Before the first web process starts; later calls change nothing.
void installFastRoute(WebKitWebContext* context, const WebViewConfiguration::FastRoute& route);

} // namespace platform::gtk
