#pragma once
// Result-code numbers shared by the service, the suite and the simulator.
// The texts are not shared: the service and the suite each keep their own table.

#include "common/TervoTypes.h"

namespace tervo {

enum ResultCode : TervoError {
    RESULT_OK = 0,

    ERR_NOT_SUPPORTED = -10,      // operation not supported or disabled
    ERR_NETWORK_SUBSYSTEM = -11,  // OS network subsystem failure
    ERR_ALREADY_OPEN = -12,       // resource is already created/opened
    ERR_NOT_AVAILABLE = -13,      // resource is not available
    ERR_CLOSED = -14,             // resource is closed or not initialised
    ERR_INIT_FAILED = -97,        // failed to initialise resources (handle)
    ERR_NO_MEMORY = -98,          // heap allocation failed
    ERR_SYSTEM = -99,             // general system failure

    ERR_INVALID_ARGUMENT = -100,  // invalid argument(s) or data
    ERR_BUFFER_TOO_SMALL = -101,  // insufficient buffer space
    ERR_DATA_DISCARDED = -102,    // buffered data discarded

    ERR_NOT_FOUND = -200,         // unable to locate controller/device
    ERR_TIMEOUT = -201,           // timed out
    ERR_INVALID_SOURCE = -202,    // invalid data source for operation
    ERR_NO_DATA = -203,           // no data available
    ERR_PREVIOUS_PENDING = -204,  // data from previous operation not processed
    ERR_CANCELLED = -205,         // read/write cancelled/aborted by user
    ERR_PENDING = -206,           // read/write pending
    ERR_LENGTH = -207,            // incorrect read/write length
    ERR_NO_TERMINATOR = -208,     // data did not end with terminating character

    ERR_IO_BUS = -300,     // OS IO bus error
    ERR_IO = -301,         // OS IO read/write error
    ERR_IO_CONFIG = -302,  // OS IO configuration error
    ERR_OS = -400,         // OS error

    ERR_SERVER_LOCKED = -500,        // server resource locked for dedicated use
    ERR_SERVER_BUSY = -501,          // server resource is not available
    ERR_NO_RESPONSE = -502,          // no response from server or controller
    ERR_IO_LOCKED = -503,            // IO resource is locked for dedicated use
    ERR_UPDATING_FIRMWARE = -504,    // updating firmware
    ERR_QUEUED_FOR_DELETION = -505,  // server resource is queued for deletion
    ERR_SERVER_CLOSED = -506,        // server resource is closed or not started
    ERR_DEVICE_RESETTING = -507,     // device is resetting
    ERR_SERVER_RESETTING = -508,     // server is resetting
    ERR_IP_EXISTS = -509,            // IP address already exists in network
    ERR_IP_NOT_FOUND = -510,         // unable to locate device IP address

    ERR_PROTOCOL = -590,          // error processing data transmission
    ERR_PROTOCOL_VERSION = -591,  // data transmission version incorrect
    MORE_DATA = -595,             // partial reply: more data follows (delay modes)
    ERR_SERVER_FAILURE = -599,    // unexpected/general server failure
};

inline constexpr bool IsSuccess(TervoError code)
{
    return code >= 0;
}

}  // namespace tervo
