// PXA27x USB dumper: host controller and root hub, device controller, OTG
// output configuration; the full and the brief form.
#include "dumpers/hw_dumpers.h"
#include "tests/dumpers/dumper_fixture.h"

namespace dumptest {
namespace {

// Checks the text of the USB register dump against values planted in a simulated PXA27x. SetUp
// writes the registers over the bus, hostPart() builds the expected host lines, and the tests add
// the device controller and output lines before comparing. The full form is the whole output of
// one command, while the brief form is cut out of a larger dump. Many expected lines are literals
// that repeat what SetUp wrote, so a value changed there must be changed in the lists too.
constexpr uint32_t USBH = 0x4C000000;
constexpr uint32_t UDCCR = 0x40600000, UP2OCR = 0x40600020, UP3OCR = 0x40600024;

class Pxa27xUsb : public DumperTest {
  protected:
    void SetUp() override {
        DumperTest::SetUp();
        bus().write32(USBH + 0x18, 0xA3F00000); // HCCA
        bus().write32(USBH + 0x20, 0xA3F00100); // control list head
        // 0x30B sets bits 0, 1, 3, 8 and 9: connected, enabled, over-current, powered and low
        // speed. Port 2 has only bit 2 set, so the two ports give opposite answers on each of the
        // six flag lines.
        bus().write32(USBH + 0x54, 0x0000030B); // port 1: low-speed device, powered, over-current
        bus().write32(USBH + 0x58, 0x00000004); // port 2: suspended
        bus().write32(USBH + 0x5C, 0x00000100); // port 3: powered, empty
        // Bits 31 to 28 are the OTG and negotiation enables and bit 16 is remote wakeup. Bits
        // 12-11 hold configuration 3, bits 10-8 interface 7 and bits 7-5 alternate setting 5; the
        // low two bits are active and enabled. Three different numbers make swapped fields show.
        bus().write32(UDCCR, 0xF0011FA3);
        // The top byte, 7, picks the last text of the select table in OutputSelectLines. Bits 17
        // and 16 turn on the host transceiver and host signals, 0xFC sets the six pull resistor
        // bits, and the clear bit 10 prints OTG ID read as off.
        bus().write32(UP2OCR, 0x070300FC);
        bus().write32(UP3OCR, 0x00000003);
    }

