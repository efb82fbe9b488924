// The pads, made when the page first uses them.
#include "main/app/AppDelegate.h"

GamepadFeed& AppDelegate::gamepadFeed()
{
    if (!gamepadFeed_) gamepadFeed_ = std::make_unique<GamepadFeed>(weak_from_this(), toolkit_);
    return *gamepadFeed_;
}
