// PXA27x USB: the OHCI host controller and its three root-hub ports, the
// device controller (UDC) and the port 2 / port 3 output configuration of
// the OTG transceiver logic.
#include <cstdint>

#include "dumpers/hw_dumpers.h"
#include "platform/devmem.h"

namespace {

constexpr uint32_t USBH_BASE = 0x4C000000;
constexpr uint32_t UHCREV = 0x00, UHCHCCA = 0x18, UHCPCED = 0x1C, UHCCHED = 0x20, UHCCCED = 0x24,
                   UHCBHED = 0x28, UHCBCED = 0x2C, UHCDHEAD = 0x30, UHCFMN = 0x3C, UHCRHDA = 0x48,
                   UHCRHPS1 = 0x54;
constexpr uint32_t UDCCR = 0x40600000, UP2OCR = 0x40600020, UP3OCR = 0x40600024;

const char* yesNo(bool set) {
    return set ? "yes" : "no";
}
const char* onOff(bool set) {
    return set ? "on" : "off";
}

uint32_t field(uint32_t va, unsigned low, unsigned width) {
    return (dev::read32(va) >> low) & ((1u << width) - 1);
}

void dumpHost(dumpPrinter printer, void* stream) {
    const uint32_t h = mapBlock(printer, stream, "USB host", USBH_BASE);
    if (!h) return;
    printer(stream, "  USB host revision   :                 %x\n", dev::read32(h + UHCREV));
    printer(stream, "  USB host comm. area :                 0x%8.8x\n", dev::read32(h + UHCHCCA));
    printer(stream, "  USB host PCED       :                 0x%8.8x\n", dev::read32(h + UHCPCED));
    printer(stream, "  USB host CHED       :                 0x%8.8x\n", dev::read32(h + UHCCHED));
    printer(stream, "  USB host CCED       :                 0x%8.8x\n", dev::read32(h + UHCCCED));
    printer(stream, "  USB host BHED       :                 0x%8.8x\n", dev::read32(h + UHCBHED));
    printer(stream, "  USB host BCED       :                 0x%8.8x\n", dev::read32(h + UHCBCED));
    printer(stream, "  USB host DHEAD      :                 0x%8.8x\n", dev::read32(h + UHCDHEAD));
    printer(stream, "  USB host UHCFMN16bit:                 0x%8.8x\n", dev::read32(h + UHCFMN));

    printReg(printer, stream, "UHCRHDA", h + UHCRHDA, "0");
    // NDP: the number of downstream ports of the root hub.
    printer(stream, "    - :       number of ports          %d\n", field(h + UHCRHDA, 0, 8));

    static const char* const names[] = {"UHCRHPS1", "UHCRHPS2", "UHCRHPS3"};
    static const char* const lines[3][6] = {
        {"  USB host RHPS1: speed (if currconnect) %hs\n",
         "  USB host RHPS1: power                  %hs\n",
         "  USB host RHPS1: current                %hs\n",
         "  USB host RHPS1: suspend                %hs\n",
         "  USB host RHPS1: enabled                %hs\n",
         "  USB host RHPS1: device connected       %hs\n"},
        {"  USB host RHPS2: speed (if currconnect) %hs\n",
         "  USB host RHPS2: power                  %hs\n",
         "  USB host RHPS2: current                %hs\n",
         "  USB host RHPS2: suspend                %hs\n",
         "  USB host RHPS2: enabled                %hs\n",
         "  USB host RHPS2: device connected       %hs\n"},
        {"  USB host RHPS3: speed (if currconnect) %hs\n",
         "  USB host RHPS3: power                  %hs\n",
         "  USB host RHPS3: current                %hs\n",
         "  USB host RHPS3: suspend                %hs\n",
         "  USB host RHPS3: enabled                %hs\n",
         "  USB host RHPS3: device connected       %hs\n"},
    };
    for (unsigned p = 0; p < 3; p++) {
        const uint32_t ps = h + UHCRHPS1 + 4 * p;
        printReg(printer, stream, names[p], ps, "0");
        printer(stream, lines[p][0], regBit(ps, 9) ? "low" : "full");
        printer(stream, lines[p][1], onOff(regBit(ps, 8)));
        printer(stream, lines[p][2], regBit(ps, 3) ? "over" : "ok");
        printer(stream, lines[p][3], onOff(regBit(ps, 2)));
        printer(stream, lines[p][4], yesNo(regBit(ps, 1)));
        printer(stream, lines[p][5], yesNo(regBit(ps, 0)));
    }
}

void printPullResistors(dumpPrinter printer, void* stream, uint32_t up2ocr) {
    printer(stream, "  UP2OCR output : D- pull up bypass            %hs\n",
            onOff(regBit(up2ocr, 7)));
    printer(stream, "  UP2OCR output : D+ pull up bypass            %hs\n",
            onOff(regBit(up2ocr, 6)));
    printer(stream, "  UP2OCR output : D- pull up                   %hs\n",
            onOff(regBit(up2ocr, 5)));
    printer(stream, "  UP2OCR output : D+ pull up                   %hs\n",
            onOff(regBit(up2ocr, 4)));
    printer(stream, "  UP2OCR output : D- pull down                 %hs\n",
            onOff(regBit(up2ocr, 3)));
    printer(stream, "  UP2OCR output : D+ pull down                 %hs\n",
            onOff(regBit(up2ocr, 2)));
}

void printUp3ocr(dumpPrinter printer, void* stream) {
    if (const uint32_t up3ocr = mapBlock(printer, stream, "UP3OCR", UP3OCR))
        printReg(printer, stream, "UP3OCR", up3ocr, "0");
}

} // namespace

