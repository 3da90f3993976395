#pragma once

#include <functional>

class CTervoTool;
class QWidget;

// The one place that maps tool kinds to tool classes. Tests put a creator of their own in its
// place (a recording tool, for instance) and take it out again with an empty function.
namespace ToolFactory {

using Creator = std::function<CTervoTool*(int kind, QWidget* parent)>;

// A new tool of the kind with the parent; the blank tool for a kind without a class.
CTervoTool* CreateTool(int kind, QWidget* parent);
// Replaces the built-in mapping; an empty creator restores it.
void SetCreator(Creator creator);

}  // namespace ToolFactory
