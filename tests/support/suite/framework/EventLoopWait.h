#pragma once

#include <functional>

// Runs the Qt event loop until the condition holds or timeoutMs pass; the condition's last
// value. Tests wait on what they expect rather than sleeping a fixed time.
bool WaitWithEvents(const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the event loop for a while: only where the behaviour under test is that nothing
// happens within a time.
void RunEventsFor(int milliseconds);
