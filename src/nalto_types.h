// Types used in the signatures of the registered routines. cpp11's generated
// registration unit includes this header.
#ifndef NALTO_TYPES_H
#define NALTO_TYPES_H

#include "arguments.h"
#include "scalars.h"

#endif  // NALTO_TYPES_H
