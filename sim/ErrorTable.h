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
    ERROR_LINE_TOO_LONG = 6,     // a downloaded program line of the model's width or more
    ERROR_PROGRAM_TOO_LONG = 7,  // more program lines than the model holds
    ERROR_BAD_PROGRAM_LINE = 8,  // a program line the controller will not take
    ERROR_UNDEFINED_NAME = 9,    // a variable, array or operand that does not exist
    ERROR_NO_SPACE = 10,         // no room for another variable or for the array's elements
    ERROR_BAD_EXPRESSION = 11,
    ERROR_INDEX_OUT_OF_RANGE = 12,
    ERROR_NO_SUCH_LABEL = 13,
    ERROR_STACK_DEPTH = 14,  // subroutines nested too deep, or EN with nothing to return to
    ERROR_BEGIN_WHILE_MOVING = 15,
    ERROR_NO_PROGRAM = 16,
    ERROR_NO_MOTION = 17,  // the axis did not move when it was driven
};

// The text of a code; "Unknown error" for a code without one.
const char* ErrorText(int code);

}  // namespace ctlsim
