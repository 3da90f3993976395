#pragma once
// The Qt application object of a test program that needs an event loop (timers, queued
// signals), made once on the test program's main thread and kept until the program ends.

#include <QCoreApplication>

#include <functional>

namespace testsupport {

// The program's QCoreApplication, created on first use.
QCoreApplication& CoreApplication();

// Runs the event loop until done() holds or timeoutMs pass; returns done().
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Runs the event loop for about ms milliseconds.
void ProcessEventsFor(int ms);

}  // namespace testsupport
