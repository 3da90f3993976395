#pragma once

#include <QString>

// The tool link: elements "toolSource" and "toolTarget" under the root "module" of a module
// text, each with the attributes "tool" (kind key) and "window" (connection window id).

// Writes the link into the module text in place, reusing elements that are there. A text
// that is not XML is left unchanged (rewriting it would drop the tool's payload).
void AppendToolLink(QString& module, int sourceKind, int sourceWindow, int targetKind,
                    int targetWindow);

// Reads the link back: a missing element gives kind 8 and window -1; a missing "tool" gives
// 8; a missing or non-numeric "window" gives 0.
void ParseToolLink(const QString& module, int& sourceKind, int& sourceWindow, int& targetKind,
                   int& targetWindow);

// Links the text and posts a CToolEvent(type, kind, text) to the application object.
void PostToolEvent(int kind, int type, QString module, int sourceKind, int sourceWindow,
                   int targetKind, int targetWindow);

// Posts the launcher's "choose sources" event (kind 8, type 3801) with an empty module.
void PostChooseSourcesEvent(int sourceKind, int sourceWindow, int targetKind, int targetWindow);
