#pragma once
// The filter parameters of an axis as the tuner's advanced page shows them; the two-letter names
// are the controller's own. A fresh record: every number 0, every flag false.

#include <QtCore/QtGlobal>

struct TunerAdvanceSetting {
    double KP = 0;
    double KD = 0;
    double KI = 0;
    double TM = 0;
    double IL = 0;
    double TL = 0;
    double TK = 0;
    double NF = 0;
    double NB = 0;
    double NZ = 0;
    double PL = 0;
    double IT = 0;
    double FA = 0;
    double FV = 0;
    bool CeramicAvailable = false;
    bool CeramicEnabled = false;
    double ZP = 0;
    double ZN = 0;
    qint32 DS = 0;
    qint32 DB = 0;
    qint32 CP = 0;
    bool CTAvailable = false;
    qint32 CT = 0;
    qint32 FC = 0;
    quint32 FN = 0;
    double K1 = 0;
    double K2 = 0;
    double K3 = 0;
};
