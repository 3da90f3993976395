/*
 * Empties a descriptor table; its unique_ptr values delete the descriptors themselves.
 */
#include "data/records/RecordFieldDescriptor.h"

void ClearFieldDescriptors(RecordFieldTable& table)
{
    table.clear();
}
