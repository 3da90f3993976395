#pragma once
// The display settings of one scope curve as the Scope stores them per source: eleven fields
// joined by '$' (offset, division, tick, d/dt, AC coupling, behaviour mode, permitted display
// options, display option, signedness, multiplier, custom offset). Qt Core only, so that the
// reader can be fuzzed on its own.
#include <QString>

struct ScopeCurveSettings {
    static constexpr int kFieldCount = 11;

    double offset = 0.0;
    double division = 0.0;
    double tick = 0.0;
    bool derivative = false;
    bool acCoupling = false;
    bool behaviorMode = false;
    int permittedOptions = 0;
    int displayOption = 0;
    int signedness = 0;
    double multiplier = 0.0;
    double customOffset = 0.0;

    // The text; numbers with six significant digits, flags "true" or "false".
    QString Write() const;
    // Reads a text; false (and nothing changed) unless it splits into exactly eleven fields.
    // Unreadable numbers read 0; a flag is on when its trimmed text is "true" in any case.
    bool Read(const QString& text);
};
