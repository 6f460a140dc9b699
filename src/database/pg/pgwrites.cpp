#include "pgwrites.h"
