/*
 * Defines the one settings object the watchers share, initially ignoring nothing.
 */
#include "watch/settings.h"

WatchSettings watchSettings;
