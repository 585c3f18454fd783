#pragma once

// The tracer record is shared with the framework's tracer linking and lives there.
#include "framework/tracer_info.h"
