#pragma once
// How a connection page reads its controller's answers into the controller description:
// the revision part, the catalogue id, the axis count ("MG_BV"), the data-record information
// ("QZ"), the remote-I/O variants and firmware flags, the program limits ("QP") and the option
// changes the service applied. Pure functions, so each rule can be checked on its own.

#include "data/catalogue/ControllerInfo.h"
#include "client/records/ConnectionAddress.h"
#include "client/records/DeviceInfo.h"

#include <QByteArray>
#include <QString>

namespace ControllerDescription {

// The language support lays axes into arrays of this size.
constexpr int kMaxAxes = 8;
constexpr int kRemoteIoModel = 0x41;
constexpr int kRemoteIoVariant = 0x1041;
constexpr int kQzParts = 4;

// From "Rev" (case-sensitive) to the end when it stands after the start; else empty.
QString RevisionPart(const QString& revisionText);
// The model id, or the remote-I/O variant for model 0x41 with a "ZEB-Q500..." model text.
int CatalogueId(int modelId, const QString& modelText);
// True for the models that get no axis or data-record query.
bool SkipsDeviceQueries(int modelId);
// The axis count from a cleaned "MG_BV" reply: false unless it is a finite number within int
// range whose truncation is at least 1; a count above kMaxAxes is kept as kMaxAxes.
bool ReadAxisCount(const QString& cleanedReply, int& count);
// Parts 1 to 3 of a cleaned "QZ" reply into qzInfo1..3; false when it has fewer than 4 parts.
bool ApplyQzReply(const QString& cleanedReply, ControllerInfo& controller);
// The "cer" flag, and for a model 0x41 the map-set variant and I/O ranges by qzInfo2 and the
// old-firmware flag from the revision part.
void ApplyFirmwareRules(const QString& revisionText, const QString& revisionPart,
                        ControllerInfo& controller);
// True when the revision part names firmware below 1.1.
bool IsFirmwareBelow11(const QString& revisionPart);
// maxProgCol and maxProgLine from the "PR" line of a "QP" reply.
void ApplyProgramLimits(const QByteArray& reply, ControllerInfo& controller);

// What the page tells the user about options the service applied differently from the
// connection string: the silent-mode text when silent differs, else "Option changed: ..."
// when any option the model supports differs, else empty.
QString OptionChangeText(const DeviceInfo& device, const ConnectionAddress& address,
                         const ControllerInfo& controller);

}  // namespace ControllerDescription
