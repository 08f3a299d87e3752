// Built only by the include-rules check: a module that links skarvel_match (and so sees match,
// engine, util, schema and sim) reaches for a header of net, which depends on match. The build of
// this file must fail with net/WebSocketUrl.h not found.
#include "match/Constants.h"
#include "net/WebSocketUrl.h"

int IncludeRulesViolationProbe() { return 0; }
