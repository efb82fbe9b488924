// The toolkit's services for mouse look and the audio output watch.
#include "platform/gtk/GtkRepeatingTimer.h"
#include "platform/gtk/GtkToolkit.h"

namespace platform::gtk {

std::unique_ptr<Timer> GtkToolkit::scheduleRepeating(double interval, std::function<void()> action)
{
    return std::make_unique<GtkRepeatingTimer>(interval, std::move(action));
}

Pointer& GtkToolkit::pointer()
{
    // The main window is handed over only on the first call; later calls return the same object
    // without looking at mainWindow_ again.
    if (!pointer_) pointer_ = std::make_unique<GtkPointer>(mainWindow_);
    return *pointer_;
}

AudioOutput& GtkToolkit::audioOutput()
{
    // The reference stays valid for as long as the toolkit lives, since nothing here resets
    // audio_.
    if (!audio_) audio_ = std::make_unique<posix::ModuleAudioOutput>();
    return *audio_;
}

Gamepads& GtkToolkit::gamepads()
{
    if (!gamepads_) gamepads_ = std::make_unique<posix::ModuleGamepads>();
    return *gamepads_;
}

} // namespace platform::gtk
