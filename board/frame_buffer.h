// The display driver's frame buffer, as its two escapes describe it: the raw
// frame buffer record and the game API's device record. The boot, the
// system information dump and the console banner all ask through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/wince.h"

// What the driver answered to both escapes, made one after the other on the
// screen's device context. A record the driver does not fill stays zeroed
// (the game API's version word aside, which the query sets).
struct FrameBufferQuery {
    RawFrameBufferInfo raw{};
    GXDeviceInfo gx{};
    bool rawAnswered = false;
    bool gxAnswered = false;
};
FrameBufferQuery queryFrameBufferDriver();

struct FrameBufferGeometry {
    uint32_t address = 0; // virtual, in the program's space
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    bool operator==(const FrameBufferGeometry&) const = default;
};

// The raw record's geometry when the driver answered that escape, else the
// game API's when it answered that one; none when it answered neither.
std::optional<FrameBufferGeometry> frameBufferGeometry(const FrameBufferQuery& query);

// "FB1: form=.. bpp=.. fbaddr=<virtual>/<physical> x=../.. y=../.." for the
// raw record and "FB0: ..." for the game API's, with the physical address
// the caller found for the record's pointer. No line end.
std::string rawFrameBufferLine(const RawFrameBufferInfo& raw, uint32_t phys);
std::string gxFrameBufferLine(const GXDeviceInfo& gx, uint32_t phys);
