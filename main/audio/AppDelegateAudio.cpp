// Telling the page when the default audio output changes.
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"

void AppDelegate::watchAudioOutput()
{
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    audioWatch = std::make_unique<AudioDeviceWatcher>(toolkit_.audioOutput(), [weak] {
        auto self = weak.lock();
        if (!self) return;
        Log::line("default audio output changed");
        self->send("audioDevice");
    });
}
