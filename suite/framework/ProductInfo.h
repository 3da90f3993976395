#pragma once

#include <QString>

// The product's name, version and the maker's addresses. The addresses are ours, under the
// reserved .example domain, until the maker's real ones are known.
namespace ProductInfo {

inline QString Name()
{
    return QStringLiteral("TervoSuite");
}
inline QString Version()
{
    return QStringLiteral("1.0.3.1059");
}
// "TervoSuite 1.0.3.1059": About title line and support mail subject.
inline QString NameAndVersion()
{
    return Name() + QLatin1Char(' ') + Version();
}
inline QString OrganisationDomain()
{
    return QStringLiteral("tervo.example");
}
inline QString HomePage()
{
    return QStringLiteral("https://www.tervo.example/");
}
// The version is appended to this address.
inline QString FeedbackPage()
{
    return QStringLiteral("https://www.tervo.example/feedback?version=");
}
inline QString SupportAddress()
{
    return QStringLiteral("support@tervo.example");
}
inline QString Notice()
{
    return QStringLiteral(
        "Copyright (C) Tervo project. All rights reserved.\n"
        "TervoSuite works with the motion controllers and remote-I/O units of the family\n"
        "through the Tervo service.");
}

}  // namespace ProductInfo
