#pragma once
// The two exports of the service library. Both always return 0.

#include <cstdint>

#define TERVO_EXPORT __attribute__((visibility("default")))

extern "C" {
TERVO_EXPORT std::int16_t StartTervoService();
TERVO_EXPORT std::int16_t StopTervoService();
}
