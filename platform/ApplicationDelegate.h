#pragma once
// The application's side of quitting: the toolkit asks it before and tells it
// when the application ends.
namespace platform {

enum class TerminateReply {
    now,
    // The toolkit waits until Toolkit::replyToShouldTerminate is called.
    later,
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Whether closing the main window quits the application.
    virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
    // A quit was requested: the menu, the page, the window closing, the updater.
    virtual TerminateReply applicationShouldTerminate() = 0;
    // The last call before the process ends; the only one when the system ends it.
    virtual void applicationWillTerminate() = 0;
};

} // namespace platform
