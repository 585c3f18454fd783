#pragma once

// The surface modules' zone helpers live in the framework, shared with the
// soil modules.
#include "framework/zone_copy.h"
