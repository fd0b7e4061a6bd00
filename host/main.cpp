// Host entry: options, profile, handheld, then the program's WinMain.
#include "platform/cpu.h"
#include "platform/sim/handheld.h"
#include "platform/wince.h"
int main(int, char**) {
    sim::Options options;
    sim::Handheld machine(options);
    return WinMain(nullptr, nullptr, nullptr, 0);
}
