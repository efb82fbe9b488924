/*
 * Passes page messages to the AppDelegate, dropping them once it is gone.
 */
#include "main/bridge/BridgeHandler.h"

#include "main/app/AppDelegate.h"

void BridgeHandler::didReceive(const platform::PageValue& body)
{
    if (auto delegate = app.lock()) delegate->handle(body);
}
