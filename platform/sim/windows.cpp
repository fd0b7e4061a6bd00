/*
 * Accepts an observer and the front-end's button, text and close requests without acting on them.
 */
#include "platform/sim/windows.h"
namespace sim {
WindowSystem::WindowSystem(Handheld&) {}
WindowSystem::~WindowSystem() = default;
void WindowSystem::setObserver(ScreenObserver*) {}
void WindowSystem::pressButton(int) {}
void WindowSystem::setControlText(int, const std::u16string&) {}
void WindowSystem::closeDialog() {}
}  // namespace sim
