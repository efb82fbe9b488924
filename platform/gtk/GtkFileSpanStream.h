#pragma once
// A GInputStream over a span of an open file. Each read is one bounded pread
// of the span, so the engine never touches a mapping that could fault when
// the file shrinks, and nothing beyond the engine's own buffer is held. A
// file whose size or modification time changes while it is read ends the
// body with an error, never with bytes of two versions.
#include <gio/gio.h>
#include <memory>

#include "platform/Scheme.h"

namespace platform::gtk {

// A new stream that owns `span` (the last reference to it).
GInputStream* newFileSpanStream(std::shared_ptr<FileSpan> span);

} // namespace platform::gtk
