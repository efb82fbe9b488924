#pragma once
// A registration with a platform service; destroying it stops the callbacks.

namespace platform {

class Subscription {
public:
    virtual ~Subscription() = default;
};

} // namespace platform
