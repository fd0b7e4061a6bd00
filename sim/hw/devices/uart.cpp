/*
 * Keeps register bytes and two byte stores, one for received bytes not yet read and one collecting
 * what was sent. After a change that can affect interrupts, updateSource() derives the line afresh
 * from iir(), so that it follows the enable bits, the received data and the transmitter flag.
 * Restoring a captured block bypasses the effects of ordinary register writes.
 */
#include "sim/hw/devices/uart.h"

#include "platform/regs/uart.h"
#include "sim/hw/devices/irq.h"

namespace sim {

using namespace pxa::uart;

Uart::Uart(IntController& icu, unsigned irqSource) : icu_(icu), source_(irqSource) {
    Uart::reset();
}

void Uart::reset() {
    dll_ = 0x02;
    dlh_ = ier_ = fcr_ = lcr_ = mcr_ = msr_ = spr_ = 0;
    isr_ = for_ = abr_ = acr_ = 0;
    // The transmitter starts out empty, so its interrupt is pending as soon as IER_TIE enables it.
    thrInterrupt_ = true;
    rx_.clear();
    tx_.clear();
    updateSource();
}

void Uart::configure(uint16_t divisor, uint8_t lcr) {
    dll_ = uint8_t(divisor);
    dlh_ = uint8_t(divisor >> 8);
    // DLAB is masked off so that +0 and +4 lead to the data and IER registers, not the divisor.
    lcr_ = lcr & ~LCR_DLAB;
    fcr_ = FCR_TRFIFOE;
    ier_ = IER_UUE;
    updateSource();
}

void Uart::receive(const std::string& bytes) {
    for (char c : bytes)
        rx_.push_back(uint8_t(c));
    updateSource();
}

uint32_t Uart::iir() const {
    const uint32_t fifo = (fcr_ & FCR_TRFIFOE) ? IIR_FIFOES : 0;
    // Received data comes first: while both conditions hold, reading IIR reports RDA and leaves
    // the transmitter interrupt pending until rx_ is drained.
    if ((ier_ & IER_RAVIE) && !rx_.empty()) return fifo | IIR_RDA;
    if ((ier_ & IER_TIE) && thrInterrupt_) return fifo | IIR_THRE;
    return fifo | IIR_NOINT;
}

void Uart::updateSource() {
    // The mask drops the FIFO flag, which iir() also puts into its idle value.
    icu_.setSource(source_, (ier_ & IER_UUE) && (iir() & 0xF) != IIR_NOINT);
}

uint32_t Uart::readReg(uint32_t off) {
    const bool dlab = lcr_ & LCR_DLAB;
    switch (off) {
    case RBR: {
        if (dlab) return dll_;
        if (rx_.empty()) return 0;
        const uint8_t c = rx_.front();
        rx_.pop_front();
        // Taking the last byte ends the data-ready condition, so the line may have to drop.
        updateSource();
        return c;
    }
    case IER: return dlab ? dlh_ : ier_;
    case IIR: {
        const uint32_t v = iir();
        // Reading IIR acknowledges a transmitter-empty interrupt.
        if ((v & 0xF) == IIR_THRE) {
            thrInterrupt_ = false;
            updateSource();
        }
        return v;
    }
    case LCR: return lcr_;
    case MCR: return mcr_;
    case LSR: return LSR_THRE | LSR_TEMT | (rx_.empty() ? 0 : LSR_DR);
    case MSR: return msr_;
    case SPR: return spr_;
    case ISR: return isr_;
    // The queue itself has no limit; only the count shown stops at 64.
    case FOR: return uint32_t(rx_.size() < 64 ? rx_.size() : 64);
    case ABR: return abr_;
    case ACR: return acr_;
    }
    return 0;
}

void Uart::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    const bool dlab = lcr_ & LCR_DLAB;
    const uint8_t v = uint8_t(merge(0, value, m));
    if (!(m & 0xFF)) return; // only the low byte lane carries a register
    switch (off) {
    case THR:
        if (dlab) {
            dll_ = v;
        } else {
            tx_.push_back(char(v));
            thrInterrupt_ = true; // sent at once: the holding register is empty again
        }
        break;
    case IER:
        if (dlab) {
            dlh_ = v;
        } else {
            // Only a change of TIE from 0 to 1 raises the interrupt anew; rewriting IER with TIE
            // already set leaves an acknowledged one quiet.
            if ((v & IER_TIE) && !(ier_ & IER_TIE)) thrInterrupt_ = true;
            ier_ = v;
        }
        break;
    case FCR:
        fcr_ = v & 0xC9; // TRFIFOE, TIL, ITL; RESETRF/RESETTF act at once
        if (v & 0x02) rx_.clear();
        break;
    case LCR: lcr_ = v; break;
    case MCR: mcr_ = v; break;
    case SPR: spr_ = v; break;
    case ISR: isr_ = merge(isr_, value, m) & 0x1F; break;
    case ABR: abr_ = merge(abr_, value, m); break;
    case ACR: acr_ = merge(acr_, value, m); break;
    }
    updateSource();
}

// The test offset <= LCR keeps LCR - offset from wrapping, and the second half checks that the
// captured range reaches LCR.
void Uart::restore(uint32_t offset, const uint8_t* bytes, uint32_t n) {
    // LCR first: its DLAB bit says whether +0 and +4 showed the divisor
    // latch or RBR and IER when the block was captured.
    if (offset <= LCR && LCR - offset < n) lcr_ = bytes[LCR - offset];
    Pxa32Block::restore(offset, bytes, n);
}

// Sets the stored values directly: a captured byte at +0 is not sent, and IER does not re-arm
// thrInterrupt_.
void Uart::restoreReg(uint32_t off, uint32_t value, uint32_t m) {
    if (!(m & 0xFF)) return;
    const bool dlab = lcr_ & LCR_DLAB;
    const uint8_t v = uint8_t(value);
    switch (off) {
    case RBR:
        if (dlab) dll_ = v; // else a received byte: data, not state
        break;
    case IER:
        if (dlab)
            dlh_ = v;
        else
            ier_ = v;
        break;
    case IIR: // FCR is write-only; IIR shows whether the FIFOs were on
        fcr_ = (v & IIR_FIFOES) ? uint8_t(fcr_ | FCR_TRFIFOE) : uint8_t(fcr_ & ~FCR_TRFIFOE);
        break;
    case LCR: lcr_ = v; break;
    case MCR: mcr_ = v; break;
    case MSR: msr_ = v; break;
    case SPR: spr_ = v; break;
    case ISR: isr_ = merge(isr_, value, m) & 0x1F; break;
    case ABR: abr_ = merge(abr_, value, m); break;
    case ACR: acr_ = merge(acr_, value, m); break;
    default: break; // LSR and FOR follow the (empty) receive FIFO
    }
    updateSource();
}

} // namespace sim
