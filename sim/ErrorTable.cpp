#include "sim/ErrorTable.h"

namespace ctlsim {

namespace {

struct ErrorRow {
    int Code;
    const char* Text;
};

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
};

}  // namespace

const char* ErrorText(int code)
{
    for (const ErrorRow& row : kErrors)
        if (row.Code == code) return row.Text;
    return "Unknown error";
}

}  // namespace ctlsim
