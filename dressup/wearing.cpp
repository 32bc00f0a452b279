// Wearing and removing items. (Placeholder until this area lands.)
#include "dressup/screen.h"
