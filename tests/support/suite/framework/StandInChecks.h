#pragma once

class StandInTool;

// What every stand-in tool must show until its own work replaces it: its kind and title, the
// shared actions wired to the base's slots, Redock only while floating, and its one page.
void CheckStandInTool(StandInTool& tool, int kind);
