// The pad module's entry point, loaded by ModuleGamepads.
#include "platform/gtk/SdlGamepads.h"
#include "platform/linux/ModuleGamepads.h"

extern "C" __attribute__((visibility("default"))) platform::Gamepads* vesk_make_gamepads()
{
    return new platform::gtk::SdlGamepads();
}
