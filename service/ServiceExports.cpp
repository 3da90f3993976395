#include "TervoSrv.h"

// Placeholder until the service lifetime lands.
std::int16_t StartTervoService() { return 0; }
std::int16_t StopTervoService() { return 0; }
