#pragma once

// A window whose data-record subscription is still to be made, or to be withdrawn.
struct WatchWindowRequest {
    int window = 0;
    int sender = -1;
    int requester = 0;
};
