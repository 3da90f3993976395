#pragma once
// The two service exports as the tray dialog calls them. The program binds them to the
// service library; tests bind them to fakes so no test starts the real service.

#include <cstdint>
#include <functional>

struct TrayServiceCalls {
    std::function<std::int16_t()> Start;  ///< starts the service; result not looked at
    std::function<std::int16_t()> Stop;   ///< stops the service; result not looked at
};
