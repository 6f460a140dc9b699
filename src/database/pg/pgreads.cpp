#include "pgreads.h"
