#pragma once
// Background threads, and the main loop as the way back.
#include "platform/Dispatch.h"

namespace platform::gtk {

class GtkDispatch : public Dispatch {
public:
    std::shared_ptr<BackgroundJob> background(std::function<void()> job) override;
    void main(std::function<void()> action) override;
};

} // namespace platform::gtk
