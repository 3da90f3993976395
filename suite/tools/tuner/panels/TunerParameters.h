#pragma once
// The starting value of every control of the four tuning method panels. Each panel's Restore
// Defaults builds a fresh record and takes its share; nothing writes it afterwards. There is no
// default for the Manual panel's gains: they come from the axis.

struct TunerParameters {
    // Crossover
    double CrossoverMagnitude = 5.0;  // V
    int CrossoverDuration = 20;       // ms
    bool CrossoverAutoTune = false;
    int CrossoverAxis = 0;
    int CrossoverProfile = 0;    // "Step Response"
    int CrossoverResponse = 30;  // Hz

    // Iterative ("General")
    int IterativeDistance = 500;   // counts
    int IterativeSpeed = 100000;   // counts a second
    int IterativeAcDc = 10000000;  // counts a second squared
    int IterativeAxis = 0;
    int IterativeProfile = 1;  // "Profiled Move"
    double IterativeKDMax = 4095;
    double IterativeKDMin = 10;
    double IterativeKDInc = 10;
    double IterativeKPMax = 1023.75;
    double IterativeKPMin = 1;
    double IterativeKPInc = 1;
    double IterativeKIMax = 255;
    double IterativeKIMin = 0;
    double IterativeKIInc = 0.25;

    // Curve follower
    int FollowerMagnitude = 1000;  // counts
    int FollowerFrequency = 1;     // Hz
    int FollowerAxis = 0;
    int FollowerProfile = 2;  // "Sine Wave"
    double FollowerKDMax = 4095;
    double FollowerKDMin = 10;
    double FollowerKDInc = 10;
    double FollowerKPMax = 1023.75;
    double FollowerKPMin = 1;
    double FollowerKPInc = 1;
    double FollowerKIMax = 255;
    double FollowerKIMin = 0;
    double FollowerKIInc = 0.25;

    // Manual
    bool ManualLoop = false;
    int ManualAxis = 0;
    int ManualProfile = 1;  // "Profiled Move"
};
