#pragma once

// The Kindle clippings import, one header for all of it.

#include "features/kindle/header.h"
#include "features/kindle/import.h"
#include "features/kindle/reader.h"
#include "features/kindle/timeline.h"
