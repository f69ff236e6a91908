#include "tests/online/Services.h"
