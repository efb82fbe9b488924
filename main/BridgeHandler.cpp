#include "main/BridgeHandler.h"

#include "main/AppDelegate.h"

void BridgeHandler::didReceive(const JsonValue& body)
{
    if (auto delegate = app.lock()) delegate->handle(body);
}

void BridgeHandler::didRefuse(const std::optional<std::string>& command, const std::string& reason)
{
    if (auto delegate = app.lock()) delegate->refuse(command, reason);
}

void BridgeHandler::didLeaveOut(const std::optional<std::string>& command, const std::string& where)
{
    if (auto delegate = app.lock()) delegate->leftOut(command, where);
}
