#pragma once

#include "data/catalogue/ControllerInfo.h"

// The remote-I/O units differ in banks, analog channels, encoders and where their record keeps
// them. The model code and the third number of "QZ" tell them apart.
enum class RemoteIoVariant {
    Q,   // 64 outputs, one input bank, one encoder, no analog channels
    S2,  // two banks, eight analog channels
    E2,  // two banks, eight analog channels, four encoders
    S3,  // three banks, eight analog channels
    E3,  // three banks, eight analog channels, four encoders
    S6,  // six banks, eight analog channels
    Other
};

// The model code of the units with 64 outputs.
constexpr int kRemoteIoQFlag = 0x1041;

RemoteIoVariant RemoteIoVariantOf(const ControllerInfo& info);
// E2 and E3 have four encoders.
bool HasFourEncoders(RemoteIoVariant variant);
