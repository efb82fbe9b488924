#pragma once
// Modal alerts and the update's progress panel.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class AlertStyle { warning, informational };

struct Alert {
    std::string title;
    std::string text;
    AlertStyle style = AlertStyle::warning;
    std::vector<std::string> buttons; // in order; the first is the default
};

struct ProgressPanelContent {
    std::string title;
    std::string text;
    bool determinate = false; // otherwise the bar pulses
};

// A small window with a label, a bar and a Cancel button that Escape also presses.
class ProgressPanel {
public:
    virtual ~ProgressPanel() = default;
    // 0 to 1; a pulsing bar ignores it.
    virtual void setValue(double value) = 0;
    // Switches the bar to pulsing.
    virtual void setIndeterminate() = 0;
    // Takes the panel off the screen; the handle stays valid.
    virtual void close() = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the alert modally and returns the index of the button pressed,
    // waiting in a nested main loop; -1 when it was closed by endAll().
    virtual int runAlert(const Alert& alert) = 0;
    // The application is quitting: closes every open alert without an answer,
    // so no nested loop holds the quit, and every later runAlert returns -1 at once.
    virtual void endAll() = 0;
    // Shows a progress panel; `cancel` runs on the main thread when Cancel or
    // Escape is pressed.
    virtual std::unique_ptr<ProgressPanel> showProgress(const ProgressPanelContent& content,
                                                        std::function<void()> cancel) = 0;
};

} // namespace platform
