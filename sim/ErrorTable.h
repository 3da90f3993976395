#pragma once
// The controller's error codes and the texts "TC1" reports for them. Later commands add
// their own codes here.

#include <string>

namespace ctlsim {

enum ErrorCode : int {
    ERROR_NONE = 0,
    ERROR_UNKNOWN_COMMAND = 1,
    ERROR_BAD_ARGUMENT = 2,
    ERROR_NO_SUCH_HANDLE = 3,
    ERROR_REFUSED = 4,
    ERROR_NOT_SUPPORTED = 5,
};

// The text of a code; "Unknown error" for a code without one.
const char* ErrorText(int code);

}  // namespace ctlsim
