// The toolbar's category buttons and the palette groups. (Placeholder until this area lands.)
#include "dressup/screen.h"
