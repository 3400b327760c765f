#include "services/profile/profile_account_data.h"

// A plain record: everything lives in the header. This unit keeps the
// one-class-per-file-pair layout of the services layer.
