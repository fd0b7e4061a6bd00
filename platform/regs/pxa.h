// Every block of the PXA27x and PXA26x register map, for C++ and for the
// ARM code alike.
#pragma once

#include "platform/regs/blocks.h"
#include "platform/regs/clocks.h"
#include "platform/regs/dma.h"
#include "platform/regs/gpio.h"
#include "platform/regs/i2s.h"
#include "platform/regs/irq.h"
#include "platform/regs/lcd.h"
#include "platform/regs/memctl.h"
#include "platform/regs/ostimer.h"
#include "platform/regs/power.h"
#include "platform/regs/pwm.h"
#include "platform/regs/ssp.h"
#include "platform/regs/uart.h"
#include "platform/regs/udc.h"
#include "platform/regs/usbhost.h"
