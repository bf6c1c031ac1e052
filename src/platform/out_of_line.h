// The mark of a function kept out of line although the compiler would inline it: one copy for
// every caller keeps TOVINST.COM smaller than inlined copies.
#pragma once

#define TOVIM_OUT_OF_LINE [[gnu::noinline]]
