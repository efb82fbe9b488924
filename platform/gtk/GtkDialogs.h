#pragma once
// Alerts and the progress panel as small GTK windows.
#include "platform/Dialogs.h"

namespace platform::gtk {

class GtkDialogs : public Dialogs {
public:
    int runAlert(const Alert& alert) override;
    std::unique_ptr<ProgressPanel> showProgress(const ProgressPanelContent& content,
                                                std::function<void()> cancel) override;
};

} // namespace platform::gtk
