/*
 * Passes a page message on to the delegate only while that object is still alive.
 */
#include "main/BridgeHandler.h"

#include "main/AppDelegate.h"

void BridgeHandler::didReceive(const platform::PageValue& body)
{
    if (auto delegate = app.lock()) delegate->handle(body);
}
