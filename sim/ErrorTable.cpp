/*
 * Finds the text of an error code by scanning a constant table from the top, so the order of the
 * rows is free as long as no code appears twice.
 */
#include "sim/ErrorTable.h"

namespace ctlsim {

namespace {

struct ErrorRow {
    int Code;
    const char* Text;
};

// A code added to the enum needs a row here as well; the compiler does not ask for it, and
// ErrorText then gives its fallback text.
constexpr ErrorRow kErrors[] = {
    {ERROR_NONE, "No error"},
    {ERROR_UNKNOWN_COMMAND, "Unrecognized command"},
    {ERROR_BAD_ARGUMENT, "Invalid argument"},
    {ERROR_NO_SUCH_HANDLE, "Handle not in use"},
    {ERROR_REFUSED, "Command refused"},
    {ERROR_NOT_SUPPORTED, "Not supported by this model"},
    {ERROR_LINE_TOO_LONG, "Program line too long"},
    {ERROR_PROGRAM_TOO_LONG, "Program too long"},
    {ERROR_BAD_PROGRAM_LINE, "Invalid program line"},
    {ERROR_UNDEFINED_NAME, "Undefined variable or array"},
    {ERROR_NO_SPACE, "Out of variable or array space"},
    {ERROR_BAD_EXPRESSION, "Invalid expression"},
    {ERROR_INDEX_OUT_OF_RANGE, "Array index out of range"},
    {ERROR_NO_SUCH_LABEL, "Label not found"},
    {ERROR_STACK_DEPTH, "Subroutine stack error"},
    {ERROR_BEGIN_WHILE_MOVING, "Begin not valid while running"},
    {ERROR_NO_PROGRAM, "No program to execute"},
    {ERROR_NO_MOTION, "No motion from the axis"},
};

}  // namespace

// The result points to a string literal, so it stays valid and is never freed.
const char* ErrorText(int code)
{
    for (const ErrorRow& row : kErrors)
        if (row.Code == code) return row.Text;
    return "Unknown error";
}

}  // namespace ctlsim
