#pragma once
// Included by a target that makes and frees large objects for every input (a session's 20 KB
// socket buffer, a parsed document), once per program.
//
// The sanitizer holds freed memory back from reuse for a while (its quarantine, 256 MB by
// default) to catch a use after free. With inputs that free megabytes, every input then lands
// on pages never touched before, and faulting them in took most of an input's time. 4 MB still
// holds back the memory of the last hundreds of inputs: enough to catch a use after free within
// an input and well beyond it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=4";
}
