#pragma once
// The registry of client sessions. For now it only takes part in the service's lifetime; the
// sessions, their deletion list and their clean-up are filled in by later work.

class CDBClient {
public:
    // Watchdog step (once a second): deletes the sessions queued for deletion.
    void OnWatchDogTick();
};
