/*
 * Defines the one settings object that the WI variables refer to.
 */
#include "trace/settings.h"

TraceSettings traceSettings;
