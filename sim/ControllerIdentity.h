#pragma once
// Who the simulated controller says it is: model, serial number, MAC address and revision
// text, all taken from the shared model table so the service names it as a real one.

#include <array>
#include <cstdint>
#include <string>

namespace ctlsim {

struct ControllerIdentity {
    std::uint8_t ModelId = 0;
    std::string ModelName;
    std::uint32_t SerialNumber = 0;
    std::array<std::uint8_t, 6> Mac{};
    std::string Version;  // the part after " Rev "
    std::uint8_t Axes = 0;
    int IoVariant = 0;  // a remote-I/O unit's variant (model table), 0 for other models

    // "<model name> Rev <version>", the controller's answer to Ctrl-R Ctrl-V (without CR LF).
    std::string RevisionText() const;
    // "02:54:56:24:30:39".
    std::string MacText() const;

    // The identity of a table model; false (identity unchanged) when the name is in no row.
    static bool FromModelName(const std::string& name, std::uint32_t serial,
                              ControllerIdentity& out);
    // Makes it that variant of its model (its model text and record); false when the model has
    // no such variant.
    bool SetVariant(int variant);
    static ControllerIdentity Default();
};

// The simulator's default controller.
constexpr const char* kDefaultModelName = "VXR7040";
constexpr std::uint32_t kDefaultSerialNumber = 12345;
constexpr const char* kDefaultVersion = "2.1.0";
constexpr int kDefaultIoVariant = 1;

}  // namespace ctlsim