    // Builds the 32 lines that open both forms. Registers written in SetUp appear as literals; the
    // others are read back from the bus, so their starting values do not matter as long as nothing
    // changes them before the dump runs.
    Lines hostPart() {
        auto hex = [this](uint32_t off) { return memtest::hex(bus().read32(USBH + off)); };
        char revision[64];
        snprintf(revision, sizeof revision, "  USB host revision   :                 %x",
                 bus().read32(USBH));
        Lines l = {
            revision,
            "  USB host comm. area :                 0xa3f00000",
            "  USB host PCED       :                 0x" + hex(0x1C),
            "  USB host CHED       :                 0xa3f00100",
            "  USB host CCED       :                 0x" + hex(0x24),
            "  USB host BHED       :                 0x" + hex(0x28),
            "  USB host BCED       :                 0x" + hex(0x2C),
            "  USB host DHEAD      :                 0x" + hex(0x30),
            "  USB host UHCFMN16bit:                 0x" + hex(0x3C),
            bits("UHCRHDA", bus().read32(USBH + 0x48), "0"),
            "    - :       number of ports          3",
            bits("UHCRHPS1", 0x30B, "0"),
            "  USB host RHPS1: speed (if currconnect) low",
            "  USB host RHPS1: power                  on",
            "  USB host RHPS1: current                over",
            "  USB host RHPS1: suspend                off",
            "  USB host RHPS1: enabled                yes",
            "  USB host RHPS1: device connected       yes",
            bits("UHCRHPS2", 0x004, "0"),
            "  USB host RHPS2: speed (if currconnect) full",
            "  USB host RHPS2: power                  off",
            "  USB host RHPS2: current                ok",
            "  USB host RHPS2: suspend                on",
            "  USB host RHPS2: enabled                no",
            "  USB host RHPS2: device connected       no",
            bits("UHCRHPS3", 0x100, "0"),
            "  USB host RHPS3: speed (if currconnect) full",
            "  USB host RHPS3: power                  on",
            "  USB host RHPS3: current                ok",
            "  USB host RHPS3: suspend                off",
            "  USB host RHPS3: enabled                no",
            "  USB host RHPS3: device connected       no",
        };
        return l;
    }
};

// Bits 7 to 2 of UP2OCR, all set by 0xFC. Both forms print these six lines alike, so they share
// one list.
const Lines pullResistors = {
    "  UP2OCR output : D- pull up bypass            on",
    "  UP2OCR output : D+ pull up bypass            on",
    "  UP2OCR output : D- pull up                   on",
    "  UP2OCR output : D+ pull up                   on",
    "  UP2OCR output : D- pull down                 on",
    "  UP2OCR output : D+ pull down                 on",
};

TEST_F(Pxa27xUsb, FullForm) {
    // Confirms that the simulated registers kept what SetUp wrote, so that a later mismatch points
    // at the decoding.
    ASSERT_EQ(bus().read32(UDCCR), 0xF0011FA3u);
    ASSERT_EQ(bus().read32(UP2OCR), 0x070300FCu);
    Lines expected = hostPart();
    const Lines device = {
        bits("UDCCR", 0xF0011FA3, "0"),
        "  UDC control :  OTG enable yes",
        "  UDC control :  A-dev host alt. neg. proto. enable yes",
        "  UDC control :  A-dev host neg. proto. enable yes",
        "  UDC control :  B-dev host neg. proto. enable yes",
        "  UDC control :  remote wakeup yes",
        "  UDC control :   Active     Configuration  Number=   3",
        "  UDC control :   Active     Interface      Number=   7",
        "  UDC control :   Active Alt Iinerface Set. Number= 5",
        "  UDC control :  active yes",
        "  UDC control :  enabled yes",
        bits("UP2OCR", 0x070300FC, "0"),
        "  UP2OCR output : on-chip host transceiver     on",
        "  UP2OCR output : output signals from          host",
        "  UP2OCR output : DEV                + ext. charge pump",
        "  UP2OCR output : OTG ID read enable           off",
    };
    expected.insert(expected.end(), device.begin(), device.end());
    expected.insert(expected.end(), pullResistors.begin(), pullResistors.end());
    expected.push_back(bits("UP3OCR", 3, "0"));
    EXPECT_EQ(run("DUMP PXA27xUSB"), expected);
}

TEST_F(Pxa27xUsb, OutputSelectLines) {
    const char* select[8] = {
        "  UP2OCR output : select off",
        "  UP2OCR output : select not used",
        "  UP2OCR output : DEV  single + GPIO + ext. transceiver",
        "  UP2OCR output : HOST single + GPIO + ext. transceiver",
        "  UP2OCR output : DEV  OTG           + ext. transceiver",
        "  UP2OCR output : HOST OTG           + ext. transceiver",
        "  UP2OCR output : HOST               + ext. charge pump",
        "  UP2OCR output : DEV                + ext. charge pump",
    };
    for (uint32_t v = 0; v < 8; v++) {
        // Only the select field and bit 10 are set, so the transceiver reads off, the signals come
        // from the device and the ID read is on, the reverse of FullForm.
        bus().write32(UP2OCR, v << 24 | 1u << 10);
        const Lines out = run("DUMP PXA27xUSB");
        // 32 host lines, 11 for UDCCR, 11 for UP2OCR and one for UP3OCR. The slices below go by
        // index, so the total has to hold first.
        ASSERT_EQ(out.size(), 32 + 11 + 11 + 1u);
        // Index 43 is 32 + 11, the UP2OCR register line.
        EXPECT_EQ(slice(out, 43, 5),
                  (Lines{bits("UP2OCR", v << 24 | 1u << 10, "0"),
                         "  UP2OCR output : on-chip host transceiver     off",
                         "  UP2OCR output : output signals from          device", select[v],
                         "  UP2OCR output : OTG ID read enable           on"}))
            << v;
    }
    // With the register cleared the three number lines are still printed, as 0. They start at
    // index 38: the host part, the UDCCR line and five enable lines come before them.
    bus().write32(UDCCR, 0);
    const Lines out = run("DUMP PXA27xUSB");
    EXPECT_EQ(slice(out, 38, 3), (Lines{"  UDC control :   Active     Configuration  Number=   0",
                                        "  UDC control :   Active     Interface      Number=   0",
                                        "  UDC control :   Active Alt Iinerface Set. Number= 0"}));
}

TEST_F(Pxa27xUsb, BriefForm) {
    Lines expected = hostPart();
    // The brief form leaves out the negotiation enables, the configuration numbers, the output
    // select and the OTG ID line, and words the transceiver and signal lines differently.
    const Lines device = {
        bits("UDCCR", 0xF0011FA3, "0"),
        "  UDC control :  OTG enable yes",
        "  UDC control :  remote wakeup yes",
        "  UDC control :  active yes",
        "  UDC control :  enabled yes",
        bits("UP2OCR", 0x070300FC, "0"),
        "  UP2OCR output : host controller transceiver  on",
        "  UP2OCR output : signals                      host",
    };
    expected.insert(expected.end(), device.begin(), device.end());
    expected.insert(expected.end(), pullResistors.begin(), pullResistors.end());
    expected.push_back(bits("UP3OCR", 3, "0"));

    const Lines overview = run("DUMP PXA27x");
    // The USB section follows the serial section's last line.
    size_t at = 0;
    while (at < overview.size() && overview[at].rfind("  FFUART    :", 0) != 0)
        at++;
    // Without the marker line the loop ends at the size of the list, and the slice would start
    // past its end.
    ASSERT_LT(at, overview.size());
    EXPECT_EQ(slice(overview, at + 1, expected.size()), expected);
    EXPECT_EQ(overview[at + 1 + expected.size()], "-----");
}

} // namespace
} // namespace dumptest
