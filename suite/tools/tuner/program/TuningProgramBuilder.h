#pragma once
// Builds the programs a tuning run downloads: a template compiled in under ":/tuner/" (or a file
// of the user's) read line by line, each line ended by a carriage return, and its backslash
// placeholders ("\Axis\", "\KpMin\", ...) filled from the panel's parameters and the test profile.
// Each operation returns the program text, empty when the file cannot be read.

#include <QtCore/QString>

#include "tools/tuner/program/TunerProfileSetting.h"
#include "tools/tuner/program/TuningProgramParameters.h"

class TuningProgramBuilder
{
public:
    static QString BuildFromFile(const QString& path, TuningProgramParameters parameters,
                                 TunerProfileSetting profile);
    static QString SubstitutePlaceholders(const QString& program,
                                          TuningProgramParameters parameters,
                                          TunerProfileSetting profile);

    static QString BuildCrossover(TuningProgramParameters parameters, TunerProfileSetting profile);
    static QString BuildAutocrossover(TuningProgramParameters parameters,
                                      TunerProfileSetting profile);
    static QString BuildIterative(TuningProgramParameters parameters, TunerProfileSetting profile);
    static QString BuildCurve(TuningProgramParameters parameters, TunerProfileSetting profile);
    static QString BuildStepResponse(TuningProgramParameters parameters,
                                     TunerProfileSetting profile);
    static QString BuildProfileResponse(TuningProgramParameters parameters,
                                        TunerProfileSetting profile);
    static QString BuildSineResponse(TuningProgramParameters parameters,
                                     TunerProfileSetting profile);
    // The profile's XQ file.
    static QString BuildXQProgram(TuningProgramParameters parameters, TunerProfileSetting profile);
};
