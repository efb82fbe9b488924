#pragma once
// A file span streamed as the body of a loopback server response. Chunks are
// read on a worker thread, so the main loop only hands finished chunks to the
// socket, and a few stay queued so the socket never waits on the disk. A file
// that changes while it is sent drops the connection: the client sees a broken
// body, never bytes of two versions or a short body passed off as whole.
#include <libsoup/soup.h>
#include <memory>

#include "platform/Scheme.h"

namespace platform::gtk {

// Streams `span` into `message`, whose headers are already set. A HEAD
// request gets no body; a finished or dropped request stops being read.
void streamFileBody(SoupServerMessage* message, std::shared_ptr<FileSpan> span);

} // namespace platform::gtk
