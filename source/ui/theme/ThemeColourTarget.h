#pragma once

// What a theme activation recolours: the interface's look-and-feel, which
// lives above the theme and so is reached through this interface. Message
// thread only.

namespace ZibDesign
{
class ThemeColourTarget
{
public:
    // Copies the current ZIBColors into the target's colour table.
    virtual void applyThemeColours() = 0;

protected:
    ~ThemeColourTarget() = default;
};
} // namespace ZibDesign
