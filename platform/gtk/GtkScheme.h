#pragma once
// Hands WebKit's custom-scheme requests to a SchemeHandler.
#include <memory>
#include <string>
#include <webkit/webkit.h>

#include "platform/Scheme.h"

namespace platform::gtk {

// `handler` must outlive the web context (the engine keeps it for the process).
void registerSchemeHandler(WebKitWebContext* context, const std::string& scheme,
                           const std::shared_ptr<SchemeHandler>* handler);

} // namespace platform::gtk
