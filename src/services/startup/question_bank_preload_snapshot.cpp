#include "services/startup/question_bank_preload_snapshot.h"

// A plain record: everything lives in the header.
