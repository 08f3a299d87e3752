// Built only by the include-rules check: the same kind of module as the violation probe, including
// only headers of what it links (directly and through its dependencies). It must build, so that the
// violation's failure is the boundary's doing and not a broken probe.
#include "engine/Log.h"
#include "match/Constants.h"
#include "schema/Buffers.h"

int IncludeRulesAllowedProbe() { return 0; }
