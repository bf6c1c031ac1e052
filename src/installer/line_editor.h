// The keyboard line editor in which the drive answer is typed.
#pragma once

#include "text.h"

// Reads keys until Enter, echoing them at the cursor, and returns the typed bytes (0 to 255,
// without the Enter). Backspace and Left arrow erase the last byte, Esc all of them; a key
// without a character code adds the byte 0. Waits with the break check point running.
Text EditLine();
