/*
 * Defines the category whose name, orvane.server, logging filter rules can match.
 */
#include "log.h"

Q_LOGGING_CATEGORY(lcServer, "orvane.server")
