@ The simulated kernel's own exception handlers (ARMv5TE).
    .text
    .arm
    .global sim_irq_handler
sim_irq_handler:
    subs pc, lr, #4
