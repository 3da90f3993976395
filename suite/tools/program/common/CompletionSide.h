#pragma once

// Where the Terminal's and the Editor's completion differ in what they offer. Everything else
// about completion is the same in both tools; differences in how an offer is shown or inserted
// belong to each tool's adapter (pop-up, insertion point, back count).
struct CompletionSide {
    // The text examined starts with the controller's prompt ':', which is not part of the
    // statement (Terminal).
    bool skipPrompt = false;
    // Labels of the document complete a '#' inside a statement and are the choices of a
    // label argument (Editor).
    bool offerLabels = false;
    // Axis, plane and imaginary-axis choices of a command that sets a value keep the cursor
    // before the blank behind "=" (Editor); otherwise they are inserted whole (Terminal).
    bool axisChoiceStopsAtValue = false;

    static CompletionSide Terminal() { return {true, false, false}; }
    static CompletionSide Editor() { return {false, true, true}; }
};
