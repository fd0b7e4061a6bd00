// PXA27x USB: the OHCI host controller and its three root-hub ports, the
// device controller (UDC) and the port 2 / port 3 output configuration of
// the OTG transceiver logic.
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "platform/devmem.h"
#include "platform/regs/udc.h"
#include "platform/regs/usbhost.h"

namespace {

using pxa::USBH_BASE;
using namespace pxa::uhc;
using pxa::UDCCR, pxa::UP2OCR, pxa::UP3OCR;

const char* yesNo(bool set) {
    return set ? "yes" : "no";
}
const char* onOff(bool set) {
    return set ? "on" : "off";
}

// A line that names the state of one bit: format takes set or clear.
struct bitLine {
    const char* format;
    // A bit number counted from 0, not a mask: 9 picks the bit worth 0x200.
    unsigned bit;
    const char* set;
    const char* clear;
};

// Takes the mapped address of the register, not its contents, and leaves the lookup of the bit to
// regBit. The text returned is one of the literals in the table row, so the caller has nothing to
// free.
const char* bitText(uint32_t va, const bitLine& line) {
    return regBit(va, line.bit) ? line.set : line.clear;
}

void dumpHost(dumpPrinter printer, void* stream) {
    // A zero address ends the host section only. dumpUsb gets no result from here and goes on to
    // the device controller and the port 2 and 3 registers.
    const uint32_t h = mapBlock(printer, stream, "USB host", USBH_BASE);
    if (!h) return;
    // Each format must hold exactly one conversion, since the loop below passes just the word read
    // at h + offset. A new register needs only a row here, and the rows print in table order.
    static constexpr struct {
        const char* format;
        uint32_t offset;
    } words[] = {
        {"  USB host revision   :                 %x\n", UHCREV},
        {"  USB host comm. area :                 0x%8.8x\n", UHCHCCA},
        {"  USB host PCED       :                 0x%8.8x\n", UHCPCED},
        {"  USB host CHED       :                 0x%8.8x\n", UHCCHED},
        {"  USB host CCED       :                 0x%8.8x\n", UHCCCED},
        {"  USB host BHED       :                 0x%8.8x\n", UHCBHED},
        {"  USB host BCED       :                 0x%8.8x\n", UHCBCED},
        {"  USB host DHEAD      :                 0x%8.8x\n", UHCDHEAD},
        {"  USB host UHCFMN16bit:                 0x%8.8x\n", UHCFMN},
    };
    for (const auto& w : words)
        printer(stream, w.format, dev::read32(h + w.offset));

    printReg(printer, stream, "UHCRHDA", h + UHCRHDA, "0");
    // NDP: the number of downstream ports of the root hub.
    printer(stream, "    - :       number of ports          %d\n", regField(h + UHCRHDA, 0, 8));

    // Root-hub port status; format takes the port number, then the text.
    static constexpr bitLine portLines[] = {
        {"  USB host RHPS%d: speed (if currconnect) %hs\n", 9, "low", "full"},
        {"  USB host RHPS%d: power                  %hs\n", 8, "on", "off"},
        {"  USB host RHPS%d: current                %hs\n", 3, "over", "ok"},
        {"  USB host RHPS%d: suspend                %hs\n", 2, "on", "off"},
        {"  USB host RHPS%d: enabled                %hs\n", 1, "yes", "no"},
        {"  USB host RHPS%d: device connected       %hs\n", 0, "yes", "no"},
    };
    static const char* const names[] = {"UHCRHPS1", "UHCRHPS2", "UHCRHPS3"};
    // p counts from 0 for the names table, while UHCRHPS and the printed text count ports from 1.
    // With p = 0 the loop prints UHCRHPS1, reads UHCRHPS(1) and writes "RHPS1". The bound must
    // match the number of names.
    for (unsigned p = 0; p < 3; p++) {
        const uint32_t ps = h + UHCRHPS(p + 1);
        printReg(printer, stream, names[p], ps, "0");
        // All six lines are printed whatever the port's state. The speed line therefore shows
        // "full" on an empty port too, where bit 9 is clear; it means something only if the last
        // line, bit 0, says a device is connected.
        for (const bitLine& l : portLines)
            printer(stream, l.format, p + 1, bitText(ps, l));
    }
}

// The up2ocr argument is the mapped address of the register, as dumpUp2ocr got it from mapBlock,
// and must not be zero; passing the register's value would make bitText look up a wrong address.
void printPullResistors(dumpPrinter printer, void* stream, uint32_t up2ocr) {
    static constexpr bitLine pulls[] = {
        {"  UP2OCR output : D- pull up bypass            %hs\n", 7, "on", "off"},
        {"  UP2OCR output : D+ pull up bypass            %hs\n", 6, "on", "off"},
        {"  UP2OCR output : D- pull up                   %hs\n", 5, "on", "off"},
        {"  UP2OCR output : D+ pull up                   %hs\n", 4, "on", "off"},
        {"  UP2OCR output : D- pull down                 %hs\n", 3, "on", "off"},
        {"  UP2OCR output : D+ pull down                 %hs\n", 2, "on", "off"},
    };
    // These formats take the text alone. The port lines of dumpHost share the same struct but want
    // a port number first, so the two tables cannot share one loop.
    for (const bitLine& l : pulls)
        printer(stream, l.format, bitText(up2ocr, l));
}

// The device controller; the brief form leaves out the OTG negotiation
// enables and the active configuration, interface and alternate setting.
void dumpUdc(dumpPrinter printer, void* stream, bool full) {
    // Holds an address despite its name: the regBit and regField calls below take it as the place
    // to look, not as the value.
    const uint32_t udccr = mapBlock(printer, stream, "UDCCR", UDCCR);
    if (!udccr) return;
    printReg(printer, stream, "UDCCR", udccr, "0");
    printer(stream, "  UDC control :  OTG enable %hs\n", yesNo(regBit(udccr, 31)));
    if (full) {
        printer(stream, "  UDC control :  A-dev host alt. neg. proto. enable %hs\n",
                yesNo(regBit(udccr, 30)));
        printer(stream, "  UDC control :  A-dev host neg. proto. enable %hs\n",
                yesNo(regBit(udccr, 29)));
        printer(stream, "  UDC control :  B-dev host neg. proto. enable %hs\n",
                yesNo(regBit(udccr, 28)));
    }
    printer(stream, "  UDC control :  remote wakeup %hs\n", yesNo(regBit(udccr, 16)));
    if (full) {
        // regField takes the lowest bit and the width, so the three numbers lie side by side in
        // bits 12-11, 10-8 and 7-5. A register value of 0xA20 gives configuration 1, interface 2
        // and alternate setting 1.
        printer(stream, "  UDC control :   Active     Configuration  Number=   %d\n",
                regField(udccr, 11, 2));
        printer(stream, "  UDC control :   Active     Interface      Number=   %d\n",
                regField(udccr, 8, 3));
        printer(stream, "  UDC control :   Active Alt Iinerface Set. Number= %d\n",
                regField(udccr, 5, 3));
    }
    printer(stream, "  UDC control :  active %hs\n", yesNo(regBit(udccr, 1)));
    printer(stream, "  UDC control :  enabled %hs\n", yesNo(regBit(udccr, 0)));
}

// Port 2 output configuration; the brief form words the transceiver and
// signal lines its own way and leaves out the output select and OTG ID.
void dumpUp2ocr(dumpPrinter printer, void* stream, bool full) {
    const uint32_t up2ocr = mapBlock(printer, stream, "UP2OCR", UP2OCR);
    if (!up2ocr) return;
    printReg(printer, stream, "UP2OCR", up2ocr, "0");
    // Only the wording depends on full. Both formats take a single text, so the one argument after
    // them serves either; a change to the conversions of one must be made in the other.
    printer(stream,
            full ? "  UP2OCR output : on-chip host transceiver     %hs\n"
                 : "  UP2OCR output : host controller transceiver  %hs\n",
            onOff(regBit(up2ocr, 17)));
    printer(stream,
            full ? "  UP2OCR output : output signals from          %hs\n"
                 : "  UP2OCR output : signals                      %hs\n",
            regBit(up2ocr, 16) ? "host" : "device");
    if (full) {
        // Indexed by a three-bit field, so it needs exactly eight entries, and then no register
        // value can run past the end. A value of 0x05000000 has 5 in bits 26-24 and picks the
        // "HOST OTG" line.
        static const char* const select[8] = {
            "  UP2OCR output : select off\n",
            "  UP2OCR output : select not used\n",
            "  UP2OCR output : DEV  single + GPIO + ext. transceiver\n",
            "  UP2OCR output : HOST single + GPIO + ext. transceiver\n",
            "  UP2OCR output : DEV  OTG           + ext. transceiver\n",
            "  UP2OCR output : HOST OTG           + ext. transceiver\n",
            "  UP2OCR output : HOST               + ext. charge pump\n",
            "  UP2OCR output : DEV                + ext. charge pump\n",
        };
        // The entry is itself the format and no arguments follow, so the table's texts must not
        // contain a percent sign, and each brings its own line end.
        printer(stream, select[regField(up2ocr, 24, 3)]);
        printer(stream, "  UP2OCR output : OTG ID read enable           %hs\n",
                onOff(regBit(up2ocr, 10)));
    }
    printPullResistors(printer, stream, up2ocr);
}

// Each section maps its own registers, so one that cannot be mapped is left out without stopping
// those after it. The host section takes no full flag and reads the same in both forms.
void dumpUsb(dumpPrinter printer, void* stream, bool full) {
    dumpHost(printer, stream);
    dumpUdc(printer, stream, full);
    dumpUp2ocr(printer, stream, full);
    // Port 3 gets the raw register line only, with no decoded bits, in the full and the brief form
    // alike.
    if (const uint32_t up3ocr = mapBlock(printer, stream, "UP3OCR", UP3OCR))
        printReg(printer, stream, "UP3OCR", up3ocr, "0");
}

} // namespace

// The result is 1 even when blocks could not be mapped, so it does not tell whether anything was
// decoded. The argument array is ignored.
int32_t dumpPxa27xUsb(dumpPrinter printer, void* stream, const uint32_t*) {
    dumpUsb(printer, stream, true);
    return 1;
}

void dumpPxa27xUsbBrief(dumpPrinter printer, void* stream) {
    dumpUsb(printer, stream, false);
}
