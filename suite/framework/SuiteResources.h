#pragma once

// Makes the suite's compiled-in icons (":/icon/...") available. They live in a static
// library, whose resource initialiser the linker would otherwise drop; safe to call often.
void InitSuiteResources();
