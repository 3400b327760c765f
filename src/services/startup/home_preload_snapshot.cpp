#include "services/startup/home_preload_snapshot.h"

// A plain record: everything lives in the header.
