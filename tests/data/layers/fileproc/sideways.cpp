// A file-slot file reaching sideways into the encoder.
#include "encoder/printdata.h"
