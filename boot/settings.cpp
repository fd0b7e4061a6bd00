/*
 * Defines the single settings object whose fields the variable rows address.
 */
#include "boot/settings.h"

BootSettings bootSettings;