int32_t dumpPxa27xUsb(dumpPrinter printer, void* stream, const uint32_t*) {
    dumpHost(printer, stream);

    if (const uint32_t udccr = mapBlock(printer, stream, "UDCCR", UDCCR)) {
        printReg(printer, stream, "UDCCR", udccr, "0");
        printer(stream, "  UDC control :  OTG enable %hs\n", yesNo(regBit(udccr, 31)));
        printer(stream, "  UDC control :  A-dev host alt. neg. proto. enable %hs\n",
                yesNo(regBit(udccr, 30)));
        printer(stream, "  UDC control :  A-dev host neg. proto. enable %hs\n",
                yesNo(regBit(udccr, 29)));
        printer(stream, "  UDC control :  B-dev host neg. proto. enable %hs\n",
                yesNo(regBit(udccr, 28)));
        printer(stream, "  UDC control :  remote wakeup %hs\n", yesNo(regBit(udccr, 16)));
        printer(stream, "  UDC control :   Active     Configuration  Number=   %d\n",
                field(udccr, 11, 2));
        printer(stream, "  UDC control :   Active     Interface      Number=   %d\n",
                field(udccr, 8, 3));
        printer(stream, "  UDC control :   Active Alt Iinerface Set. Number= %d\n",
                field(udccr, 5, 3));
        printer(stream, "  UDC control :  active %hs\n", yesNo(regBit(udccr, 1)));
        printer(stream, "  UDC control :  enabled %hs\n", yesNo(regBit(udccr, 0)));
    }

    if (const uint32_t up2ocr = mapBlock(printer, stream, "UP2OCR", UP2OCR)) {
        printReg(printer, stream, "UP2OCR", up2ocr, "0");
        printer(stream, "  UP2OCR output : on-chip host transceiver     %hs\n",
                onOff(regBit(up2ocr, 17)));
        printer(stream, "  UP2OCR output : output signals from          %hs\n",
                regBit(up2ocr, 16) ? "host" : "device");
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
        printer(stream, select[field(up2ocr, 24, 3)]);
        printer(stream, "  UP2OCR output : OTG ID read enable           %hs\n",
                onOff(regBit(up2ocr, 10)));
        printPullResistors(printer, stream, up2ocr);
    }

    printUp3ocr(printer, stream);
    return 1;
}

void dumpPxa27xUsbBrief(dumpPrinter printer, void* stream) {
    dumpHost(printer, stream);

    if (const uint32_t udccr = mapBlock(printer, stream, "UDCCR", UDCCR)) {
        printReg(printer, stream, "UDCCR", udccr, "0");
        printer(stream, "  UDC control :  OTG enable %hs\n", yesNo(regBit(udccr, 31)));
        printer(stream, "  UDC control :  remote wakeup %hs\n", yesNo(regBit(udccr, 16)));
        printer(stream, "  UDC control :  active %hs\n", yesNo(regBit(udccr, 1)));
        printer(stream, "  UDC control :  enabled %hs\n", yesNo(regBit(udccr, 0)));
    }

    if (const uint32_t up2ocr = mapBlock(printer, stream, "UP2OCR", UP2OCR)) {
        printReg(printer, stream, "UP2OCR", up2ocr, "0");
        printer(stream, "  UP2OCR output : host controller transceiver  %hs\n",
                onOff(regBit(up2ocr, 17)));
        printer(stream, "  UP2OCR output : signals                      %hs\n",
                regBit(up2ocr, 16) ? "host" : "device");
        printPullResistors(printer, stream, up2ocr);
    }

    printUp3ocr(printer, stream);
}
