// Where the notificator's thread posts its message: the view implements it by posting an
// event to the user-interface thread. Post must not block and must be thread-safe. Not
// called PostMessage: windows.h makes that a macro, which would rename the method in
// some files and not in others, depending on the order of their includes.
#pragma once

#include <cstdint>

class IMessageTarget {
public:
    virtual void PostToTarget(std::uint32_t message, std::uint32_t wParam,
                              std::uint32_t lParam) = 0;

protected:
    ~IMessageTarget() = default;
};

// The notificator's message to its target.
constexpr std::uint32_t WM_APP_DRIVER_EVENT = 0x8002;
