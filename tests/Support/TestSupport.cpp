#include "Support/TestSupport.h"
