#include "shell/connection/CConnFrame.h"
