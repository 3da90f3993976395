/*
 * Fills an identity from a row of the model table and formats it as text. FromModelName looks the
 * name up, builds a fresh identity, settles the variant and derives the MAC; Default goes the same
 * way with the built-in name and serial number. SetVariant searches by ModelId, so that must be
 * set first.
 */
#include "sim/ControllerIdentity.h"

#include <cstdio>
#include <strings.h>

#include "helper/TervoHelper.h"

namespace ctlsim {

std::string ControllerIdentity::RevisionText() const
{
    // A controller in its operating-system mode names only its mode.
    if (ModelId == MODEL_OS) return ModelName;
    return ModelName + " Rev " + Version;
}

std::string ControllerIdentity::MacText() const
{
    // Six two-digit groups and five colons make 17 characters plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", Mac[0], Mac[1], Mac[2],
                  Mac[3], Mac[4], Mac[5]);
    return text;
}

bool ControllerIdentity::FromModelName(const std::string& name, std::uint32_t serial,
                                       ControllerIdentity& out)
{
    std::uint8_t id = TervoGetModelIdFromStr(name.c_str());
    const TervoModel* model = TervoFindModel(id);
    if (!model) return false;
    ControllerIdentity identity;
    identity.ModelId = id;
    identity.ModelName = model->Name;
    identity.SerialNumber = serial;
    // The version is the one field read from out, so a caller can preset it.
    identity.Version = out.Version.empty() ? kDefaultVersion : out.Version;
    identity.Axes = model->Axes;
    // A unit that comes in variants is the one its name says ("ZEB-Q500"), else its first one.
    identity.SetVariant(kDefaultIoVariant);
    for (const TervoModelVariant& variant : kTervoModelVariants) {
        if (variant.Id == id && strcasecmp(variant.Name, name.c_str()) == 0) {
            identity.SetVariant(variant.Variant);
            break;
        }
    }
    TervoMakeMac(id, serial, identity.Mac.data());
    out = identity;
    return true;
}

bool ControllerIdentity::SetVariant(int variant)
{
    const TervoModelVariant* row = TervoFindModelVariant(ModelId, variant);
    // A model without variants ends here: IoVariant stays 0 and ModelName keeps the table's text.
    if (row == nullptr) return false;
    IoVariant = variant;
    ModelName = row->Name;
    return true;
}

ControllerIdentity ControllerIdentity::Default()
{
    ControllerIdentity identity;
    identity.Version = kDefaultVersion;
    FromModelName(kDefaultModelName, kDefaultSerialNumber, identity);
    return identity;
}

}  // namespace ctlsim
