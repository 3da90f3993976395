#pragma once
// The BOOTP server. For now it only takes part in the service's lifetime; the server itself,
// its thread and its request list are filled in by later work.

class CBootpSrv {
public:
    // Watchdog step (once a second): drops requests that stayed unanswered too long.
    void OnWatchdogTick();
};
