#pragma once
// The communication log of a connection with the "-commlog" option: every block of bytes
// sent to the controller and every response read from it, with a millisecond time stamp,
// in a text file of the connection's own. A file that cannot be created turns the log off
// for that connection and changes nothing else.

#include <cstddef>

#include "transport/CommLogFile.h"

// Local time to the millisecond, as it appears in the file name and in every record.
struct CommLogTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Characters of an address that cannot stand in a file name become this.
constexpr char kCommLogNameReplacement = '_';
// Room for a log file name: a folder and an address of 255 characters each, and the rest.
constexpr std::size_t kCommLogNameSize = 1024;

CommLogTime CommLogNow();

// "<folder>/TervoSuite_<address>_YYYY.MM.DD_hh.mm.ss.mmm.log", or without the folder and
// its '/' when folder is null or empty (then relative to the current directory). In the
// address '/', '\\', ':' and control characters are replaced by kCommLogNameReplacement.
void FormatCommLogName(char* out, std::size_t size, const char* folder, const char* address,
                       const CommLogTime& time);

// Opens the communication log of a connection into file, named after the address and the
// local time now, unless file is open already. On failure the file stays closed.
void MakeCommLogName(CommLogFile& file, const char* folder, const char* address);

// One record of bytes sent to the controller. Nothing without bytes, a file or a count
// above 0.
void CommLogWrite(const void* bytes, int count, CommLogFile* file);
// One record of bytes read from the controller, on the same conditions.
void CommLogRead(const void* bytes, int count, CommLogFile* file);
// Ends the log of a connection; a later MakeCommLogName starts a new file.
void CommLogClose(CommLogFile* file);
