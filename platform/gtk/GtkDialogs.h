#pragma once
// Alerts and the progress panel as small GTK windows.
#include <vector>

#include "platform/Dialogs.h"

namespace platform::gtk {

class GtkDialogs : public Dialogs {
public:
    int runAlert(const Alert& alert) override;
    void endAll() override;
    std::unique_ptr<ProgressPanel> showProgress(const ProgressPanelContent& content,
                                                std::function<void()> cancel) override;

    struct AlertRun; // one alert waiting in its nested loop

private:
    std::vector<AlertRun*> running_; // innermost last
    bool ended_ = false;
};

} // namespace platform::gtk
